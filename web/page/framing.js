// A picture file into imgcom's 320 x 200 frame, by imgcom's own loader in the module: its
// decoders, EXIF orientation, ICC profiles, resampler and `auto` background.
import { output, withBytes } from './module.js';

// options.fit, aspect, filter, and the background, either options.background or, with
// options.backgroundAuto, black or white as imgcom's `auto` picks it. Returns { frame, place,
// width, height, background } (the size as stored in the file, the background the frame was
// made on), or { failure, message } with imgcom's words for what it refuses ("too many
// pixels: ...").
export function frameFromFile(module, bytes, options) {
  const [red, green, blue] = options.background;
  const at = module._malloc(14 * 4);
  try {
    const failure = withBytes(module, bytes, (file, size) => module._lc_frame_from_bytes(
      file, size, options.fit, options.aspect, options.filter, red, green, blue, options.backgroundAuto ? 1 : 0, 0,
      at));
    if (failure !== 0) return { failure, message: new TextDecoder().decode(output(module, 'console')) };
    const p = new Int32Array(module.HEAPU8.buffer, at, 14).slice();
    return {
      frame: output(module, 'frame'),
      place: { scaledWidth: p[0], scaledHeight: p[1], left: p[2], top: p[3], hasBars: p[4] === 1,
               area: [p[5], p[6], p[7], p[8]], framed: true },
      width: p[9],
      height: p[10],
      background: [p[11], p[12], p[13]],
    };
  } finally {
    module._free(at);
  }
}
