// imgcom's search, its tries spread over workers: the plan lives in one module (the page's),
// each round's tries go to whichever worker is free, and their results come back to the plan,
// which makes the same choice however they were spread. The page runs it over Web Workers
// (pool.js); the tests over modules of their own, in the same process.
import { output, withBytes } from './module.js';

// Runs the search for a 320 x 200 RGB frame whose picture is placed as `place` says (its bars
// and the area it covers, [left, top, width, height]). `runner` has begin(frame), which readies every
// worker for the frame, and run(record), which resolves with the try's result record.
// `onProgress(done, planned)` hears of every try given out and done. Resolves with the report
// (JSON text) and, when a program was made, the program, the raw image and the BMP.
export async function runSearch(module, frame, options, place, runner, onProgress = () => {}) {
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

// A runner over a module of its own, trying one after the other: a worker's (worker.js), and
// the tests'.
export function moduleRunner(module) {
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
