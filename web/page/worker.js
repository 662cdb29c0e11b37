// A search worker (a module worker, started by pool.js): a module of its own, readied for a
// frame, then running the tries it is given, one at a time (see search.js).
import { loadModule } from './module.js';
import { moduleRunner } from './search.js';

const ready = loadModule().then((module) => moduleRunner(module));

self.onmessage = async (event) => {
  const { begin, run, id } = event.data;
  try {
    const runner = await ready;
    if (begin) {
      runner.begin(new Uint8Array(begin));
      self.postMessage({ id });
    } else {
      const result = await runner.run(new Uint8Array(run));
      self.postMessage({ id, result: result.buffer }, [result.buffer]);
    }
  } catch (error) {
    self.postMessage({ id, error: error.message || String(error) });
  }
};
