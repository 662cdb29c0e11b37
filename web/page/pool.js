// The search workers: one for each core the browser reports (at most 8), kept for the next
// picture. Each has a module of its own; begin() readies all of them for a frame, run() gives
// a try to the first that is free, end() stops them all. `coloursOf(record)` reads a try
// record's colour count (the module's record layout knows where it is).
export function startPool(coloursOf) {
  const count = Math.max(1, Math.min(8, navigator.hardwareConcurrency || 2));
  // Module workers, found beside this file: the site works from any folder of any host.
  const workerUrl = new URL('./worker.js', import.meta.url);
  const workers = Array.from({ length: count }, () => ({ worker: new Worker(workerUrl, { type: 'module' }), job: null, counts: new Set() }));
  const queue = [];
  let nextId = 0;
  // A worker makes the palette of each colour count it meets (libimagequant's part of a try),
  // so a free worker takes a try of a count it has met, if one waits, before any other.
  const dispatch = () => {
    for (const w of workers) {
      if (w.job || queue.length === 0) continue;
      const known = queue.findIndex((job) => w.counts.has(coloursOf(job.record)));
      w.job = queue.splice(known >= 0 ? known : 0, 1)[0];
      w.counts.add(coloursOf(w.job.record));
      w.worker.postMessage({ run: w.job.record, id: w.job.id });
    }
  };
  const pending = new Map();  // id -> { resolve, reject }
  for (const w of workers) {
    w.worker.onmessage = (event) => {
      const { id, result, error } = event.data;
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
      for (const w of workers) w.counts.clear();
      return Promise.all(workers.map((w) => ask(w, { begin: frame.slice().buffer })));
    },
    run: (record) => new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      queue.push({ id, record });
      dispatch();
    }),
    end: () => {
      for (const w of workers) w.worker.terminate();
      for (const waiting of pending.values()) waiting.reject(new Error('cancelled'));
      pending.clear();
    },
  };
}
