// The page's wasm module against the native programs, byte for byte:
//   - PIXCOM's and DIBCOM's runs (console text, exit code, the program written) on the
//     samples and on inputs that take the other paths (every colour used, a wrong size, a
//     BMP DIBCOM refuses), with and without /D;
//   - the picture path: a 320 x 200 PNG given with --fit stretch --aspect square (nothing is
//     resampled) gives the program native imgcom writes, with the search's tries run in a
//     module of their own as the page's workers run them (search.js).
//
//   node web/tests/wasm_test.mjs SITE_FOLDER NATIVE_BIN_FOLDER
// Works in a temporary folder of its own under $TMPDIR, removed at the end; a watchdog ends
// a run that hangs.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Checks } from './checks.mjs';
import { pngOf, testPicture } from './fixtures.mjs';

const [site, nativeBin] = process.argv.slice(2).map((p) => resolve(p));
if (!site || !nativeBin) {
  console.error('usage: node web/tests/wasm_test.mjs SITE_FOLDER NATIVE_BIN_FOLDER');
  process.exit(2);
}
const watchdog = setTimeout(() => {
  console.error('wasm_test: timed out');
  process.exit(1);
}, 240_000);
watchdog.unref();

const root = resolve(new URL('../..', import.meta.url).pathname);
const work = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'lumacoil-wasm-'));

const checks = new Checks();
const check = checks.check.bind(checks);

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return `first difference at byte ${i}`;
  return a.length === b.length ? '' : `lengths ${a.length} and ${b.length}`;
}

function sameBytes(a, b) {
  return firstDifference(Buffer.from(a), Buffer.from(b)) === '';
}

try {
  const require = createRequire(import.meta.url);
  const createLumacoil = require(join(site, 'lumacoil.js'));
  const { runSearch, moduleRunner } = require(join(site, 'search.js'));
  const lumacoil = await createLumacoil({ wasmBinary: readFileSync(join(site, 'lumacoil.wasm')) });
  // The search's tries run in a module of their own, as in the page's workers.
  const tryRunner = await createLumacoil({ wasmBinary: readFileSync(join(site, 'lumacoil.wasm')) });
  const output = (slot) => {
    const at = lumacoil._lc_output_data(slot);
    return Buffer.from(lumacoil.HEAPU8.slice(at, at + lumacoil._lc_output_size(slot)));
  };
  const withBytes = (bytes, fn) => {
    const at = lumacoil._malloc(Math.max(1, bytes.length));
    lumacoil.HEAPU8.set(bytes, at);
    try {
      return fn(at, bytes.length);
    } finally {
      lumacoil._free(at);
    }
  };

  // --- PIXCOM and DIBCOM ---------------------------------------------------------------------
  // The native tool runs in a folder of its own on the input under the name the page gives it.
  function nativeRun(tool, input, disable) {
    const folder = mkdtempSync(join(work, 'run-'));
    const inputName = tool === 0 ? 'PICTURE.RAW' : 'PICTURE.BMP';
    writeFileSync(join(folder, inputName), input);
    const args = [inputName, ...(disable ? ['/D'] : [])];
    const run = spawnSync(join(nativeBin, tool === 0 ? 'pixcom' : 'dibcom'), args, { cwd: folder, timeout: 30_000 });
    const programPath = join(folder, 'PICTURE.COM');
    const program = existsSync(programPath) ? readFileSync(programPath) : Buffer.alloc(0);
    rmSync(folder, { recursive: true, force: true });
    return { exitCode: run.status, console: run.stdout, program };
  }

  function wasmRun(tool, input, disable) {
    const exitCode = withBytes(input, (at, size) => lumacoil._lc_run_tool(tool, at, size, disable ? 1 : 0));
    return { exitCode, console: output(0), program: output(1) };
  }

  const allColours = Buffer.alloc(768 + 64000);
  for (let i = 0; i < 768; ++i) allColours[i] = i % 64;
  for (let i = 0; i < 64000; ++i) allColours[768 + i] = (i * 7) & 255;
  const bmpOfWrongDepth = Buffer.from(readFileSync(join(root, 'samples/poster.bmp')));
  bmpOfWrongDepth.writeUInt16LE(4, 28);
  const inputs = [
    ['samples/poster.raw', 0, readFileSync(join(root, 'samples/poster.raw'))],
    ['samples/dither.raw', 0, readFileSync(join(root, 'samples/dither.raw'))],
    ['samples/poster.bmp', 1, readFileSync(join(root, 'samples/poster.bmp'))],
    ['samples/dither.bmp', 1, readFileSync(join(root, 'samples/dither.bmp'))],
    ['a raw image using all 256 colours', 0, allColours],
    ['a raw image one byte short', 0, allColours.subarray(1)],
    ['an empty raw image', 0, Buffer.alloc(0)],
    ['a BMP of 4 bits a pixel', 1, bmpOfWrongDepth],
    ['a BMP cut short', 1, readFileSync(join(root, 'samples/poster.bmp')).subarray(0, 2000)],
  ];
  for (const [name, tool, input] of inputs) {
    for (const disable of [false, true]) {
      const label = `${tool === 0 ? 'PIXCOM' : 'DIBCOM'} ${name}${disable ? ' /D' : ''}`;
      const native = nativeRun(tool, input, disable);
      const wasm = wasmRun(tool, input, disable);
      check(`${label}: exit code`, native.exitCode === wasm.exitCode, `${native.exitCode} and ${wasm.exitCode}`);
      check(`${label}: console`, sameBytes(native.console, wasm.console),
            `native:\n${native.console}\nwasm:\n${wasm.console}`);
      check(`${label}: program`, sameBytes(native.program, wasm.program), firstDifference(native.program, wasm.program));
    }
  }
  check('the samples make programs', wasmRun(0, readFileSync(join(root, 'samples/poster.raw')), false).program.length > 0);

  // --- The picture path --------------------------------------------------------------------
  const rgb = testPicture(320, 200);
  const png = join(work, 'frame.png');
  writeFileSync(png, pngOf(320, 200, rgb));
  for (const [label, imgcomOptions, goal] of [
    ['default goal', [], [lumacoil._lc_default_colours(), 0, 0, 0]],
    ['--max-bytes 9000 --colours 64', ['--max-bytes', '9000', '--colours', '64'], [64, 9000, 0, 0]],
    ['--dither 0.5 --min-ssim 0.95 --colours 128', ['--dither', '0.5', '--min-ssim', '0.95', '--colours', '128'],
     [128, 0, 0.95, 0.5]],
  ]) {
    const program = join(work, 'NATIVE.COM');
    const run = spawnSync(join(nativeBin, 'imgcom'),
                          [png, '--fit', 'stretch', '--aspect', 'square', '-q', '-f', '-o', program, ...imgcomOptions],
                          { timeout: 120_000 });
    check(`imgcom ${label}: native run`, run.status === 0, String(run.stderr));
    const [colours, maxBytes, minSsim, dither] = goal;
    const options = { colours, maxBytes, minSsim, dither, background: [0, 0, 0] };
    const wholeScreen = { hasBars: false, area: [0, 0, 320, 200] };
    const result = await runSearch(lumacoil, rgb, options, wholeScreen, moduleRunner(tryRunner));
    const native = run.status === 0 ? readFileSync(program) : Buffer.alloc(0);
    const made = result.program ?? Buffer.alloc(0);
    check(`imgcom ${label}: the page's program is native imgcom's`, sameBytes(native, made),
          firstDifference(native, made));
  }
} catch (error) {
  check('the tests ran to their end', false, error?.stack ?? String(error));
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(checks.summary('wasm_test'));
