// The page's conversion of a picture against native imgcom's, side by side in one run, and
// the site's size: all of it, its first view (what loads before a picture is chosen) and what the
// picture's conversion loads after it.
//   node web/bench/page_bench.mjs SITE_FOLDER NATIVE_BIN_FOLDER [PICTURE] [ROUNDS] [OTHER_SITE]
// OTHER_SITE: another build of the site (another commit's build-web/site, copied aside),
// converting the same picture in a tab of its own in the same rounds, to compare the two.
// Each round converts the picture once natively (imgcom, all its threads) and once in the
// page (from the file given to the program shown, in chromium), in turn, so that both meet
// the same load; the medians and their ratio are printed, and beside them the processor time
// each took (imgcom's, and that of all of chromium's processes while the page converted), which
// moves less with the machine's load than the wall time does and shows work the page does
// twice. Temporary files go to a folder of its own under $TMPDIR, removed at the end.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { launchBrowser, root, startServer } from '../tests/browser.mjs';

const [siteArg, binArg, pictureArg = join(root, 'samples/astronaut.jpg'), roundsArg = '7', otherArg] = process.argv.slice(2);
if (!siteArg || !binArg) {
  console.error('usage: node web/bench/page_bench.mjs SITE_FOLDER NATIVE_BIN_FOLDER [PICTURE] [ROUNDS] [OTHER_SITE]');
  process.exit(2);
}
const site = resolve(siteArg);
const picture = resolve(pictureArg);
const rounds = Number(roundsArg);
const work = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'lumacoil-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The processor time (user and system, in seconds) of a process and all its descendants, as
// Linux's /proc counts it: chromium's page, its workers and its GPU and other helpers. A process
// that ends between the two readings drops out, which a conversion's processes do not.
const ticksPerSecond = 100;  // USER_HZ, which /proc/PID/stat counts in on Linux
function treeSeconds(rootPid) {
  const children = new Map();
  const seconds = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // ended meanwhile
    }
    // After the name in parentheses: state, parent, ..., utime (14th field), stime (15th).
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    seconds.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
  }
  let total = 0;
  for (const waiting = [rootPid]; waiting.length > 0;) {
    const pid = waiting.pop();
    total += seconds.get(pid) || 0;
    waiting.push(...(children.get(pid) || []));
  }
  return total;
}

// imgcom's run: its wall time and its processor time (its children's, as the kernel counts
// them for the shell that waited for it).
function nativeRun(args) {
  const begin = process.hrtime.bigint();
  const run = spawnSync('/bin/sh', ['-c', '"$@"; status=$?; times; exit $status', 'imgcom', ...args]);
  const wall = Number(process.hrtime.bigint() - begin) / 1e9;
  if (run.status !== 0) throw new Error(`imgcom failed: ${run.stderr}`);
  // `times` prints the shell's own times, then its children's: "0m0.001s 0m0.000s\n0m3.210s 0m0.120s".
  const children = run.stdout.toString().trim().split('\n').pop().split(' ');
  const cpu = children.reduce((sum, time) => {
    const [, minutes, secs] = time.match(/(\d+)m([\d.]+)s/);
    return sum + 60 * Number(minutes) + Number(secs);
  }, 0);
  return { wall, cpu };
}

function filesOf(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesOf(join(folder, entry.name)) : [join(folder, entry.name)]);
}

// A page open on a site of its own, ready for pictures: the site's folder, its tab, and the
// site's files it fetched (by their sizes on disk, in the order asked), those of its first
// view apart.
async function openSite(browser, folder, servers) {
  const started = await startServer(folder);
  servers.push(started.server);
  const tab = await browser.newPage();
  tab.setDefaultTimeout(300_000);
  const fetched = [];
  tab.on('request', (request) => {
    const path = decodeURIComponent(new URL(request.url()).pathname).replace(/^\/+/, '') || 'index.html';
    const file = join(folder, path);
    if (!fetched.includes(file) && statSync(file, { throwIfNoEntry: false })?.isFile()) fetched.push(file);
  });
  await tab.goto(started.origin);
  await tab.waitForFunction(() => document.body.dataset.state === 'ready');
  // Everything asked for before a picture is chosen, once the page is idle.
  await new Promise((done) => { setTimeout(done, 2000); });
  return { folder, tab, seconds: [], cpu: [], fetched, firstView: [...fetched] };
}

