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

  // A runner over a module of its own, trying one after the other: a worker's, and the tests'.
  // made() lists what its last try made that its module did not hold (a colour count's palette,
  // an SSIM-aware lead), for the other workers: { colours, forRounds, item }, forRounds when
  // only a try with rounds (an SSIM-aware one) needs it; give(item) takes one such item.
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
      made() {
        return madeItems(output(module, 'made'));
      },
      give(item) {
        withBytes(module, item, (at, length) => module._lc_tries_give(at, length));
      },
    };
  }

  // The items of a module's output 'made', one after the other: each a header of four 32-bit
  // little-endian words (its whole length, the colour count, 1 when only a try with rounds needs
  // it, and one unused), then its record.
  const kMadeHeader = 16;
  function madeItems(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    const items = [];
    for (let at = 0; at + kMadeHeader <= bytes.length;) {
      const length = view.getUint32(at, true);
      items.push({ colours: view.getInt32(at + 4, true), forRounds: view.getUint32(at + 8, true) === 1,
                   item: bytes.slice(at, at + length) });
      at += length;
    }
    return items;
  }

  // What a search worker answers a message with (worker.js, and the tests' workers in the same
  // process): { begin: frame } readies its module, { give: item } hands it what another worker
  // made (no answer), { run: record } runs a try: { id, result, made }. Resolves with
  // { answer, transfer } (the buffers to hand over with it), or null.
  async function workerAnswer(runner, message) {
    const { begin, give, run, id } = message;
    try {
      if (give) {
        runner.give(new Uint8Array(give));
        return null;
      }
      if (begin) {
        runner.begin(new Uint8Array(begin));
        return { answer: { id }, transfer: [] };
      }
      const result = await runner.run(new Uint8Array(run));
      const made = runner.made().map(({ colours, forRounds, item }) => ({ colours, forRounds, item: item.buffer }));
      return { answer: { id, result: result.buffer, made }, transfer: [result.buffer, ...made.map((m) => m.item)] };
    } catch (error) {
      return { answer: { id, error: error.message || String(error) }, transfer: [] };
    }
  }

  // A try record's colour count, and whether it has rounds (an SSIM-aware try's, which needs a
  // lead): the record's fields at their places in photo/search/try_records.hpp's TryRecord.
  const coloursOf = (record) => new DataView(record.buffer, record.byteOffset).getInt32(8, true);
  const hasRounds = (record) => new DataView(record.buffer, record.byteOffset).getInt32(40, true) > 0;

  // The search's workers as a runner for runSearch: begin(frame) readies them all, run(record)
  // gives the try to a worker, end() stops them. `workers` are Web Workers, or the tests' own
  // (postMessage, onmessage, onerror and terminate, answering as workerAnswer does).
  //
  // What a worker made for a try (a colour count's palette, an SSIM-aware lead) comes back with
  // its result, and each other worker is given it before a try that needs it, so that each is
  // made once for the search, as native imgcom's threads share theirs. A free worker takes, in
  // turn: a try whose palette no worker has made or is making (the most colours first: they
  // take longest), a try whose palette it holds, a try whose palette another made; a try whose
  // palette another worker is still making waits for it rather than making it again.
  function workerPool(workers) {
    const pool = workers.map((worker) => ({ worker, job: null, counts: new Set(), given: new Set() }));
    const queue = [];
    let nextId = 0;
    let made = [];             // { colours, forRounds, item } of this frame's search
    const making = new Set();  // colour counts whose palette a worker is making
    const madeCount = (colours) => made.some((m) => m.colours === colours && !m.forRounds);
    const jobFor = (w) => {
      let at = -1;
      queue.forEach((job, i) => {
        const colours = coloursOf(job.record);
        if (w.counts.has(colours) || madeCount(colours) || making.has(colours)) return;
        if (at < 0 || colours > coloursOf(queue[at].record)) at = i;
      });
      if (at < 0) at = queue.findIndex((job) => w.counts.has(coloursOf(job.record)));
      if (at < 0) at = queue.findIndex((job) => madeCount(coloursOf(job.record)));
      return at;
    };
    const dispatch = () => {
      for (const w of pool) {
        if (w.job || queue.length === 0) continue;
        const at = jobFor(w);
        if (at < 0) continue;
        w.job = queue.splice(at, 1)[0];
        const colours = coloursOf(w.job.record);
        if (!w.counts.has(colours) && !madeCount(colours)) making.add(colours);
        w.counts.add(colours);
        const rounds = hasRounds(w.job.record);
        for (const m of made) {
          if (m.colours !== colours || w.given.has(m) || (m.forRounds && !rounds)) continue;
          w.given.add(m);
          w.worker.postMessage({ give: m.item });
        }
        w.worker.postMessage({ run: w.job.record, id: w.job.id });
      }
    };
    const pending = new Map();  // id -> { resolve, reject }
    for (const w of pool) {
      w.worker.onmessage = (event) => {
        const { id, result, made: items, error } = event.data;
        for (const m of items || []) {
          made.push(m);
          w.given.add(m);
          if (!m.forRounds) making.delete(m.colours);
        }
        const waiting = pending.get(id);
        pending.delete(id);
        if (w.job && w.job.id === id) w.job = null;
        if (waiting) error ? waiting.reject(new Error(error)) : waiting.resolve(result && new Uint8Array(result));
        dispatch();
      };
      w.worker.onerror = (event) => {
        event.preventDefault();
        for (const waiting of pending.values()) waiting.reject(new Error(event.message || 'a search worker stopped'));
        pending.clear();
      };
    }
    const ask = (w, message) => new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      w.worker.postMessage({ ...message, id });
    });
    return {
      begin: (frame) => {
        for (const w of pool) {
          w.counts.clear();
          w.given.clear();
        }
        made = [];
        making.clear();
        return Promise.all(pool.map((w) => ask(w, { begin: frame.slice().buffer })));
      },
      run: (record) => new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        queue.push({ id, record });
        dispatch();
      }),
      end: () => {
        for (const w of pool) w.worker.terminate();
        for (const waiting of pending.values()) waiting.reject(new Error('cancelled'));
        pending.clear();
      },
    };
  }

  const api = { frameFromFile, runSearch, moduleRunner, workerAnswer, workerPool, output, withBytes };
  // Under node (the tests) a CommonJS module; in the page and its workers a global.
  if (typeof process === 'object' && process.versions && process.versions.node) module.exports = api;
  else root.lumacoilSearch = api;
})(this);
