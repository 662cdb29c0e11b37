// The page's conversion of a picture against native imgcom's, side by side in one run, and
// the site's size: all of it, its first view (what loads before a picture is chosen) and what the
// picture's conversion loads after it.
//   node web/bench/page_bench.mjs SITE_FOLDER NATIVE_BIN_FOLDER [PICTURE] [ROUNDS]
// Each round converts the picture once natively (imgcom, all its threads) and once in the
// page (from the file given to the program shown, in chromium), in turn, so that both meet
// the same load; the medians and their ratio are printed. Temporary files go to a folder of
// its own under $TMPDIR, removed at the end.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { launchBrowser, root, startServer } from '../tests/browser.mjs';

const [siteArg, binArg, pictureArg = join(root, 'samples/astronaut.jpg'), roundsArg = '7'] = process.argv.slice(2);
if (!siteArg || !binArg) {
  console.error('usage: node web/bench/page_bench.mjs SITE_FOLDER NATIVE_BIN_FOLDER [PICTURE] [ROUNDS]');
  process.exit(2);
}
const site = resolve(siteArg);
const picture = resolve(pictureArg);
const rounds = Number(roundsArg);
const work = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'lumacoil-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function filesOf(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesOf(join(folder, entry.name)) : [join(folder, entry.name)]);
}

let browser = null;
let server = null;
try {
  const started = await startServer(site);
  server = started.server;
  browser = await launchBrowser(join(work, 'profile'));
  const page = await browser.newPage();
  page.setDefaultTimeout(300_000);
  // What the page fetches of the site, by the files' sizes on disk, in the order asked.
  const fetched = [];
  page.on('request', (request) => {
    const path = decodeURIComponent(new URL(request.url()).pathname).replace(/^\/+/, '') || 'index.html';
    const file = join(site, path);
    if (!fetched.includes(file) && statSync(file, { throwIfNoEntry: false })?.isFile()) fetched.push(file);
  });
  const kilobytes = (files) => (files.reduce((sum, file) => sum + statSync(file).size, 0) / 1024).toFixed(0);
  await page.goto(started.origin);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  // Everything asked for before a picture is chosen, once the page is idle.
  await new Promise((resolve) => { setTimeout(resolve, 2000); });
  const firstView = [...fetched];
  const native = [];
  const inPage = [];
  let forThePicture = [];  // what its first conversion loaded
  for (let round = 0; round < rounds; ++round) {
    const begin = process.hrtime.bigint();
    const run = spawnSync(join(resolve(binArg), 'imgcom'), [picture, '-q', '-f', '-o', join(work, 'NATIVE.COM')]);
    if (run.status !== 0) throw new Error(`imgcom failed: ${run.stderr}`);
    native.push(Number(process.hrtime.bigint() - begin) / 1e9);
    await page.evaluate(() => { document.body.dataset.state = 'given'; });
    await (await page.$('#file')).uploadFile(picture);
    await page.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state));
    if ((await page.evaluate(() => document.body.dataset.state)) !== 'converted') throw new Error('the page failed');
    inPage.push(Number(await page.evaluate(() => document.body.dataset.convertSeconds)));
    if (round === 0) forThePicture = fetched.filter((file) => !firstView.includes(file));
  }
  const report = await page.$eval('#report', (element) => element.textContent);
  const nativeSeconds = median(native);
  const pageSeconds = median(inPage);
  console.log(`${basename(picture)}, median of ${rounds} rounds, taken in turn:`);
  console.log(`  native imgcom  ${nativeSeconds.toFixed(2)} s`);
  console.log(`  the page       ${pageSeconds.toFixed(2)} s   ${(pageSeconds / nativeSeconds).toFixed(2)} x native`);
  console.log(`  page's report: ${report}`);

  const own = filesOf(site).filter((file) => !file.startsWith(join(site, 'emulators') + '/'));
  const bytes = own.reduce((sum, file) => sum + statSync(file).size, 0);
  const gzipped = own.reduce((sum, file) => sum + gzipSync(readFileSync(file)).length, 0);
  const emulator = filesOf(join(site, 'emulators')).reduce((sum, file) => sum + statSync(file).size, 0);
  console.log(`site without the emulator: ${own.length} files, ${(bytes / 1024).toFixed(0)} KB ` +
              `(${(gzipped / 1024).toFixed(0)} KB gzipped); the emulator: ${(emulator / 1024).toFixed(0)} KB`);
  const decoders = own.filter((file) => basename(file).startsWith('decode-'));
  console.log(`  of which the decoders' modules: ${decoders.length} files, ${kilobytes(decoders)} KB; ` +
              `the rest: ${kilobytes(own.filter((file) => !decoders.includes(file)))} KB`);
  console.log(`first view (before a picture is chosen): ${firstView.length} files, ${kilobytes(firstView)} KB`);
  const forEmulator = forThePicture.filter((file) => file.startsWith(join(site, 'emulators') + '/'));
  const forConversion = forThePicture.filter((file) => !forEmulator.includes(file));
  console.log(`then for ${basename(picture)}: ${kilobytes(forConversion)} KB (` +
              `${forConversion.map((file) => basename(file)).join(', ')}), and the emulator's ${kilobytes(forEmulator)} KB`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) server.kill();
  rmSync(work, { recursive: true, force: true });
}
