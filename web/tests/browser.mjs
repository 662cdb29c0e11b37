// What the page's browser test and benchmark share: the site's server and chromium.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

export const root = resolve(new URL('../..', import.meta.url).pathname);

// chromium on PATH, or the one LUMACOIL_CHROMIUM names.
export function findChromium() {
  if (process.env.LUMACOIL_CHROMIUM) return process.env.LUMACOIL_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (folder && existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error('no chromium on PATH (set LUMACOIL_CHROMIUM to its path)');
}

// Starts web/serve.mjs on a free port: resolves with { origin, server } once it listens.
export function startServer(site) {
  return new Promise((resolvePromise, reject) => {
    const server = spawn(process.execPath, [join(root, 'web/serve.mjs'), site, '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    server.stdout.on('data', (data) => {
      text += data;
      const found = text.match(/on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) resolvePromise({ origin: found[1], server });
    });
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

// Headless chromium on a fresh profile folder, with nothing that reaches the network by itself.
export function launchBrowser(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findChromium(), headless: false, args, protocolTimeout: 120_000 });
}
