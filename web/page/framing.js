// A picture file into imgcom's 320 x 200 frame, by imgcom's own loader in the module: its
// decoders, EXIF orientation, ICC profiles, resampler and `auto` background.

// options.fit, aspect, filter, and the background, either options.background or, with
// options.backgroundAuto, black or white as imgcom's `auto` picks it. Returns { frame, place,
// width, height, background } (the size as stored in the file, the background the frame was
// made on), or { failure, message } with imgcom's words for what it refuses ("too many
// pixels: ...").
export function frameFromFile(lumacoil, bytes, options) {
  const [red, green, blue] = options.background;
  const failure = lumacoil.calls.frameFromBytes(bytes, options.fit, options.aspect, options.filter, red, green, blue,
                                                options.backgroundAuto ? 1 : 0, 0);
  if (failure !== 0) return { failure, message: lumacoil.text('console') };
  const framing = lumacoil.record('framing');
  return {
    frame: lumacoil.output('frame'),
    place: { scaledWidth: framing.scaledWidth, scaledHeight: framing.scaledHeight, left: framing.left, top: framing.top,
             hasBars: framing.hasBars === 1, area: framing.area, framed: true },
    width: framing.sourceWidth,
    height: framing.sourceHeight,
    background: framing.background,
  };
}
