// The page's wasm module against the native programs, byte for byte:
//   - PIXCOM's and DIBCOM's runs (console text, exit code, the program written) on the
//     samples and on inputs that take the other paths (every colour used, a wrong size, a
//     BMP DIBCOM refuses), with and without /D;
//   - the picture path: a 320 x 200 PNG given with --fit stretch --aspect square (nothing is
//     resampled) gives the program native imgcom writes, with the search's tries run in a
//     module of their own as the page's workers run them (the page's own search.js);
//   - pictures of every format, decoded, framed and searched in the module as the page does
//     it, give the file native imgcom writes, with its default options and two other sets, and
//     what imgcom refuses gets imgcom's message; a TIFF in each codec of the TIFF library
//     (ZSTD, LZMA, WebP, LERC, JBIG) gives native imgcom's file too;
//   - what imgcom prints of a search (its report line, its --explain table, why nothing fits
//     under --max-bytes, the warning for a result of one colour) is what the module says of
//     the same search, character for character;
//   - every call the module exports is declared in its interface, and its wrappers refuse an
//     argument of the wrong kind.
// The pictures are made here (PNGs by fixtures.mjs, the others by libvips' `vips` command and
// libtiff's `tiffcp`).
//
//   node web/tests/wasm_test.mjs SITE_FOLDER NATIVE_BIN_FOLDER
// Works in a temporary folder of its own under $TMPDIR, removed at the end; a watchdog ends
// a run that hangs.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Checks } from './checks.mjs';
import { pngOf, pngOfSamples, testPicture, withExifOrientation } from './fixtures.mjs';

const [site, nativeBin] = process.argv.slice(2).map((p) => resolve(p));
if (!site || !nativeBin) {
  console.error('usage: node web/tests/wasm_test.mjs SITE_FOLDER NATIVE_BIN_FOLDER');
  process.exit(2);
}
const watchdog = setTimeout(() => {
  console.error('wasm_test: timed out');
  process.exit(1);
}, 420_000);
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

// The table of pictures, one of each format and of what their decoding must handle, made in
// the work folder: [what it is, its file].
function picturesForTheLoader() {
  const at = (name) => join(work, name);
  const vips = (...args) => {
    const run = spawnSync('vips', args, { timeout: 60_000 });
    if (run.status !== 0) throw new Error(`vips ${args.join(' ')}: ${run.stderr}`);
  };
  writeFileSync(at('photo.png'), pngOf(480, 360, testPicture(480, 360)));
  // A photo in Display P3 (an ICC profile to convert from), stored on its side.
  vips('copy', at('photo.png'), `${at('p3.jpg')}[Q=90,profile=p3,strip=false]`);
  writeFileSync(at('turned.jpg'), withExifOrientation(readFileSync(at('p3.jpg')), 6));
  // 16 bits a sample, small enough to be enlarged.
  const small = testPicture(200, 150);
  const deep = new Uint8Array(small.length * 2);
  small.forEach((value, i) => { deep[2 * i] = value; deep[2 * i + 1] = (value * 37) & 255; });
  writeFileSync(at('deep.png'), pngOfSamples(200, 150, deep, 2, 16));
  // A dark disc on a transparent ground, edges half covered: `auto` puts it on white.
  const icon = new Uint8Array(64 * 64 * 4);
  for (let y = 0; y < 64; ++y) {
    for (let x = 0; x < 64; ++x) {
      const distance = Math.hypot(x - 31.5, y - 31.5);
      icon.set([20 + x, 30, 60 + y, Math.round(255 * Math.min(1, Math.max(0, 26 - distance)))], 4 * (64 * y + x));
    }
  }
  writeFileSync(at('icon.png'), pngOfSamples(64, 64, icon, 6, 8));
  vips('copy', at('photo.png'), `${at('photo.tif')}[compression=lzw]`);
  vips('copy', at('photo.png'), at('photo.gif'));
  vips('copy', at('photo.png'), `${at('photo.webp')}[Q=75]`);
  return [
    ['a JPEG turned by EXIF, with an ICC profile', at('turned.jpg')],
    ['a 16-bit PNG', at('deep.png')],
    ['a transparent icon', at('icon.png')],
    ['a TIFF', at('photo.tif')],
    ['a GIF', at('photo.gif')],
    ['a WebP', at('photo.webp')],
  ];
}

