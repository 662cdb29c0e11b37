// imgcom's search, its tries spread over workers: the plan lives in one module (the page's),
// each round's tries go to whichever worker is free, and their results come back to the plan,
// which makes the same choice however they were spread. The page runs it over Web Workers; the
// tests over modules of their own, in the same process.
'use strict';

(function (root) {
  // The module's output slots by name ("console", "program", ...): their numbers are the
  // module's own (lc_output_slots), read once for each module.
  const slotNumbers = new WeakMap();
  function slotNumber(module, name) {
    if (!slotNumbers.has(module)) {
      const at = module._lc_output_slots();
      const end = module.HEAPU8.indexOf(0, at);
      slotNumbers.set(module, JSON.parse(new TextDecoder().decode(module.HEAPU8.subarray(at, end))));
    }
    const slot = slotNumbers.get(module)[name];
    if (slot === undefined) throw new Error(`the module has no output ${name}`);
    return slot;
  }

  // What the module's last call made in the output slot of that name, copied out of its memory.
  function output(module, name) {
    const slot = slotNumber(module, name);
    const at = module._lc_output_data(slot);
    return module.HEAPU8.slice(at, at + module._lc_output_size(slot));
  }

  // Calls fn with the bytes copied into the module's memory; the copy is freed afterwards.
  function withBytes(module, bytes, fn) {
    const at = module._malloc(Math.max(1, bytes.length));
    try {
      module.HEAPU8.set(bytes, at);
      return fn(at, bytes.length);
    } finally {
      module._free(at);
    }
  }

  // A picture file's bytes into imgcom's 320 x 200 RGB frame, by imgcom's own loader in the
  // module (lc_frame_from_bytes): options.fit, aspect, filter, and the background, either
  // options.background or, with options.backgroundAuto, black or white as imgcom's `auto`
  // picks it. Resolves with { frame, place, width, height, background } (the size as stored in
  // the file, the background the frame was made on), or { failure, message } with imgcom's
  // words for what it refuses ("too many pixels: ...").
  function frameFromFile(module, bytes, options) {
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

  // Runs the search for a 320 x 200 RGB frame whose picture is placed as `place` says (its bars
  // and the area it covers, [left, top, width, height]). `runner` has begin(frame), which readies every
  // worker for the frame, and run(record), which resolves with the try's result record.
  // `onProgress(done, planned)` hears of every try given out and done. Resolves with the report
  // (JSON text) and, when a program was made, the program, the raw image and the BMP.
  async function runSearch(module, frame, options, place, runner, onProgress = () => {}) {
    const [red, green, blue] = options.background;
    await runner.begin(frame);
    withBytes(module, new Uint8Array(new Int32Array(place.area).buffer), (area) => module._lc_plan_begin(
      options.colours, options.maxBytes, options.minSsim, options.qualityLoss || 0, options.dither,
      place.hasBars ? 1 : 0, red, green, blue, area, place.framed ? 1 : 0));
    let done = 0;
    let planned = 0;
    for (let count = module._lc_plan_next(); count > 0; count = module._lc_plan_next()) {
      const records = output(module, 'tries');
      const size = records.length / count;
      planned += count;
      onProgress(done, planned);
      const results = await Promise.all(Array.from({ length: count }, async (_, i) => {
        const result = await runner.run(records.slice(i * size, (i + 1) * size));
        onProgress(++done, planned);
        return result;
      }));
      for (const result of results) {
        if (withBytes(module, result, (at, length) => module._lc_plan_take(at, length)) !== 1) {
          throw new Error('a try came back damaged');
        }
      }
      module._lc_plan_end_round();
    }
    const made = module._lc_plan_choose() === 1;
    const report = new TextDecoder().decode(output(module, 'report'));
    if (!made) return { report };
    return { report, program: output(module, 'program'), raw: output(module, 'rawImage'),
             bmp: output(module, 'bmp') };
  }

  // A runner over a module of its own, trying one after the other (the tests').
  function moduleRunner(module) {
    return {
      begin(frame) {
        withBytes(module, frame, (at) => module._lc_tries_begin(at));
      },
      run(record) {
        if (withBytes(module, record, (at, length) => module._lc_run_try(at, length)) !== 1) {
          return Promise.reject(new Error('not a try'));
        }
        return Promise.resolve(output(module, 'tryResult'));
      },
    };
  }

  const api = { frameFromFile, runSearch, moduleRunner, output, withBytes };
  // Under node (the tests) a CommonJS module; in the page and its workers a global.
  if (typeof process === 'object' && process.versions && process.versions.node) module.exports = api;
  else root.lumacoilSearch = api;
})(this);
