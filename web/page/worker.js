// A search worker (a module worker, started by pool.js): a module of its own, readied for a
// frame, then running the tries it is given, one at a time, and taking what the other workers
// made (see search.js's workerAnswer).
import { loadModule } from './module.js';
import { moduleRunner, workerAnswer } from './search.js';

const ready = loadModule().then((module) => moduleRunner(module));

self.onmessage = async (event) => {
  const answered = await workerAnswer(await ready, event.data);
  if (answered) self.postMessage(answered.answer, answered.transfer);
};
