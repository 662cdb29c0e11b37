// The search, off the page's thread: a frame and imgcom's options in, the viewer program and
// its report out. Each worker has a module of its own.
'use strict';

importScripts('lumacoil.js');

const modulePromise = createLumacoil();

function output(module, slot) {
  const at = module._lc_output_data(slot);
  return module.HEAPU8.slice(at, at + module._lc_output_size(slot)).buffer;
}

self.onmessage = async (event) => {
  const { frame, options, hasBars } = event.data;
  try {
    const module = await modulePromise;
    const at = module._malloc(frame.byteLength);
    module.HEAPU8.set(new Uint8Array(frame.buffer ?? frame), at);
    const [red, green, blue] = options.background;
    const made = module._lc_search(at, options.colours, options.maxBytes, options.minSsim, options.dither,
                                   hasBars ? 1 : 0, red, green, blue);
    module._free(at);
    const report = new TextDecoder().decode(output(module, 4));
    if (made !== 1) {
      self.postMessage({ report });
      return;
    }
    const program = output(module, 1);
    const raw = output(module, 2);
    const bmp = output(module, 3);
    self.postMessage({ report, program, raw, bmp }, [program, raw, bmp]);
  } catch (error) {
    self.postMessage({ error: error.message || String(error) });
  }
};
