// The page: a dropped file into a viewer program, run in DOSBox beside the picture it holds.
//
// Everything happens here, in the browser: the picture is decoded and resampled by imgcom's
// own loader in the project's wasm module (the same decoder libraries), the search runs in
// Web Workers over the same module, and DOSBox is the `emulators` package's, served from this
// site. The page fetches nothing but its own files. This module is the page's view and its
// events; the parts it uses have one job each:
//   module.js     the wasm module: its calls, outputs and records, as it describes them
//   framing.js    a picture file into imgcom's frame (imgcom's loader in the module)
//   search.js     imgcom's search, its tries spread over a runner
//   pool.js       the runner of the page: module workers (worker.js)
//   dos-input.js  which DOS tool a file is the input of
//   downloads.js  the result's download links
//   dosbox.js     DOSBox, running the program
import { dosToolFor } from './dos-input.js';
import { dosboxScreen, listenForKeys, runInDosbox, stopDosbox } from './dosbox.js';
import { revokeDownloads, showDownloads } from './downloads.js';
import { frameFromFile } from './framing.js';
import { loadModule } from './module.js';
import { startPool } from './pool.js';
import { kPixelCount, kScreenHeight, kScreenWidth } from './screen.js';
import { runSearch } from './search.js';

const $ = (id) => document.getElementById(id);
// A file larger than this is refused before it is read: no picture within the pixel limit
// needs it, and reading it whole would only cost the tab its memory.
const kLargestFile = 512 * 1024 * 1024;

let lumacoil = null;      // the wasm module on this thread: tools, reader, placement
let lastProgram = null;   // { bytes, name } of the program shown

// --- The module's words and outputs ----------------------------------------------------

const output = (name) => lumacoil.output(name);
// The DOS tools' console and the reports, byte for character.
const outputText = (name) => new TextDecoder('latin1').decode(output(name));

// --- Messages and results ----------------------------------------------------------------

// A message, and under it what it means for someone who has not met imgcom's words.
function say(text, isError = false, hint = '') {
  const message = $('message');
  message.textContent = text;
  message.classList.toggle('error', isError);
  message.setAttribute('role', isError ? 'alert' : 'status');
  $('message-hint').textContent = hint;
}

// What a refusal means, in plain words, and what to do about it.
const failureHints = [
  [/^not a picture/, 'The page reads PNG, JPEG, GIF, WebP, TIFF and BMP pictures: save the picture as one of those.'],
  [/^not a supported format/, 'The page reads PNG, JPEG, GIF, WebP, TIFF and BMP pictures: save the picture as one of those.'],
  [/^too costly to decode/, 'The picture would take too long or too much memory to read: save it again, smaller or as a plain JPEG or PNG.'],
  [/^truncated or damaged/, 'The file ends early or is damaged: save or download the picture again.'],
  [/^too many pixels/, 'The picture is too large for the page: make it smaller in a picture editor first.'],
  [/^too large/, 'The file is too large to be a picture the page can read.'],
  [/^cannot fit/, 'No file that small can hold this picture: allow more bytes, or choose another aim.'],
  [/^(PIXCOM|DIBCOM) ended/, 'The DOS tool refused the file: its own words are below.'],
  [/^not a viewer/, 'This .COM is not a picture viewer made by Lumacoil, so the page does not run it.'],
  [/^cancelled/, 'Stopped. Choose a picture, or convert again, to start over.'],
];
const hintFor = (cause) => failureHints.find(([pattern]) => pattern.test(cause))?.[1] ?? '';

function clearResults() {
  $('report').textContent = '';
  $('explain-table').textContent = '';
  $('explain-details').hidden = true;
  $('summary').textContent = '';
  $('downloads').hidden = true;
  $('screens').hidden = true;
  revokeDownloads();
}

