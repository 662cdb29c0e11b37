// The page in a real browser, as a user uses it: Debian's chromium, driven by puppeteer-core,
// on the page served by web/serve.mjs.
//   - a text file, a truncated PNG and a PNG whose header announces too many pixels each give
//     their message, and the page keeps working;
//   - a photo converts: DOSBox's own screen (read from the emulator) equals what comshot shows
//     for the downloaded program, pixel for pixel; the download is the program the report
//     names; its raw image and BMP are named after it, and native pixcom and dibcom make that
//     program from them; a key ends the viewer;
//   - a 320 x 200 8-bit BMP goes through DIBCOM: the download, named after the picture, is
//     native dibcom's file;
//   - with "explain" and a dither asked, the table shown and the report line are what native
//     `imgcom --explain --dither 0.5` prints for the same picture;
//   - served from a folder of another site (a subpath), the page still converts and runs;
//   - no request leaves the page's site (its origin, and its folder when served from one);
//   - axe-core finds nothing before and after a conversion, nothing is wider than a phone's
//     screen, and a whole conversion runs by keyboard alone (page_usability.mjs).
//
//   node web/tests/page_test.mjs SITE_FOLDER NATIVE_BIN_FOLDER [--browser firefox] [--screenshots DIR]
// The browser is chromium on PATH, or LUMACOIL_CHROMIUM (browser.mjs); with --browser firefox,
// Firefox ESR. --screenshots DIR copies the screenshots taken at a desktop's and a phone's size
// into DIR once the tests have passed (the README's are made so). Everything is written in a temporary
// folder of its own under $TMPDIR, removed at the end; every wait has a bound, and a watchdog
// ends a run that hangs.
import { spawnSync } from 'node:child_process';
import { copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchBrowser, launchFirefox, root, startServer } from './browser.mjs';
import { Checks } from './checks.mjs';
import { pngOf, testPicture } from './fixtures.mjs';
import { accessibilityViolations, desktopScreenshot, dosToolsOffered, keyboardConversion } from './page_usability.mjs';

const usage = 'usage: node web/tests/page_test.mjs SITE_FOLDER NATIVE_BIN_FOLDER [--browser firefox] [--screenshots DIR]';
const args = process.argv.slice(2);
const flag = (name) => {
  const at = args.indexOf(name);
  if (at < 0) return null;
  const [, value] = args.splice(at, 2);
  if (!value) { console.error(usage); process.exit(2); }
  return value;
};
const browserName = flag('--browser') ?? 'chromium';
const screenshotsWanted = flag('--screenshots');
const [site, nativeBin] = args.map((p) => resolve(p));
if (!site || !nativeBin || args.length !== 2 || !['chromium', 'firefox'].includes(browserName)) {
  console.error(usage);
  process.exit(2);
}
const isFirefox = browserName === 'firefox';
const work = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'lumacoil-page-'));
let server = null;
let browser = null;

async function cleanUp() {
  if (browser) await browser.close().catch(() => {});
  if (server) server.kill();
  rmSync(work, { recursive: true, force: true });
}

const watchdog = setTimeout(async () => {
  console.error('page_test: timed out');
  await cleanUp();
  process.exit(1);
}, 420_000);

const checks = new Checks();
const check = checks.check.bind(checks);

// The screen comshot shows for a program: 768 DAC values and 64,000 indices, as RGB.
function comshotScreen(program) {
  const folder = mkdtempSync(join(work, 'comshot-'));
  writeFileSync(join(folder, 'SHOWN.COM'), program);
  const run = spawnSync(join(nativeBin, 'comshot'), ['SHOWN.COM', '-o', 'SHOWN.PNG', '--raw', 'SHOWN.RAW'],
                        { cwd: folder, timeout: 60_000 });
  if (run.status !== 0) throw new Error(`comshot failed: ${run.stderr}`);
  const raw = readFileSync(join(folder, 'SHOWN.RAW'));
  rmSync(folder, { recursive: true, force: true });
  const widen = (v) => ((v & 0x3f) << 2) | ((v & 0x3f) >> 4);
  const rgb = new Uint8Array(64000 * 3);
  for (let i = 0; i < 64000; ++i) {
    for (let c = 0; c < 3; ++c) rgb[3 * i + c] = widen(raw[3 * raw[768 + i] + c]);
  }
  return rgb;
}

