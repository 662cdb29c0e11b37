// The project's wasm module, as the page's scripts use it. The module describes itself
// (lc_interface: each call with its kinds of argument and result, the output slots' names,
// the records' layouts; web/module_interface.hpp), and everything here is made from that
// description: a wrapper for each call that checks its arguments and copies bytes and text in
// and frees them after, outputs read by name, records read field by field by name. No call,
// slot or offset is written here.
import createLumacoil from './lumacoil.js';

// The NUL-terminated UTF-8 text at `at` in the instance's memory.
function cString(instance, at) {
  const end = instance.HEAPU8.indexOf(0, at);
  return new TextDecoder().decode(instance.HEAPU8.subarray(at, end));
}

// Copies the bytes into the instance's memory: their address, to be freed.
function copyIn(instance, bytes) {
  const at = instance._malloc(Math.max(1, bytes.length));
  instance.HEAPU8.set(bytes, at);
  return at;
}

const textBytes = (text) => new TextEncoder().encode(`${text}\0`);

// An argument as the C call takes it: numbers as they are, the rest copied in (kept in
// `copies`, freed after the call). A wrong kind is refused before anything is called.
function cArguments(instance, call, kinds, values, copies) {
  if (values.length !== kinds.length) throw new TypeError(`${call} takes ${kinds.length} arguments, not ${values.length}`);
  return kinds.flatMap((kind, i) => {
    const value = values[i];
    const refuse = (what) => { throw new TypeError(`${call}: argument ${i + 1} must be ${what}`); };
    switch (kind) {
      case 'i32': return Number.isInteger(value) ? [value] : refuse('an integer');
      case 'u32': return Number.isInteger(value) && value >= 0 ? [value] : refuse('a count');
      case 'f64': return typeof value === 'number' && !Number.isNaN(value) ? [value] : refuse('a number');
      case 'bytes': {
        if (!(value instanceof Uint8Array)) refuse('bytes (a Uint8Array)');
        copies.push(copyIn(instance, value));
        return [copies.at(-1), value.length];
      }
      case 'text': {
        if (typeof value !== 'string') refuse('text');
        copies.push(copyIn(instance, textBytes(value)));
        return [copies.at(-1)];
      }
      case 'i32s': {
        if (!Array.isArray(value) || !value.every(Number.isInteger)) refuse('an array of integers');
        copies.push(copyIn(instance, new Uint8Array(Int32Array.from(value).buffer)));
        return [copies.at(-1)];
      }
      default: throw new TypeError(`${call}: the module declares an argument of unknown kind ${kind}`);
    }
  });
}

function wrapperOf(instance, name, { symbol, result, arguments: kinds }) {
  const call = instance[symbol];
  if (typeof call !== 'function') throw new Error(`the module declares ${symbol} but has no such call`);
  return (...values) => {
    const copies = [];
    try {
      const made = call(...cArguments(instance, name, kinds, values, copies));
      if (result === 'text') return cString(instance, made);
      if (result === 'u32') return made >>> 0;
      return made;
    } finally {
      for (const at of copies) instance._free(at);
    }
  };
}

const fieldReaders = {
  i32: (view, at) => view.getInt32(at, true),
  u32: (view, at) => view.getUint32(at, true),
  u64: (view, at) => Number(view.getBigUint64(at, true)),
  f64: (view, at) => view.getFloat64(at, true),
  u8: (view, at) => view.getUint8(at),
};
const fieldSizes = { i32: 4, u32: 4, u64: 8, f64: 8, u8: 1 };

export class LumacoilModule {
  constructor(instance) {
    this.instance = instance;
    this.description = JSON.parse(cString(instance, instance._lc_interface()));
    // The calls by their names in camel case: calls.runTool(tool, bytes, disableCompression).
    this.calls = Object.fromEntries(Object.entries(this.description.calls).map(
      ([name, declaration]) => [name, wrapperOf(instance, name, declaration)]));
  }

  // What the module's last call made in the output slot of that name, copied out of its memory.
  output(name) {
    const slot = this.description.outputs[name];
    if (slot === undefined) throw new Error(`the module has no output ${name}`);
    const at = this.calls.outputData(slot);
    return this.instance.HEAPU8.slice(at, at + this.calls.outputSize(slot));
  }

  // That output as UTF-8 text.
  text(name) {
    return new TextDecoder().decode(this.output(name));
  }

  // The record of that name in `bytes` (by default, the output slot of the same name), as an
  // object of its fields; a field of several values is an array.
  record(name, bytes = this.output(name)) {
    const layout = this.description.records[name];
    if (!layout) throw new Error(`the module has no record ${name}`);
    if (bytes.length < layout.size) throw new Error(`a ${name} record of ${bytes.length} bytes is cut short`);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    return Object.fromEntries(Object.entries(layout.fields).map(([field, { at, type, count }]) => {
      const values = Array.from({ length: count }, (_, i) => fieldReaders[type](view, at + i * fieldSizes[type]));
      return [field, count === 1 ? values[0] : values];
    }));
  }
}

// A module of its own for the caller (the page's thread, or a worker). Options are
// emscripten's (the tests give wasmBinary; the browser fetches lumacoil.wasm beside this file).
export async function loadModule(options = {}) {
  return new LumacoilModule(await createLumacoil(options));
}
