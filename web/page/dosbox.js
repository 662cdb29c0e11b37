// DOSBox, as the `emulators` package runs it, served from this site: a program run on the
// page's canvas, its state told in the caption (and to the page's tests as it is), a key
// ending the viewer as in DOS.
import { kScreenHeight, kScreenWidth } from './screen.js';

const $ = (id) => document.getElementById(id);

let dosbox = null;        // the running DOSBox, if any
let dosboxStart = 0;      // counts DOSBox's starts and stops: a start that is no longer the last gives up

const dosboxConf = (name) => `[sdl]
autolock=false
[cpu]
core=normal
cycles=max
[render]
aspect=false
frameskip=0
[autoexec]
mount c .
c:
${name}
`;

// DOSBox's state, for the caption in words and for the page's tests as it is.
const dosboxStateWords = {
  starting: '(DOSBox is starting)',
  running: '(the viewer is running)',
  'picture shown': '(the viewer shows the picture)',
  ending: '(ending)',
  ended: '(ended: back at the DOS prompt)',
};
function setDosboxState(state) {
  $('dosbox-state').textContent = dosboxStateWords[state] ?? '';
  document.body.dataset.dosbox = state;
}

export async function stopDosbox() {
  ++dosboxStart;
  const running = dosbox;
  dosbox = null;
  if (running) {
    try {
      await running.exit();
    } catch (error) {
      // It may have ended by itself already.
    }
  }
  setDosboxState('');
}

function drawFrame(canvas, width, height, rgb, rgba) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const image = new ImageData(width, height);
  if (rgba) {
    image.data.set(rgba.subarray(0, width * height * 4));
  } else if (rgb) {
    for (let i = 0, n = width * height; i < n; ++i) {
      image.data[4 * i] = rgb[3 * i];
      image.data[4 * i + 1] = rgb[3 * i + 1];
      image.data[4 * i + 2] = rgb[3 * i + 2];
      image.data[4 * i + 3] = 255;
    }
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
}

// DOSBox draws mode 13h as 320 x 200 pixels, the DOS prompt's text mode as 640 x 400.
const isViewerMode = (width, height) => width === kScreenWidth && height === kScreenHeight;

// The screen stops changing once the viewer has drawn the picture; a fixed wait could catch
// it half drawn. Polled until it holds still, within a bound.
async function waitForSettledScreen(ci, isCurrent) {
  const deadline = performance.now() + 60000;
  let last = null;
  let same = 0;
  while (isCurrent() && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 150));
    if (!isCurrent()) return false;
    const shot = await ci.screenshot();
    const graphics = isViewerMode(shot.width, shot.height);
    const data = shot.data;
    const unchanged = last !== null && last.length === data.length && data.every((v, i) => v === last[i]);
    last = data;
    same = graphics && unchanged ? same + 1 : 0;
    if (same >= 3) return true;
  }
  return false;
}

// DOSBox is loaded when a program first runs: the page's first view needs only its own files.
let emulatorsLoaded = null;

function loadEmulators() {
  emulatorsLoaded ??= new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'emulators/emulators.js';
    script.onload = () => {
      globalThis.emulators.pathPrefix = 'emulators/';
      resolve();
    };
    script.onerror = () => {
      emulatorsLoaded = null;
      reject(new Error('the DOS emulator did not load'));
    };
    document.head.appendChild(script);
  });
  return emulatorsLoaded;
}

export async function runInDosbox(program) {
  await stopDosbox();
  // Loading the emulator and starting it take a while: a file given meanwhile stops DOSBox
  // again, and this start, no longer the last, must not then run the old program.
  const start = ++dosboxStart;
  // The runs, counted for the page's tests: a run's start is told from the one before.
  document.body.dataset.dosboxRuns = String(Number(document.body.dataset.dosboxRuns ?? 0) + 1);
  setDosboxState('starting');
  await loadEmulators();
  if (start !== dosboxStart) return;
  // The configuration goes in as a file where DOSBox looks for it: given as a DosConfig,
  // the package would first zip it with a module it loads by eval, which the page's
  // Content-Security-Policy does not allow.
  const ci = await globalThis.emulators.dosboxWorker([
    { path: '.jsdos/dosbox.conf', contents: new TextEncoder().encode(dosboxConf(program.name)) },
    // A copy: the emulator takes its files' buffers for its worker, and Run again needs the program.
    { path: program.name, contents: program.bytes.slice() },
  ]);
  if (start !== dosboxStart) {
    await ci.exit().catch(() => {});
    return;
  }
  dosbox = ci;
  const isCurrent = () => dosbox === ci;
  const canvas = $('dosbox');
  let width = ci.width();
  let height = ci.height();
  const events = ci.events();
  events.onFrameSize((w, h) => {
    width = w;
    height = h;
  });
  events.onFrame((rgb, rgba) => {
    if (isCurrent()) drawFrame(canvas, width, height, rgb, rgba);
  });
  setDosboxState('running');
  if (await waitForSettledScreen(ci, isCurrent)) setDosboxState('picture shown');
}

// A key ends the viewer, as in DOS: it goes back to the prompt's text mode, and DOSBox is
// stopped there.
async function waitForViewerEnd(ci) {
  const deadline = performance.now() + 30000;
  while (dosbox === ci && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    const shot = await ci.screenshot();
    if (!isViewerMode(shot.width, shot.height)) {
      if (dosbox !== ci) return;
      await stopDosbox();
      setDosboxState('ended');
      return;
    }
  }
}

// The canvas's keys go to DOSBox; the first once the picture is shown ends the viewer.
export function listenForKeys() {
  $('dosbox').addEventListener('keydown', (event) => {
    if (!dosbox || event.repeat) return;
    event.preventDefault();
    dosbox.simulateKeyPress(32);
    if (document.body.dataset.dosbox === 'picture shown') {
      setDosboxState('ending');
      waitForViewerEnd(dosbox);
    }
  });
}

// DOSBox's own screen, as the emulator holds it (for the page's tests), or null.
export async function dosboxScreen() {
  if (!dosbox) return null;
  const shot = await dosbox.screenshot();
  return { width: shot.width, height: shot.height, data: Array.from(shot.data) };
}