// The picture given to the page once: its own time (data-convert-seconds) and the processor
// time of chromium's processes meanwhile.
async function convertIn(opened, browserPid) {
  const { tab } = opened;
  await tab.bringToFront();
  await tab.evaluate(() => { document.body.dataset.state = 'given'; });
  const cpuBefore = treeSeconds(browserPid);
  await (await tab.$('#file')).uploadFile(picture);
  await tab.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state), { polling: 'mutation' });
  opened.cpu.push(treeSeconds(browserPid) - cpuBefore);
  if ((await tab.evaluate(() => document.body.dataset.state)) !== 'converted') throw new Error(`the page of ${opened.folder} failed`);
  opened.seconds.push(Number(await tab.evaluate(() => document.body.dataset.convertSeconds)));
  // The page then runs the program in DOSBox, which would go on using a core while imgcom and
  // the other page convert: it is stopped (the page's own dosbox.js, the module it runs; a
  // build from before the page's ES modules has none, and its DOSBox goes on).
  await tab.evaluate(async () => {
    const dosbox = await import('./dosbox.js').catch(() => null);
    if (dosbox) await dosbox.stopDosbox();
  });
}

let browser = null;
const servers = [];
try {
  browser = await launchBrowser(join(work, 'profile'));
  // The site measured, and the one it is compared with, if given (another build of the page,
  // converting in its own tab in the same rounds).
  const pages = [await openSite(browser, site, servers)];
  if (otherArg) pages.push(await openSite(browser, resolve(otherArg), servers));
  const native = [];
  const nativeCpu = [];
  const browserPid = browser.process().pid;
  let forThePicture = [];  // what the picture's first conversion loaded
  for (let round = 0; round < rounds; ++round) {
    const run = nativeRun([join(resolve(binArg), 'imgcom'), picture, '-q', '-f', '-o', join(work, 'NATIVE.COM')]);
    native.push(run.wall);
    nativeCpu.push(run.cpu);
    for (const opened of pages) await convertIn(opened, browserPid);
    if (round === 0) forThePicture = pages[0].fetched.filter((file) => !pages[0].firstView.includes(file));
  }
  const report = await pages[0].tab.$eval('#report', (element) => element.textContent);
  const nativeSeconds = median(native);
  const cpu = (values) => `(processor ${median(values).toFixed(2)} s)`;
  console.log(`${basename(picture)}, median of ${rounds} rounds, taken in turn:`);
  console.log(`  native imgcom  ${nativeSeconds.toFixed(2)} s   ${cpu(nativeCpu)}`);
  for (const [i, opened] of pages.entries()) {
    const seconds = median(opened.seconds);
    console.log(`  ${(i === 0 ? 'the page' : 'other page').padEnd(15)}${seconds.toFixed(2)} s   ` +
                `${(seconds / nativeSeconds).toFixed(2)} x native   ${cpu(opened.cpu)}`);
  }
  if (otherArg) console.log(`  (other page: ${otherArg})`);
  console.log(`  page's report: ${report}`);

  const own = filesOf(site).filter((file) => !file.startsWith(join(site, 'emulators') + '/'));
  const bytes = own.reduce((sum, file) => sum + statSync(file).size, 0);
  const gzipped = own.reduce((sum, file) => sum + gzipSync(readFileSync(file)).length, 0);
  const emulator = filesOf(join(site, 'emulators')).reduce((sum, file) => sum + statSync(file).size, 0);
  console.log(`site without the emulator: ${own.length} files, ${(bytes / 1024).toFixed(0)} KB ` +
              `(${(gzipped / 1024).toFixed(0)} KB gzipped); the emulator: ${(emulator / 1024).toFixed(0)} KB`);
  const kilobytes = (files) => (files.reduce((sum, file) => sum + statSync(file).size, 0) / 1024).toFixed(0);
  const decoders = own.filter((file) => basename(file).startsWith('decode-'));
  console.log(`  of which the decoders' modules: ${decoders.length} files, ${kilobytes(decoders)} KB; ` +
              `the rest: ${kilobytes(own.filter((file) => !decoders.includes(file)))} KB`);
  const { firstView } = pages[0];
  console.log(`first view (before a picture is chosen): ${firstView.length} files, ${kilobytes(firstView)} KB`);
  const forEmulator = forThePicture.filter((file) => file.startsWith(join(site, 'emulators') + '/'));
  const forConversion = forThePicture.filter((file) => !forEmulator.includes(file));
  console.log(`then for ${basename(picture)}: ${kilobytes(forConversion)} KB (` +
              `${forConversion.map((file) => basename(file)).join(', ')}), and the emulator's ${kilobytes(forEmulator)} KB`);
} finally {
  if (browser) await browser.close().catch(() => {});
  for (const server of servers) server.kill();
  rmSync(work, { recursive: true, force: true });
}