// The photo's TIFF in each codec beside LZW, written by libtiff's tiffcp: [codec, file]. JBIG
// holds one bit a pixel: its picture is the photo in black and white.
function tiffsOfEveryCodec() {
  const at = (name) => join(work, name);
  const run = (command, ...args) => {
    const done = spawnSync(command, args, { timeout: 60_000 });
    if (done.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${done.stderr}`);
  };
  run('vips', 'colourspace', at('photo.png'), at('grey.png'), 'b-w');
  run('vips', 'tiffsave', at('grey.png'), at('bilevel.tif'), '--bitdepth', '1', '--tile');
  // (JBIG's encoder writes whole strips, not rows: tiffcp makes one of the tiles.)
  const codecs = [['ZSTD', 'zstd', 'photo.tif', []], ['LZMA', 'lzma', 'photo.tif', []], ['WebP', 'webp', 'photo.tif', []],
                  ['LERC', 'lerc', 'photo.tif', []], ['JBIG', 'jbig', 'bilevel.tif', ['-s', '-r', '100000']]];
  return codecs.map(([name, codec, source, options]) => {
    const file = at(`photo-${codec}.tif`);
    run('tiffcp', '-c', codec, ...options, at(source), file);
    return [name, file];
  });
}

try {
  // The page's own ES modules, from the built site.
  const siteModule = (name) => import(pathToFileURL(join(site, name)).href);
  const { loadModule } = await siteModule('module.js');
  const { frameFromFile } = await siteModule('framing.js');
  const { runSearch, moduleRunner, workerAnswer } = await siteModule('search.js');
  const { workerPool } = await siteModule('pool.js');
  const lumacoil = await loadModule({ wasmBinary: readFileSync(join(site, 'lumacoil.wasm')) });
  // The search's tries run in a module of their own, as in the page's workers.
  const tryRunner = await loadModule({ wasmBinary: readFileSync(join(site, 'lumacoil.wasm')) });
  const output = (name) => Buffer.from(lumacoil.output(name));
  const { calls } = lumacoil;
  // A picture into the frame as the page makes it: through its format's decoder module (each
  // loaded once, when first needed), or by the core module itself.
  const { decoderFor, decodingWith, loadDecoder } = await siteModule('decoders.js');
  const frameOf = async (bytes, options) => {
    const stem = decoderFor(lumacoil, bytes);
    if (!stem) return frameFromFile(lumacoil, bytes, options);
    const decoder = await loadDecoder(stem, { wasmBinary: readFileSync(join(site, `${stem}.wasm`)) });
    return frameFromFile(lumacoil, bytes, options, decodingWith(decoder, bytes));
  };

  // --- The interface, as the module describes it -------------------------------------------
  // Every call the module exports is one it declares, so the scripts reach none but through
  // its declaration; and a wrapper refuses an argument of the wrong kind before calling.
  const exported = Object.keys(lumacoil.instance).filter((key) => key.startsWith('_lc_') && key !== '_lc_interface');
  const declared = Object.values(lumacoil.description.calls).map((call) => call.symbol);
  check('every call the module exports is declared in its interface',
        exported.length === declared.length && exported.every((symbol) => declared.includes(symbol)),
        `exported ${exported.join(' ')}; declared ${declared.join(' ')}`);
  for (const stem of ['decode-png', 'decode-jpeg', 'decode-gif', 'decode-webp', 'decode-tiff']) {
    const decoder = await loadDecoder(stem, { wasmBinary: readFileSync(join(site, `${stem}.wasm`)) });
    const ownCalls = Object.keys(decoder.instance).filter((key) => key.startsWith('_lc_') && key !== '_lc_interface');
    const ownDeclared = Object.values(decoder.description.calls).map((call) => call.symbol);
    check(`every call ${stem} exports is declared in its interface`,
          ownCalls.length === ownDeclared.length && ownCalls.every((symbol) => ownDeclared.includes(symbol)),
          `exported ${ownCalls.join(' ')}; declared ${ownDeclared.join(' ')}`);
  }
  for (const [label, attempt] of [
    ['text for bytes', () => calls.runTool(0, 'PICTURE.RAW', 0)],
    ['too few arguments', () => calls.runTool(0, Buffer.alloc(10))],
    ['a fraction for an integer', () => calls.runTool(0.5, Buffer.alloc(10), 0)],
    ['bytes for text', () => calls.programNames(Buffer.from('A.PNG'))],
  ]) {
    let refusal = null;
    try {
      attempt();
    } catch (error) {
      refusal = error;
    }
    check(`a call given ${label} is refused`, refusal instanceof TypeError, String(refusal));
  }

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
    const exitCode = calls.runTool(tool, input, disable ? 1 : 0);
    return { exitCode, console: output('console'), program: output('program'), transcript: output('text').toString('latin1') };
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
      // What the page shows of the run: the command as typed at the DOS prompt, its console, its exit code.
      const typed = `C:\\>${tool === 0 ? 'PIXCOM PICTURE.RAW' : 'DIBCOM PICTURE.BMP'}${disable ? ' /D' : ''}`;
      const transcript = `${typed}\n${native.console.toString('latin1').replace(/\r/g, '')}\n(exit code ${native.exitCode})`;
      check(`${label}: the run as the page shows it`, wasm.transcript === transcript, `${wasm.transcript}\n---\n${transcript}`);
    }
  }
  // Which DOS tool the page gives a file to: PIXCOM a raw image's size in no picture format,
  // DIBCOM a BMP of 320 x 200 at 8 bits, top row first or last; imgcom's path anything else.
  const poster = readFileSync(join(root, 'samples/poster.bmp'));
  const bmpOfHeight = (rows) => { const copy = Buffer.from(poster); copy.writeInt32LE(rows, 22); return copy; };
  const pngOfRawSize = pngOf(320, 200, testPicture(320, 200));
  for (const [label, bytes, tool] of [
    ['a raw image', readFileSync(join(root, 'samples/poster.raw')), 0],
    ['a raw image\'s size starting as a PNG', Buffer.concat([pngOfRawSize.subarray(0, 8), Buffer.alloc(64768 - 8)]), -1],
    ['a raw image one byte short', allColours.subarray(1), -1],
    ['a 320 x 200 8-bit BMP', poster, 1],
    ['the same stored top row first', bmpOfHeight(-200), 1],
    ['a BMP of 4 bits a pixel', bmpOfWrongDepth, -1],
    ['a BMP 201 rows high', bmpOfHeight(201), -1],
    ['a PNG', pngOfRawSize, -1],
  ]) {
    check(`${label} goes to ${['imgcom', 'PIXCOM', 'DIBCOM'][tool + 1]}`, calls.dosToolFor(bytes) === tool, String(calls.dosToolFor(bytes)));
  }
  // A dropped .COM: the page's verdict on it, a viewer's colours and size, or comshot --info's
  // reason why it is not one.
  {
    const viewer = wasmRun(0, readFileSync(join(root, 'samples/poster.raw')), false).program;
    const isViewer = calls.readViewer('POSTER.COM', viewer);
    const said = output('text').toString('utf8');
    check('a viewer dropped is told as one', isViewer === 1 && /^POSTER\.COM: a viewer, compressed, \d+ colours, /.test(said) &&
          said.endsWith(`, ${viewer.length} bytes`), said);
    const junk = Buffer.alloc(100, 0x90);
    const folder = mkdtempSync(join(work, 'info-'));
    writeFileSync(join(folder, 'JUNK.COM'), junk);
    const info = spawnSync(join(nativeBin, 'comshot'), ['JUNK.COM', '--info'], { cwd: folder, timeout: 30_000 });
    const why = String(info.stdout).split('\n').find((line) => line.startsWith('why: '))?.slice(5);
    const refused = calls.readViewer('JUNK.COM', junk);
    const verdict = output('text').toString('utf8');
    check('a file that is no viewer is told why, as comshot --info tells it', refused === 0 && why !== undefined &&
          verdict === `JUNK.COM: not a viewer as Lumacoil writes one: ${why}`, `${verdict}; comshot: ${info.stdout}`);
  }
  check('the samples make programs', wasmRun(0, readFileSync(join(root, 'samples/poster.raw')), false).program.length > 0);

  // --- The picture path --------------------------------------------------------------------
  const rgb = testPicture(320, 200);
  const png = join(work, 'frame.png');
  writeFileSync(png, pngOf(320, 200, rgb));
  for (const [label, imgcomOptions, goal] of [
    ['default goal', [], [calls.defaultColours(), 0, 0, 0]],
    ['--max-bytes 9000 --colours 64', ['--max-bytes', '9000', '--colours', '64'], [64, 9000, 0, 0]],
    ['--dither 0.5 --min-ssim 0.95 --colours 128', ['--dither', '0.5', '--min-ssim', '0.95', '--colours', '128'],
     [128, 0, 0.95, 0.5]],
    ['the best, --colours 256 --min-ssim 1', ['--colours', '256', '--min-ssim', '1'], [256, 0, 1, 0]],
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

  // --- Pictures through the module's loader ------------------------------------------------
  // Their searches run over the page's pool (search.js's workerPool) of workers in this process,
  // each a module of its own answering as worker.js does: what one worker made (a palette, an
  // SSIM-aware lead) is handed to the others, and the file must still be native imgcom's.
  const poolModules = await Promise.all([0, 1, 2].map(() =>
    loadModule({ wasmBinary: readFileSync(join(site, 'lumacoil.wasm')) })));
  let handedOver = 0;
  let anItemMade = null;
  const inProcessWorker = (module) => {
    const runner = moduleRunner(module);
    const worker = {
      postMessage(message) {
        if (message.give) handedOver += 1;
        const copy = structuredClone(message);  // as a worker receives it
        setImmediate(async () => {
          const answered = await workerAnswer(runner, copy);
          anItemMade ??= answered?.answer.made?.[0]?.item;
          if (answered) worker.onmessage({ data: answered.answer });
        });
      },
      terminate() {},
    };
    return worker;
  };
  const pool = workerPool(poolModules.map(inProcessWorker), (record) => lumacoil.record('try', record));
  const pictures = picturesForTheLoader();
  const optionSets = [
    ['default options', [], {}],
    ['--fit cover --scale-filter nearest', ['--fit', 'cover', '--scale-filter', 'nearest'], { fit: 1, filter: 1 }],
    ['--aspect square --background 255,128,0', ['--aspect', 'square', '--background', '255,128,0'],
     { aspect: 1, background: [255, 128, 0], backgroundAuto: false }],
  ];
  // The file the page makes of a picture against native imgcom's, with the same options.
  async function checkAgainstNative(label, file, imgcomOptions, pageOptions) {
    const program = join(work, 'NATIVE.COM');
    const run = spawnSync(join(nativeBin, 'imgcom'), [file, '-q', '-f', '-o', program, ...imgcomOptions],
                          { timeout: 120_000 });
    check(`${label}: native run`, run.status === 0, String(run.stderr));
    const options = { fit: 0, aspect: 0, filter: 0, background: [0, 0, 0], backgroundAuto: true,
                      colours: calls.defaultColours(), maxBytes: 0, minSsim: 0, dither: 0, ...pageOptions };
    const decoded = await frameOf(readFileSync(file), options);
    check(`${label}: decoded`, !decoded.failure, decoded.message);
    if (decoded.failure) return;
    const result = await runSearch(lumacoil, decoded.frame, { ...options, background: decoded.background },
                                   decoded.place, pool);
    const native = run.status === 0 ? readFileSync(program) : Buffer.alloc(0);
    const made = result.program ?? Buffer.alloc(0);
    check(`${label}: the page's program is native imgcom's`, sameBytes(native, made), firstDifference(native, made));
  }
  for (const [pictureName, file] of pictures) {
    for (const [optionsName, imgcomOptions, pageOptions] of optionSets) {
      await checkAgainstNative(`${pictureName}, ${optionsName}`, file, imgcomOptions, pageOptions);
    }
  }
  // Every codec of the TIFF library imgcom reads with, once each.
  for (const [codecName, file] of tiffsOfEveryCodec()) {
    await checkAgainstNative(`a TIFF in ${codecName}, default options`, file, [], {});
  }
  check('the pool\'s workers were handed what others made', handedOver > 0, `${handedOver} items`);
  {
    // A worker takes an item another made, and refuses it cut short or with another length in
    // its header.
    const gives = (bytes) => poolModules[0].calls.triesGive(new Uint8Array(bytes));
    const item = Buffer.from(anItemMade ?? new Uint8Array(16));
    const longer = Buffer.from(item);
    longer.writeUInt32LE(item.length + 1, 0);
    check('a worker takes an item another made, and refuses a damaged one',
          gives(item) === 1 && gives(item.subarray(0, item.length - 1)) === 0 && gives(longer) === 0);
  }


  // A picture enlarged by whole numbers: imgcom keeps each of its blocks one colour, and so does
  // the page.
  {
    const file = join(work, 'small.png');
    writeFileSync(file, pngOf(160, 100, testPicture(160, 100)));
    const program = join(work, 'NATIVE.COM');
    const imgcomOptions = ['--fit', 'stretch', '--aspect', 'square', '--scale-filter', 'nearest'];
    const run = spawnSync(join(nativeBin, 'imgcom'), [file, '-q', '-f', '-o', program, ...imgcomOptions],
                          { timeout: 120_000 });
    const options = { fit: 2, aspect: 1, filter: 1, background: [0, 0, 0], backgroundAuto: true,
                      colours: calls.defaultColours(), maxBytes: 0, minSsim: 0, dither: 0 };
    const decoded = await frameOf(readFileSync(file), options);
    const result = await runSearch(lumacoil, decoded.frame, { ...options, background: decoded.background },
                                   decoded.place, moduleRunner(tryRunner));
    const native = run.status === 0 ? readFileSync(program) : Buffer.alloc(0);
    const made = result.program ?? Buffer.alloc(0);
    check('a picture enlarged twice by nearest: the page\'s program is native imgcom\'s', sameBytes(native, made),
          firstDifference(native, made));
  }

  // What imgcom prints of a search, as the module gives it: the report line (standard output),
  // the --explain table above it, "cannot fit" (standard error) when nothing fits, and the
  // warning (standard error, and a line under the table) when the program keeps little.
  const text = () => output('text').toString('utf8');
  const wordsOptionSets = [
    ['default options', [], {}],
    ['--max-bytes 12000', ['--max-bytes', '12000'], { maxBytes: 12000 }],
    ['--explain --dither 0.5', ['--explain', '--dither', '0.5'], { dither: 0.5, explain: true }],
    ['--explain --max-bytes 500 (nothing fits)', ['--explain', '--max-bytes', '500'], { maxBytes: 500, explain: true }],
    ['--explain --colours 256 --min-ssim 1 (the quantizer\'s pictures too)', ['--explain', '--colours', '256', '--min-ssim', '1'],
     { colours: 256, minSsim: 1, explain: true }],
  ];
  // One colour only: imgcom warns of it, and --explain says why.
  writeFileSync(join(work, 'one.png'), pngOf(320, 200, new Uint8Array(320 * 200 * 3).fill(90)));
  for (const [pictureName, file] of [['a PNG photo', join(work, 'photo.png')], pictures[0],
                                     ['a picture of one colour', join(work, 'one.png')]]) {
    for (const [optionsName, imgcomOptions, pageOptions] of wordsOptionSets) {
      const label = `imgcom's words, ${pictureName}, ${optionsName}`;
      const picture = file.slice(work.length + 1);
      const run = spawnSync(join(nativeBin, 'imgcom'), [picture, '-f', '-o', 'WORDS.COM', ...imgcomOptions],
                            { cwd: work, timeout: 120_000 });
      const options = { fit: 0, aspect: 0, filter: 0, background: [0, 0, 0], backgroundAuto: true,
                        colours: calls.defaultColours(), maxBytes: 0, minSsim: 0, dither: 0, ...pageOptions };
      const decoded = await frameOf(readFileSync(file), options);
      if (decoded.failure) {
        check(`${label}: decoded`, false, decoded.message);
        continue;
      }
      const result = await runSearch(lumacoil, decoded.frame, { ...options, background: decoded.background },
                                     decoded.place, moduleRunner(tryRunner));
      let stdout = '';
      let stderr = '';
      if (options.explain && calls.explainTable() === 1) stdout += `${picture}:\n${text()}`;
      if (result.program) {
        if (calls.poorResult() === 1) stderr += `imgcom: ${picture}: warning: ${text()}\n`;
        calls.reportLine(picture, 'WORDS.COM');
        stdout += `${text()}\n`;
      } else if (calls.cannotFit() === 1) {
        stderr = `imgcom: ${picture}: cannot fit: ${text()}\n`;
      }
      check(`${label}: exit code`, (run.status === 0) === Boolean(result.program), `native ${run.status}`);
      check(`${label}: standard output`, String(run.stdout) === stdout, `native:\n${run.stdout}page:\n${stdout}`);
      check(`${label}: standard error`, String(run.stderr) === stderr, `native:\n${run.stderr}page:\n${stderr}`);
    }
  }

  // What imgcom refuses, in its words.
  const refused = [
    ['an SVG', 'drawing.svg', Buffer.from('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>\n')],
    ['a PNG announcing 30000 x 30000', 'huge.png', pngOf(2, 2, new Uint8Array(12), { width: 30000, height: 30000 })],
    ['text', 'notes.png', Buffer.from('not a picture at all\n')],
    ['a PNG cut short', 'short.png', readFileSync(pictures[1][1]).subarray(0, 300)],
  ];
  for (const [label, name, bytes] of refused) {
    const file = join(work, name);
    writeFileSync(file, bytes);
    const run = spawnSync(join(nativeBin, 'imgcom'), [file, '-q', '-f', '-o', join(work, 'REFUSED.COM')],
                          { timeout: 60_000 });
    const decoded = await frameOf(bytes, { fit: 0, aspect: 0, filter: 0, background: [0, 0, 0],
                                                     backgroundAuto: true });
    const expected = `imgcom: ${file}: ${decoded.message}\n`;
    check(`${label}: refused by both`, run.status !== 0 && decoded.failure > 0, `${run.status}, ${decoded.failure}`);
    check(`${label}: imgcom's message`, String(run.stderr) === expected, `native: ${run.stderr}page: ${expected}`);
  }
} catch (error) {
  check('the tests ran to their end', false, error?.stack ?? String(error));
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(checks.summary('wasm_test'));
