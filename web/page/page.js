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
//   downloads.js  the result's download links
//   dosbox.js     DOSBox, running the program
import { dosboxScreen, listenForKeys, runInDosbox, stopDosbox } from './dosbox.js';
import { revokeDownloads, showDownloads } from './downloads.js';
import { decoderFor, decodingWith, loadDecoder } from './decoders.js';
import { frameFromFile } from './framing.js';
import { loadModule } from './module.js';
import { startPool } from './pool.js';
import { kScreenHeight, kScreenWidth } from './screen.js';
import { runSearch } from './search.js';

const $ = (id) => document.getElementById(id);
// A file larger than this is refused before it is read: no picture within the pixel limit
// needs it, and reading it whole would only cost the tab its memory.
const kLargestFile = 512 * 1024 * 1024;

let lumacoil = null;      // the wasm module on this thread: tools, reader, placement (moduleLoaded)
let lastProgram = null;   // { bytes, name } of the program shown

// --- The module's words and outputs ----------------------------------------------------

const output = (name) => lumacoil.output(name);
// A DOS tool's run at the prompt, byte for character.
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
  [/^warning/, 'The program keeps little of the picture: allow more bytes or colours, or show every setting tried to see why.'],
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

// The picture the program shows, as the module draws the VGA's screen of it (RGBA).
function drawScreen(canvas, rgba) {
  const image = new ImageData(kScreenWidth, kScreenHeight);
  image.data.set(rgba);
  canvas.getContext('2d').putImageData(image, 0, 0);
}

// Reads the program back as the viewer would show it, with the module's verdict on it; false
// (the verdict said as a failure) when the file is not a viewer as the tools write one.
function showHeldPicture(program, name, isDropped) {
  const isViewer = lumacoil.calls.readViewer(name, program) === 1;
  const verdict = lumacoil.text('text');
  // For a dropped program, what comshot --info says of it.
  if (isDropped) $('report').textContent = new TextDecoder().decode(output('console'));
  if (!isViewer) {
    say(verdict, true, hintFor(verdict.slice(name.length + 2)));
    return false;
  }
  drawScreen($('held'), output('screen'));
  if (isDropped) say(verdict);
  return true;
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

// The program's name as imgcom gives it (the picture's, under DOS's 8.3 rule), and the names
// of the raw image and the BMP that PIXCOM and DIBCOM make it from: { base, program, rawImage,
// bmp }.
function programNamesFor(fileName) {
  lumacoil.calls.programNames(fileName);
  return JSON.parse(lumacoil.text('name'));
}

// --- The picture path: decode, frame, search ---------------------------------------------

// The 320 x 200 RGB frame imgcom makes of the file (framing.js), through its format's decoder
// module (decoders.js); what imgcom refuses, in its words, is thrown.
async function frameOf(bytes, options) {
  const stem = decoderFor(lumacoil, bytes);
  const decoding = stem ? decodingWith(await loadDecoder(stem), bytes) : null;
  const decoded = frameFromFile(lumacoil, bytes, options, decoding);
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

// The words for the search just run, from the module (lc_report_line, lc_explain_table,
// lc_cannot_fit, lc_poor_result, lc_summary_sentence): the C++ that imgcom prints them with.
function searchText(call) {
  call();
  return lumacoil.text('text');
}

async function convertPicture(file, bytes, options) {
  const { frame, place, background } = await frameOf(bytes, options);
  say(`${file.name}: making the program`);
  const searchStarted = performance.now();
  const result = await search(frame, { ...options, background }, place);
  const seconds = (performance.now() - searchStarted) / 1000;
  const names = programNamesFor(file.name);
  const name = names.program;
  if (options.explain) {
    $('explain-table').textContent = `${file.name}:\n` + searchText(() => lumacoil.calls.explainTable());
    $('explain-details').hidden = false;
    $('explain-details').open = true;
  }
  if (!result.program) throw new Error(`cannot fit: ${searchText(() => lumacoil.calls.cannotFit())}`);
  const program = result.program;
  $('report').textContent = searchText(() => lumacoil.calls.reportLine(file.name, name));
  // imgcom's warning when the program keeps little of its picture, in its words; else the time.
  if (lumacoil.calls.poorResult() === 1) say(`${file.name}: warning: ${lumacoil.text('text')}`, false, hintFor('warning'));
  else say(`${file.name}: converted in ${seconds.toFixed(1)} s`);
  $('summary').textContent = searchText(() => lumacoil.calls.summarySentence(name));
  showDownloads(program, names, result.raw, result.bmp);
  return { bytes: program, name };
}

// PIXCOM or DIBCOM on the file, as the command line runs it: its console text, and the
// program it wrote, if any.
function runDosTool(file, bytes, tool, options) {
  const exitCode = lumacoil.calls.runTool(tool, bytes, options.disableCompression ? 1 : 0);
  const toolName = tool === 0 ? 'PIXCOM' : 'DIBCOM';
  // The run as the DOS prompt shows it, from the module: the command, the console, the exit code.
  $('report').textContent = outputText('text');
  const program = output('program');
  if (exitCode !== 0 || program.length === 0) throw new Error(`${toolName} ended with exit code ${exitCode}`);
  say(`${file.name}: converted by ${toolName}`);
  const names = programNamesFor(file.name);
  const name = names.program;
  $('summary').textContent = `${name}: ${program.length.toLocaleString('en')} bytes, written by ${toolName} as on DOS.`;
  showDownloads(program, names, null, null);
  return { bytes: program, name };
}

let lastFile = null;  // the file given last, for "Convert again"

// The module on this thread, loaded with the first file; imgcom's default colour count then
// goes into the form unless it was changed there.
let moduleLoading = null;
function moduleLoaded() {
  moduleLoading ??= loadModule().then((module) => {
    lumacoil = module;
    const colours = $('colours');
    if (colours.value === colours.defaultValue) colours.value = String(lumacoil.calls.defaultColours());
  }, (error) => {
    moduleLoading = null;
    throw new Error(`the page's wasm module did not load: ${error.message}`);
  });
  return moduleLoading;
}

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
    await moduleLoaded();
    const bytes = new Uint8Array(await file.arrayBuffer());
    const options = readOptions();
    let program;
    if (/\.com$/i.test(file.name)) {
      program = { bytes, name: programNamesFor(file.name).program };
    } else {
      const tool = lumacoil.calls.dosToolFor(bytes);
      if (tool >= 0) program = runDosTool(file, bytes, tool, options);
      else program = await convertPicture(file, bytes, options);
    }
    const isDropped = /\.com$/i.test(file.name);
    if (!showHeldPicture(program.bytes, isDropped ? file.name : program.name, isDropped)) {
      document.body.dataset.state = 'failed';
      return;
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

// The wasm module loads when the first file is given, not with the page: the first view is
// the page's own scripts alone.
document.body.dataset.state = 'ready';
say('Ready: choose a picture, or drop one on the box.');
