// What the page's browser test and benchmark share: the site's server, chromium, and Debian's
// Firefox ESR (which puppeteer-core drives through WebDriver BiDi).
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

// Firefox ESR (/usr/bin/firefox-esr, or the one LUMACOIL_FIREFOX names), headless on a fresh
// profile folder: downloads go to `downloads` without a question, and nothing reaches the
// network by itself.
export function launchFirefox(profile, downloads) {
  const executablePath = process.env.LUMACOIL_FIREFOX || '/usr/bin/firefox-esr';
  if (!existsSync(executablePath)) throw new Error(`no Firefox at ${executablePath} (set LUMACOIL_FIREFOX to its path)`);
  return puppeteer.launch({
    browser: 'firefox', executablePath, headless: true, userDataDir: profile, protocolTimeout: 120_000,
    extraPrefsFirefox: {
      'browser.download.folderList': 2, 'browser.download.dir': downloads, 'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false, 'browser.download.start_downloads_in_tmp_dir': false,
      'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream,image/bmp',
      'app.update.enabled': false, 'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false, 'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
    },
  });
}
