// Serves a built site folder on 127.0.0.1, as any static host would: its files only, with the
// types browsers need (wasm as application/wasm) and the page's Content-Security-Policy.
//   node web/serve.mjs SITE_FOLDER [PORT]     PORT 0 picks a free one
// Prints "serving SITE_FOLDER on http://127.0.0.1:PORT/" once it listens.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const [folder, portText = '8320'] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node web/serve.mjs SITE_FOLDER [PORT]');
  process.exit(2);
}
const root = resolve(folder);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png', '.ico': 'image/x-icon', '.svg': 'image/svg+xml',
};
const policy = "default-src 'self'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; worker-src 'self' blob:; " +
               "connect-src 'self'; img-src 'self' blob: data:; style-src 'self'; object-src 'none'; " +
               "base-uri 'none'; form-action 'none'";

const server = createServer(async (request, response) => {
  try {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) throw new Error('outside the site');
    if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
    const body = await readFile(file);
    response.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': policy,
      'Cache-Control': 'no-cache',
    });
    response.end(request.method === 'HEAD' ? undefined : body);
  } catch {
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found\n');
  }
});
server.listen(Number(portText), '127.0.0.1', () => {
  console.log(`serving ${folder} on http://127.0.0.1:${server.address().port}/`);
});
