// The project's wasm module: loading it, handing it bytes and text, and reading what its last
// call made. Every other part of the page reaches the module through these.
import createLumacoil from './lumacoil.js';

// A module of its own for the caller (the page's thread, or a worker). Options are
// emscripten's (the tests give wasmBinary; the browser fetches lumacoil.wasm beside this file).
export function loadModule(options = {}) {
  return createLumacoil(options);
}

// The module's output slots by name ("console", "program", ...): their numbers are the
// module's own (lc_output_slots), read once for each module.
const slotNumbers = new WeakMap();
function slotNumber(module, name) {
  if (!slotNumbers.has(module)) slotNumbers.set(module, JSON.parse(cString(module, module._lc_output_slots())));
  const slot = slotNumbers.get(module)[name];
  if (slot === undefined) throw new Error(`the module has no output ${name}`);
  return slot;
}

// The NUL-terminated UTF-8 text at `at` in the module's memory.
export function cString(module, at) {
  const end = module.HEAPU8.indexOf(0, at);
  return new TextDecoder().decode(module.HEAPU8.subarray(at, end));
}

// What the module's last call made in the output slot of that name, copied out of its memory.
export function output(module, name) {
  const slot = slotNumber(module, name);
  const at = module._lc_output_data(slot);
  return module.HEAPU8.slice(at, at + module._lc_output_size(slot));
}

// That output as UTF-8 text.
export function outputText(module, name) {
  return new TextDecoder().decode(output(module, name));
}

// Calls fn with the bytes copied into the module's memory; the copy is freed afterwards.
export function withBytes(module, bytes, fn) {
  const at = module._malloc(Math.max(1, bytes.length));
  try {
    module.HEAPU8.set(bytes, at);
    return fn(at, bytes.length);
  } finally {
    module._free(at);
  }
}

// Calls fn with a NUL-terminated UTF-8 copy of the text in the module's memory.
export function withText(module, text, fn) {
  const bytes = new TextEncoder().encode(text);
  const terminated = new Uint8Array(bytes.length + 1);
  terminated.set(bytes);
  return withBytes(module, terminated, (at) => fn(at));
}
