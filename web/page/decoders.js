// The picture decoders' modules, each loaded when a picture first needs it: decode-png,
// decode-jpeg, decode-gif, decode-webp and decode-tiff (a BMP, and what imgcom refuses by its
// format, are the core module's own). A decoder module decodes the file and hands each step to
// the core module's frame reader through `receiver` below: the header (with its ICC profile),
// how far it may shrink while decoding, and the rows, copied from the one module's memory to
// the other's, so the frame is imgcom's frame reader's from imgcom's decoder's rows.
import { LumacoilModule } from './module.js';

// Each decoder module's file stem, by the photo::PictureFormat the core module reads
// (lc_picture_format); the formats after these have none.
const decoderStems = ['decode-png', 'decode-jpeg', 'decode-gif', 'decode-webp', 'decode-tiff'];

// The bytes that tell a file's format.
const kFormatBytes = 4096;

// The stem of the decoder module a file needs ("decode-jpeg"), or null when the core module
// reads it itself.
export function decoderFor(lumacoil, bytes) {
  return decoderStems[lumacoil.calls.pictureFormat(bytes.subarray(0, kFormatBytes))] ?? null;
}

// The decoder module of that stem, loaded once (its glue and wasm beside this file). Options
// are emscripten's (the tests give wasmBinary).
const loading = new Map();
export function loadDecoder(stem, options = {}) {
  if (!loading.has(stem)) {
    const made = import(new URL(`./${stem}.js`, import.meta.url).href)
      .then(({ default: createDecoder }) => createDecoder(options))
      .then((instance) => new LumacoilModule(instance));
    made.catch(() => loading.delete(stem));
    loading.set(stem, made);
  }
  return loading.get(stem);
}

// A decoding for framing.js's frameFromFile: the file through the decoder module into the
// core module's frame reader, with frameFromFile's options. Returns the photo::LoadFailure
// (0 when the frame was made).
export function decodingWith(decoder, bytes) {
  return (lumacoil, options) => {
    const { calls } = lumacoil;
    const [red, green, blue] = options.background;
    calls.frameBegin(options.fit, options.aspect, options.filter, red, green, blue, options.backgroundAuto ? 1 : 0, 0);
    const into = () => lumacoil.instance.HEAPU8;
    const from = () => decoder.instance.HEAPU8;
    let rowAt = 0;
    decoder.instance.receiver = {
      header(width, height, hasAlpha, premultiplied, layout, orientation, profile, profileSize) {
        const at = calls.frameBuffer(profileSize);
        into().set(from().subarray(profile, profile + profileSize), at);
        return calls.frameHeader(width, height, hasAlpha, premultiplied, layout, orientation, profileSize);
      },
      shrink: () => calls.frameShrink(),
      begin(width, height) {
        calls.frameRows(width, height);
        rowAt = calls.frameBuffer(4 * width);
      },
      row(samples, size) {
        into().set(from().subarray(samples, samples + size), rowAt);
        calls.frameRow();
      },
    };
    try {
      const failure = decoder.calls.decode(bytes);
      return calls.frameEnd(failure, decoder.calls.decodeReason());
    } finally {
      decoder.instance.receiver = null;
    }
  };
}