// Pixels of DOSBox's screenshot (RGBA, 320 x 200 or a whole multiple) that differ from `rgb`.
function differingPixels(shot, rgb) {
  const scaleX = shot.width / 320;
  const scaleY = shot.height / 200;
  if (!Number.isInteger(scaleX) || !Number.isInteger(scaleY)) return 64000;
  let differing = 0;
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const at = 4 * (y * scaleY * shot.width + x * scaleX);
      const i = 3 * (y * 320 + x);
      if (shot.data[at] !== rgb[i] || shot.data[at + 1] !== rgb[i + 1] || shot.data[at + 2] !== rgb[i + 2]) ++differing;
    }
  }
  return differing;
}

// Firefox has no event for a download's end that puppeteer hears: the file is awaited in the
// folder, whole once Firefox's partial file is gone. A download of an earlier run's name would be
// renamed, so that file is removed first.
async function firefoxDownload(page, selector, start, folder) {
  const name = await page.$eval(selector, (link) => link.getAttribute('download'));
  const path = join(folder, name);
  rmSync(path, { force: true });
  await start();
  const deadline = Date.now() + 30_000;
  while (!(existsSync(path) && !existsSync(`${path}.part`))) {
    if (Date.now() > deadline) throw new Error(`the download of ${name} did not end`);
    await new Promise((done) => setTimeout(done, 100));
  }
  return { name, bytes: readFileSync(path) };
}

// The page as a person meets it (page_usability.mjs): the keyboard's whole conversion at a
// phone's size, then a desktop's screenshot. The screenshots stay in the test's folder unless
// --screenshots names where to copy them.
async function usability(page, origin, downloadFrom) {
  const download = (selector, start) => downloadFrom(selector, start, page);
  const shots = join(work, 'screenshots');
  mkdirSync(shots, { recursive: true });
  const photo = join(root, 'samples/astronaut.jpg');
  await keyboardConversion(page, origin, photo, download, check, shots);
  await desktopScreenshot(page, origin, photo, shots, check);
  const violations = await accessibilityViolations(page);
  check('axe-core finds nothing on a desktop\'s page with a picture shown', violations.length === 0, violations.join('; '));
  // On a tab of its own: its site is served from another origin than the watched tabs'.
  const toolsPage = await page.browser().newPage();
  await dosToolsOffered(toolsPage, site, work, startServer, check);
  await toolsPage.close();
  if (screenshotsWanted && checks.failures === 0) {
    for (const name of ['page-desktop.png', 'page-phone.png']) copyFileSync(join(shots, name), join(resolve(screenshotsWanted), name));
  }
}