// The picture a raw image holds (768 DAC values of 6 bits, then 64,000 indices), drawn as
// the VGA DAC widens the values to 8 bits.
function drawRawImage(canvas, raw) {
  const image = new ImageData(kScreenWidth, kScreenHeight);
  const widen = (v) => ((v & 0x3f) << 2) | ((v & 0x3f) >> 4);
  for (let i = 0; i < kPixelCount; ++i) {
    const entry = raw[768 + i] * 3;
    image.data[4 * i] = widen(raw[entry]);
    image.data[4 * i + 1] = widen(raw[entry + 1]);
    image.data[4 * i + 2] = widen(raw[entry + 2]);
    image.data[4 * i + 3] = 255;
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
}

// Reads the program back as the viewer would show it; false (with a message) when the file
// is not a viewer as the tools write one.
function showHeldPicture(program, name, isDropped) {
  const isViewer = lumacoil.calls.readViewer(name, program) === 1;
  const reading = JSON.parse(outputText('report'));
  // For a dropped program, what comshot --info says of it.
  if (isDropped) $('report').textContent = new TextDecoder().decode(output('console'));
  if (!isViewer) {
    const why = reading.differingBytes > 0 ? `${reading.differingBytes} bytes of its code differ from a viewer's`
      : `its picture is ${reading.decoding} (${reading.pixelsDecoded} of 64000 pixels)`;
    say(`${name}: not a viewer as Lumacoil writes one: ${why}`, true, hintFor('not a viewer'));
    return false;
  }
  drawRawImage($('held'), output('rawImage'));
  return reading;
}

// --- The options, as imgcom's ------------------------------------------------------------

function readOptions() {
  const hex = $('background').value;
  const goal = $('goal').value;
  const value = Number($('goal-value').value);
  return {
    fit: Number($('fit').value),
    aspect: Number($('aspect').value),
    filter: Number($('filter').value),
    background: [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)),
    backgroundAuto: $('background-auto').checked,
    colours: Math.min(256, Math.max(2, Math.round(Number($('colours').value) || lumacoil.calls.defaultColours()))),
    dither: Math.min(1, Math.max(0, Number($('dither').value) || 0)),
    maxBytes: goal === 'bytes' && value > 0 ? Math.round(value) : 0,
    minSsim: goal === 'ssim' && value > 0 ? Math.min(1, value) : 0,
    qualityLoss: goal === 'loss' && value > 0 ? Math.min(1, value) : 0,
    explain: $('explain').checked,
    disableCompression: $('disable-compression').checked,
  };
}

// The program's name as imgcom gives it: the picture's, under DOS's 8.3 rule.
function programNameFor(fileName) {
  lumacoil.calls.dosName(fileName);
  return lumacoil.text('name');
}

// The download names for a program: its own, and its raw image's and BMP's after its stem.
function downloadNames(program) {
  const stem = program.replace(/\.COM$/, '');
  return { program, stem, raw: `${stem}.RAW`, bmp: `${stem}.BMP` };
}

// --- The picture path: decode, frame, search ---------------------------------------------

// The 320 x 200 RGB frame imgcom makes of the file (framing.js); what imgcom refuses, in its
// words, is thrown.
function frameOf(bytes, options) {
  const decoded = frameFromFile(lumacoil, bytes, options);
  if (decoded.failure) throw new Error(decoded.message);
  return decoded;
}

// The search workers, kept for the next picture; a cancel ends them.
let pool = null;
let searching = false;

function cancelSearch() {
  if (searching && pool) {
    pool.end();
    pool = null;
  }
  searching = false;
  $('progress-row').hidden = true;
}

async function search(frame, options, place) {
  cancelSearch();
  $('cancel').onclick = cancelSearch;
  $('progress').removeAttribute('value');
  $('progress-text').textContent = 'looking for the smallest file that looks good';
  $('progress-row').hidden = false;
  searching = true;
  try {
    return await runSearch(lumacoil, frame, options, place, pool ??= startPool((record) => lumacoil.record('try', record)), (done, planned) => {
      $('progress').max = planned;
      $('progress').value = done;
      $('progress-text').textContent = `${done} of ${planned} settings tried`;
    });
  } catch (error) {
    // The round's other tries would go on in the workers: they are ended with it.
    if (pool) pool.end();
    pool = null;
    throw error;
  } finally {
    if (searching) {
      searching = false;
      $('progress-row').hidden = true;
    }
  }
}

