// imgcom's search, its tries spread over workers: the plan lives in one module (the page's),
// each round's tries go to whichever worker is free, and their results come back to the plan,
// which makes the same choice however they were spread. The page runs it over Web Workers
// (pool.js); the tests over modules of their own, in the same process. `lumacoil` is a
// module as module.js gives it.

// Runs the search for a 320 x 200 RGB frame whose picture is placed as `place` says (its bars
// and the area it covers, [left, top, width, height]). `runner` has begin(frame), which readies every
// worker for the frame, and run(record), which resolves with the try's result record.
// `onProgress(done, planned)` hears of every try given out and done. Resolves, when a program
// was made, with the program, the raw image and the BMP; with nothing when none fits (the
// module's cannotFit says why).
export async function runSearch(lumacoil, frame, options, place, runner, onProgress = () => {}) {
  const { calls } = lumacoil;
  const [red, green, blue] = options.background;
  await runner.begin(frame);
  calls.planBegin(options.colours, options.maxBytes, options.minSsim, options.qualityLoss || 0, options.dither,
                  place.hasBars ? 1 : 0, red, green, blue, place.area, place.framed ? 1 : 0);
  let done = 0;
  let planned = 0;
  for (let count = calls.planNext(); count > 0; count = calls.planNext()) {
    const records = lumacoil.output('tries');
    const size = records.length / count;
    planned += count;
    onProgress(done, planned);
    const results = await Promise.all(Array.from({ length: count }, async (_, i) => {
      const result = await runner.run(records.slice(i * size, (i + 1) * size));
      onProgress(++done, planned);
      return result;
    }));
    for (const result of results) {
      if (calls.planTake(result) !== 1) throw new Error('a try came back damaged');
    }
    calls.planEndRound();
  }
  if (calls.planChoose() !== 1) return {};
  return { program: lumacoil.output('program'), raw: lumacoil.output('rawImage'), bmp: lumacoil.output('bmp') };
}

// A runner over a module of its own, trying one after the other: a worker's (worker.js), and
// the tests'. made() lists what its last try made that its module did not hold (a colour
// count's palette, an SSIM-aware lead), for the other workers: { colours, forRounds, item },
// forRounds when only a try with rounds (an SSIM-aware one) needs it; give(item) takes one.
export function moduleRunner(lumacoil) {
  return {
    begin(frame) {
      if (lumacoil.calls.triesBegin(frame) !== 1) throw new Error('not a frame');
    },
    run(record) {
      if (lumacoil.calls.runTry(record) !== 1) return Promise.reject(new Error('not a try'));
      return Promise.resolve(lumacoil.output('tryResult'));
    },
    made() {
      // Items one after the other, each its header (the record "made") and what it carries.
      const bytes = lumacoil.output('made');
      const items = [];
      for (let at = 0; at < bytes.length;) {
        const { length, colours, forRounds } = lumacoil.record('made', bytes.subarray(at));
        if (length <= 0 || at + length > bytes.length) throw new Error('a made item is cut short');
        items.push({ colours, forRounds: forRounds === 1, item: bytes.slice(at, at + length) });
        at += length;
      }
      return items;
    },
    give(item) {
      if (lumacoil.calls.triesGive(item) !== 1) throw new Error('not an item a worker made');
    },
  };
}

// What a search worker answers a message with (worker.js, and the tests' workers in the same
// process): { begin: frame } readies its module, { give: item } hands it what another worker
// made (no answer), { run: record } runs a try: { id, result, made }. Resolves with
// { answer, transfer } (the buffers to hand over with it), or null.
export async function workerAnswer(runner, message) {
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