try {
  const started = await startServer(site);
  server = started.server;
  const origin = started.origin;
  const profile = join(work, 'profile');
  const downloads = join(work, 'downloads');
  mkdirSync(downloads);
  browser = isFirefox ? await launchFirefox(profile, downloads) : await launchBrowser(profile);
  const outside = [];
  // A tab whose every request is noted if it leaves the site: the folder `prefix` names on the
  // page's origin.
  const watchedPage = async (prefix = origin) => {
    const opened = await browser.newPage();
    opened.setDefaultTimeout(90_000);
    const blobs = `blob:${new URL(prefix).origin}/`;
    opened.on('request', (request) => {
      const url = request.url();
      const inside = url.startsWith(prefix) || url.startsWith(blobs) || url.startsWith('data:');
      if (!inside) outside.push(url);
    });
    return opened;
  };
  const page = await watchedPage();
  const session = isFirefox ? null : await browser.target().createCDPSession();
  if (session) await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  // Downloads end with an event; the file is read once it has. `start` begins the download (a
  // click, unless told).
  const download = async (selector, start = () => page.click(selector), on = page) => {
    if (isFirefox) return firefoxDownload(on, selector, start, downloads);
    const done = new Promise((resolveDone, reject) => {
      const timer = setTimeout(() => reject(new Error('the download did not end')), 30_000);
      const onProgress = (event) => {
        if (event.state === 'completed' || event.state === 'canceled') {
          clearTimeout(timer);
          session.off('Browser.downloadProgress', onProgress);
          event.state === 'completed' ? resolveDone() : reject(new Error('the download was cancelled'));
        }
      };
      session.on('Browser.downloadProgress', onProgress);
    });
    const name = await on.$eval(selector, (link) => link.getAttribute('download'));
    await start();
    await done;
    return { name, bytes: readFileSync(join(downloads, name)) };
  };
  const text = (selector) => page.$eval(selector, (element) => element.textContent);
  const give = async (path) => {
    await page.evaluate(() => { document.body.dataset.state = 'given'; });
    await (await page.$('#file')).uploadFile(path);
    await page.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state));
    return page.evaluate(() => document.body.dataset.state);
  };

  // As a user drops a file on the page: the browser's own drag events, carrying the file.
  const dropped = async (name, bytes) => {
    await page.evaluate(() => { document.body.dataset.state = 'given'; });
    await page.evaluate((fileName, data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], fileName));
      const target = document.getElementById('drop');
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    }, name, Array.from(bytes));
    await page.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state));
    return page.evaluate(() => document.body.dataset.state);
  };

  await page.goto(origin);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await page.setViewport({ width: 1024, height: 768 });

  // --- Bad inputs: a message each, and the page goes on -----------------------------------
  const good = pngOf(320, 200, testPicture(320, 200));
  const bad = [
    ['notes.txt', Buffer.from('Not a picture at all, just some text.\n'), 'notes.txt: not a picture: no known format'],
    ['cut.png', good.subarray(0, 2000), 'cut.png: truncated or damaged: the file ends early'],
    ['huge.png', pngOf(320, 200, testPicture(320, 200), { width: 20000, height: 20000 }),
     'huge.png: too many pixels: 20000 x 20000 is more than 100000000'],
  ];
  for (const [name, bytes, message] of bad) {
    writeFileSync(join(work, name), bytes);
    const state = await give(join(work, name));
    const shown = await text('#message');
    check(`${name} is refused with its message`, state === 'failed' && shown === message, `${state}: ${shown}`);
  }

  // --- A photo ------------------------------------------------------------------------------
  const state = await give(join(root, 'samples/astronaut.jpg'));
  const report = await text('#report');
  check('a photo after the bad inputs converts', state === 'converted', await text('#message'));
  const named = report.match(/^astronaut\.jpg -> (\S+): .*, (\d+) bytes, SSIM/);
  check('the report line is imgcom\'s', named !== null, report);
  const program = await download('#download-com');
  check('the download is the program the report names',
        named !== null && program.name === named[1] && program.bytes.length === Number(named[2]) &&
        /^[A-Z0-9_-]{1,8}\.COM$/.test(program.name), `${program.name}, ${program.bytes.length} bytes; ${report}`);
  const stem = program.name.replace(/\.COM$/, '');
  const raw = await download('#download-raw');
  const bmp = await download('#download-bmp');
  check('the raw image and the BMP are named after the program',
        raw.name === `${stem}.RAW` && bmp.name === `${stem}.BMP`, `${raw.name}, ${bmp.name}`);
  for (const [tool, file] of [['pixcom', raw], ['dibcom', bmp]]) {
    const folder = mkdtempSync(join(work, `${tool}-`));
    writeFileSync(join(folder, file.name), file.bytes);
    spawnSync(join(nativeBin, tool), [file.name], { cwd: folder, timeout: 30_000 });
    const made = join(folder, program.name);
    check(`native ${tool} makes the downloaded program from ${file.name}`,
          existsSync(made) && readFileSync(made).equals(program.bytes), `${tool} ${file.name} in ${folder}`);
  }
  await page.waitForFunction(() => document.body.dataset.dosbox === 'picture shown');
  const shot = await page.evaluate(() => window.lumacoilPage.dosboxScreen());
  const differing = differingPixels(shot, comshotScreen(program.bytes));
  check('DOSBox shows what comshot shows for the download', differing === 0,
        `${differing} of 64000 pixels differ (screen ${shot.width} x ${shot.height})`);
  await page.focus('#dosbox');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.body.dataset.dosbox === 'ended');
  check('a key ends the viewer', true);

  // --- A BMP for DIBCOM -----------------------------------------------------------------------
  const bmpState = await give(join(root, 'samples/poster.bmp'));
  check('a 320 x 200 8-bit BMP goes through DIBCOM',
        bmpState === 'converted' && (await text('#report')).includes('Embedded viewer has been successfully integrated.'),
        await text('#message'));
  const dibcomFolder = mkdtempSync(join(work, 'dibcom-'));
  writeFileSync(join(dibcomFolder, 'PICTURE.BMP'), readFileSync(join(root, 'samples/poster.bmp')));
  spawnSync(join(nativeBin, 'dibcom'), ['PICTURE.BMP'], { cwd: dibcomFolder, timeout: 30_000 });
  rmSync(join(downloads, 'POSTER.COM'), { force: true });
  const converted = await download('#download-com');
  check('its download is named after the picture', converted.name === 'POSTER.COM', converted.name);
  check('its download is native dibcom\'s file', converted.bytes.equals(readFileSync(join(dibcomFolder, 'PICTURE.COM'))));

  // --- Dropped: a bad file, then a picture ------------------------------------------------
  const droppedBad = await dropped('notes.txt', Buffer.from('Not a picture at all.\n'));
  check('a dropped bad file is refused with its message',
        droppedBad === 'failed' && (await text('#message')) === 'notes.txt: not a picture: no known format', await text('#message'));
  const screensShown = await page.$eval('#screens', (screens) => getComputedStyle(screens).display);
  check('and the picture before it is no longer shown', screensShown === 'none', `#screens: display ${screensShown}`);
  const droppedGood = await dropped('frame.png', good);
  check('a dropped picture after it converts',
        droppedGood === 'converted' && (await text('#report')).startsWith('frame.png -> FRAME.COM: '),
        `${droppedGood}: ${await text('#message')} ${await text('#report')}`);

  // --- The explain table: native imgcom's own ------------------------------------------------
  const explainFolder = mkdtempSync(join(work, 'explain-'));
  writeFileSync(join(explainFolder, 'frame.png'), good);
  const native = spawnSync(join(nativeBin, 'imgcom'), ['frame.png', '--explain', '--dither', '0.5'],
                           { cwd: explainFolder, timeout: 120_000 });
  await page.$eval('#explain', (box) => { box.checked = true; });
  await page.$eval('#dither', (field) => { field.value = '0.5'; });
  const explainState = await give(join(explainFolder, 'frame.png'));
  const shownWords = `${await text('#explain-table')}${await text('#report')}\n`;
  check('the explain table and report shown are native imgcom --explain\'s',
        native.status === 0 && explainState === 'converted' && shownWords === String(native.stdout),
        `native (exit ${native.status}):\n${native.stdout}page (${explainState}):\n${shownWords}`);
  await page.$eval('#explain', (box) => { box.checked = false; });
  await page.$eval('#dither', (field) => { field.value = '0'; });

  // --- From a subpath: the site in a folder of another site, as many static hosts serve it ---
  const host = join(work, 'host');
  cpSync(site, join(host, 'tools/lumacoil'), { recursive: true });
  const hosted = await startServer(host);
  try {
    const subpathSite = `${hosted.origin}tools/lumacoil/`;
    const subpathPage = await watchedPage(subpathSite);
    await subpathPage.goto(subpathSite);
    await subpathPage.waitForFunction(() => document.body.dataset.state === 'ready');
    await subpathPage.evaluate(() => { document.body.dataset.state = 'given'; });
    await (await subpathPage.$('#file')).uploadFile(join(explainFolder, 'frame.png'));
    await subpathPage.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state));
    const subpathState = await subpathPage.evaluate(() => document.body.dataset.state);
    check('served from a subpath, the page converts a picture', subpathState === 'converted',
          await subpathPage.$eval('#message', (element) => element.textContent));
    if (subpathState === 'converted') {
      await subpathPage.waitForFunction(() => document.body.dataset.dosbox === 'picture shown');
      check('and DOSBox runs it there', true);
    }
    await subpathPage.close();
  } finally {
    hosted.server.kill();
  }

  await usability(await watchedPage(), origin, download);
  check('no request left the page\'s site', outside.length === 0, outside.join(', '));
} catch (error) {
  check('the tests ran to their end', false, error?.stack ?? String(error));
} finally {
  clearTimeout(watchdog);
  await cleanUp();
}
process.exit(checks.summary('page_test'));
