// temporary A/B harness (not committed)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { launchBrowser, startServer } from '../tests/browser.mjs';
const [binArg, picture, roundsArg, ...sites] = process.argv.slice(2);
const rounds = Number(roundsArg);
const work = mkdtempSync(join(tmpdir(), 'lc-ab-'));
function treeCpu(root) {
  const kids = new Map(); const cpu = new Map();
  for (const d of readdirSync('/proc')) { if (!/^\d+$/.test(d)) continue;
    try { const st = readFileSync(`/proc/${d}/stat`, 'utf8'); const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
      const pp = Number(f[1]); if (!kids.has(pp)) kids.set(pp, []); kids.get(pp).push(Number(d)); cpu.set(Number(d), (Number(f[11]) + Number(f[12])) / 100); } catch {} }
  let sum = 0; const stack = [root]; while (stack.length) { const p = stack.pop(); sum += cpu.get(p) || 0; stack.push(...(kids.get(p) || [])); }
  return sum;
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const browser = await launchBrowser(join(work, 'profile'));
const servers = [];
const pages = [];
try {
  for (const site of sites) {
    const s = await startServer(resolve(site)); servers.push(s.server);
    const page = await browser.newPage(); page.setDefaultTimeout(300_000);
    await page.goto(s.origin); await page.waitForFunction(() => document.body.dataset.state === 'ready');
    pages.push(page);
  }
  const times = [[], ...sites.map(() => [])]; const cpus = [[], ...sites.map(() => [])]; const bpid = browser.process().pid;
  for (let r = 0; r < rounds; ++r) {
    const b = process.hrtime.bigint();
    const run = spawnSync(join(resolve(binArg), 'imgcom'), [resolve(picture), '-q', '-f', '-o', join(work, 'N.COM')]);
    if (run.status !== 0) throw new Error('imgcom failed');
    times[0].push(Number(process.hrtime.bigint() - b) / 1e9);
    const ru = spawnSync('bash', ['-c', `/usr/bin/time -f '%U %S' ${join(resolve(binArg), 'imgcom')} ${resolve(picture)} -q -f -o ${join(work, 'N.COM')} 2>&1 >/dev/null`]).stdout.toString().trim().split(/\s+/).map(Number);
    cpus[0].push(ru[0] + ru[1]);
    for (const [i, page] of pages.entries()) {
      await page.bringToFront();
      await page.evaluate(() => { document.body.dataset.state = 'given'; });
      const c0 = treeCpu(bpid);
      await (await page.$('#file')).uploadFile(resolve(picture));
      await page.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state));
      if ((await page.evaluate(() => document.body.dataset.state)) !== 'converted') throw new Error('failed ' + sites[i] + (await page.$eval('#message', (e) => e.textContent).catch(() => '')));
      times[i + 1].push(Number(await page.evaluate(() => document.body.dataset.convertSeconds)));
      cpus[i + 1].push(treeCpu(bpid) - c0);
    }
  }
  const n = median(times[0]);
  console.log(`${basename(picture)} ${rounds} rounds: native ${n.toFixed(3)} cpu ${median(cpus[0]).toFixed(2)}`);
  for (const [i, s] of sites.entries()) {
    const m = median(times[i + 1]);
    const ratios = times[i + 1].map((t, k) => t / times[0][k]);
    console.log(`  ${s}: ${m.toFixed(3)} s  ${(m / n).toFixed(2)}x  (median per-round ratio ${median(ratios).toFixed(2)}) cpu ${median(cpus[i + 1]).toFixed(2)}`);
    for (const p of pages) {}
  }
  for (const [i, page] of pages.entries()) console.log('  report', i, await page.$eval('#report', (e) => e.textContent));
} finally {
  await browser.close().catch(() => {});
  for (const s of servers) s.kill();
  rmSync(work, { recursive: true, force: true });
}
