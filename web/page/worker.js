// A search worker: a module of its own, readied for a frame, then running the tries it is
// given, one at a time, and taking what the other workers made (search.js's workerAnswer).
'use strict';

importScripts('lumacoil.js', 'search.js');

const ready = createLumacoil().then((module) => lumacoilSearch.moduleRunner(module));

self.onmessage = async (event) => {
  const answered = await lumacoilSearch.workerAnswer(await ready, event.data);
  if (answered) self.postMessage(answered.answer, answered.transfer);
};