function fixed(value, decimals) {
  return value.toFixed(decimals);
}

// imgcom's words for the search just run, from the module (lc_report_line, lc_explain_table,
// lc_cannot_fit): the same C++ that prints them on the command line.
function searchText(call) {
  call();
  return lumacoil.text('text');
}

async function convertPicture(file, bytes, options) {
  const { frame, place, background } = frameOf(bytes, options);
  say(`${file.name}: making the program`);
  const searchStarted = performance.now();
  const result = await search(frame, { ...options, background }, place);
  const seconds = (performance.now() - searchStarted) / 1000;
  const report = JSON.parse(result.report);
  const name = programNameFor(file.name);
  if (options.explain) {
    $('explain-table').textContent = `${file.name}:\n` + searchText(() => lumacoil.calls.explainTable());
    $('explain-details').hidden = false;
    $('explain-details').open = true;
  }
  if (report.chosen === null) throw new Error(`cannot fit: ${searchText(() => lumacoil.calls.cannotFit())}`);
  const chosen = report.tried[report.chosen];
  const program = result.program;
  $('report').textContent = searchText(() => lumacoil.calls.reportLine(file.name, name));
  say(`${file.name}: converted in ${seconds.toFixed(1)} s`);
  $('summary').textContent = `${name}: ${program.length.toLocaleString('en')} bytes, ${report.usedColours} colours, ` +
    `${(100 * chosen.ssim).toFixed(1)} % alike to the picture on the screen (SSIM ${fixed(chosen.ssim, 4)}; 100 % is the same).`;
  showDownloads(program, downloadNames(name), result.raw, result.bmp);
  return { bytes: program, name };
}

// PIXCOM or DIBCOM on the file, as the command line runs it: its console text, and the
// program it wrote, if any.
function runDosTool(file, bytes, tool, options) {
  const exitCode = lumacoil.calls.runTool(tool, bytes, options.disableCompression ? 1 : 0);
  const toolName = tool === 0 ? 'PIXCOM' : 'DIBCOM';
  const input = tool === 0 ? 'PICTURE.RAW' : 'PICTURE.BMP';
  $('report').textContent = `C:\\>${toolName} ${input}${options.disableCompression ? ' /D' : ''}\n` +
                            outputText('console').replace(/\r/g, '') + `\n(exit code ${exitCode})`;
  const program = output('program');
  if (exitCode !== 0 || program.length === 0) throw new Error(`${toolName} ended with exit code ${exitCode}`);
  say(`${file.name}: converted by ${toolName}`);
  const name = programNameFor(file.name);
  $('summary').textContent = `${name}: ${program.length.toLocaleString('en')} bytes, written by ${toolName} as on DOS.`;
  showDownloads(program, downloadNames(name), null, null);
  return { bytes: program, name };
}

let lastFile = null;  // the file given last, for "Convert again"

