// The search workers: one for each core the browser reports (at most 16, as native imgcom runs
// a thread on each), kept for the next picture, each with a module of its own. begin() readies
// all of them for a frame, run() gives a try to a worker, end() stops them all.
//
// What a worker made for a try (a colour count's palette, an SSIM-aware lead) comes back with
// its result, and each other worker is given it before a try that needs it, so that each is made
// once for the search, as native imgcom's threads share theirs. A free worker takes, in turn: a
// try whose palette no worker has made or is making (the most colours first: they take
// longest), a try whose palette it holds, a try whose palette another made; a try whose palette
// another worker is still making waits for it rather than being made again.

// Module workers, found beside this file (the site works from any folder of any host); `tryOf`
// reads a try record's fields (the module's record layout knows where they are).
export function startPool(tryOf) {
  const count = Math.max(1, Math.min(16, navigator.hardwareConcurrency || 2));
  const workerUrl = new URL('./worker.js', import.meta.url);
  return workerPool(Array.from({ length: count }, () => new Worker(workerUrl, { type: 'module' })), tryOf);
}

// Which of the waiting tries (their colour counts) a free worker that holds the palettes of
// `counts` takes, as the top of this file says; -1 for none.
function nextJob(colours, counts, paletteMade, making) {
  let at = -1;
  colours.forEach((c, i) => {
    if (!counts.has(c) && !paletteMade(c) && !making.has(c) && (at < 0 || c > colours[at])) at = i;
  });
  if (at < 0) at = colours.findIndex((c) => counts.has(c));
  if (at < 0) at = colours.findIndex((c) => paletteMade(c));
  return at;
}

// The pool over `workers`: Web Workers, or the tests' own (postMessage, onmessage, onerror and
// terminate, answering as search.js's workerAnswer does).
export function workerPool(workers, tryOf) {
  const pool = workers.map((worker) => ({ worker, job: null, counts: new Set(), given: new Set() }));
  const queue = [];
  let nextId = 0;
  let made = [];             // { colours, forRounds, item } of this frame's search
  const making = new Set();  // colour counts whose palette a worker is making
  const paletteMade = (colours) => made.some((m) => m.colours === colours && !m.forRounds);
  const dispatch = () => {
    for (const w of pool) {
      if (w.job || queue.length === 0) continue;
      const at = nextJob(queue.map((job) => tryOf(job.record).colours), w.counts, paletteMade, making);
      if (at < 0) continue;
      w.job = queue.splice(at, 1)[0];
      const { colours, rounds } = tryOf(w.job.record);
      w.job.makes = !w.counts.has(colours) && !paletteMade(colours);
      if (w.job.makes) making.add(colours);
      w.counts.add(colours);
      for (const m of made) {
        if (m.colours !== colours || w.given.has(m) || (m.forRounds && rounds === 0)) continue;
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
      }
      if (w.job && w.job.id === id) {
        // A try with a palette of its own (the quantizer's) made none of the store's.
        const colours = tryOf(w.job.record).colours;
        const madeHere = (items || []).some((m) => m.colours === colours && !m.forRounds);
        if (w.job.makes && !madeHere) w.counts.delete(colours);
        if (w.job.makes) making.delete(colours);
        w.job = null;
      }
      const waiting = pending.get(id);
      pending.delete(id);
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