async function handleFile(file) {
  lastFile = file;
  $('again-row').hidden = false;
  cancelSearch();
  await stopDosbox();
  clearResults();
  document.body.dataset.state = 'working';
  const started = performance.now();
  try {
    if (file.size > kLargestFile) throw new Error(`too large: ${file.size} bytes`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const options = readOptions();
    let program;
    if (/\.com$/i.test(file.name)) {
      program = { bytes, name: programNameFor(file.name) };
    } else {
      const tool = dosToolFor(bytes);
      if (tool >= 0) program = runDosTool(file, bytes, tool, options);
      else program = await convertPicture(file, bytes, options);
    }
    const isDropped = /\.com$/i.test(file.name);
    const reading = showHeldPicture(program.bytes, isDropped ? file.name : program.name, isDropped);
    if (!reading) {
      document.body.dataset.state = 'failed';
      return;
    }
    if (isDropped) {
      say(`${file.name}: a viewer, ${reading.compressed ? 'compressed' : 'uncompressed'}, ` +
          `${reading.coloursUsed} colours, ${program.bytes.length} bytes`);
    }
    lastProgram = program;
    $('screens').hidden = false;
    // The whole conversion, from the file to the program shown: what the benchmark reads.
    document.body.dataset.convertSeconds = ((performance.now() - started) / 1000).toFixed(3);
    document.body.dataset.state = 'converted';
    keepResultInView();
    await runInDosbox(program);
  } catch (error) {
    say(error.message === 'cancelled' ? `${file.name}: cancelled` : `${file.name}: ${error.message}`,
        error.message !== 'cancelled', hintFor(error.message));
    document.body.dataset.state = 'failed';
  }
}

// On a narrow screen the result comes below the picture's box: once there is one, it is
// brought into view, the screen and the download first.
function keepResultInView() {
  const outOfView = (element) => {
    const box = element.getBoundingClientRect();
    return box.top < 0 || box.bottom > window.innerHeight;
  };
  if (outOfView($('dosbox')) || outOfView($('download-com'))) $('result').scrollIntoView({ block: 'start' });
}

// --- The page's own events ---------------------------------------------------------------

$('run-again').addEventListener('click', () => {
  if (lastProgram) runInDosbox(lastProgram).catch((error) => say(`DOSBox: ${error.message}`, true));
});

// The goal's value: what it is, in words and as imgcom's option, and a first value to change.
const goalValues = {
  loss: { words: 'Quality lost, at most', flag: '--quality-loss', value: '0.005', step: '0.001',
          hint: 'From 0 to 1: how far below the best (as SSIM measures likeness) the file may look. 0.005 is hard to see.' },
  bytes: { words: 'Bytes, at most', flag: '--max-bytes', value: '20000', step: '1',
           hint: 'The file\'s size in bytes (a floppy holds 1,474,560); the smallest possible is 1,364.' },
  ssim: { words: 'Quality, at least', flag: '--min-ssim', value: '0.965', step: '0.001',
          hint: 'From 0 to 1: likeness to the picture as SSIM measures it; 1 is the same, 0.95 looks close.' },
};
$('goal').addEventListener('change', () => {
  const chosen = goalValues[$('goal').value];
  $('goal-value-row').hidden = !chosen;
  $('goal-value-hint').hidden = !chosen;
  if (!chosen) return;
  $('goal-value-words').textContent = chosen.words;
  $('goal-value-flag').textContent = chosen.flag;
  $('goal-value-hint').textContent = chosen.hint;
  $('goal-value').step = chosen.step;
  $('goal-value').value = chosen.value;
});
$('convert-again').addEventListener('click', () => {
  if (lastFile) handleFile(lastFile);
});
$('file').addEventListener('change', () => {
  const file = $('file').files[0];
  $('file').value = '';
  if (file) handleFile(file);
});
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const file = event.dataTransfer.files[0];
  if (file) handleFile(file);
});

// The DOS programs, when the site has them (scripts/web lists them in dos-tools.js).
const dosToolWords = {
  'PIXCOM.COM': 'turns a raw image (768 bytes of palette, then 64,000 pixels) into a viewer: PIXCOM PICTURE.RAW',
  'DIBCOM.COM': 'turns a 320 × 200 256-colour BMP into a viewer: DIBCOM PICTURE.BMP',
};
function listDosTools() {
  const tools = Array.isArray(self.lumacoilDosTools) ? self.lumacoilDosTools : [];
  for (const tool of tools) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = `dos/${tool.name}`;
    link.download = tool.name;
    link.textContent = tool.name;
    item.append(link, ` (${Number(tool.bytes).toLocaleString('en')} bytes): ${dosToolWords[tool.name] ?? 'a DOS program'}. ` +
                'Add /D to write the picture uncompressed.');
    $('dos-tools-list').append(item);
  }
  $('dos-tools').hidden = tools.length === 0;
}
listDosTools();

// For the page's tests: DOSBox's own screen, as the emulator holds it.
window.lumacoilPage = { dosboxScreen };
listenForKeys();

document.body.dataset.state = 'loading';
loadModule().then((module) => {
  lumacoil = module;
  $('colours').value = String(lumacoil.calls.defaultColours());
  document.body.dataset.state = 'ready';
  say('Ready: choose a picture, or drop one on the box.');
}).catch((error) => say(`The page's wasm module did not load: ${error.message}`, true));
