// A small static file server for the built site, on the loopback interface only.
//   node serve.mjs DIR [PORT]   (PORT 0 or absent: a free port) — prints the URL it serves.
// Also imported by the browser tests and the benchmark.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.gzip': 'application/octet-stream',  // Packed by the build and unpacked by the page: sent as it lies.
  '.gz': 'application/gzip',
};

// `base` is the path the site appears under ('/' or e.g. '/shop/'); anything outside it is not found, so
// a page that asks for an absolute path is caught.
// `host` plays other hosts: `headers` added to every response (a Content-Security-Policy, CORS),
// `unpacking` sends our .gzip files with Content-Encoding: gzip (the browser then unpacks them), and
// `isolated: false` leaves out the cross-origin isolation (a portal's host would not send it).
// `sent()` is the body bytes sent so far: the server compresses nothing, so this is what such a host sends.
export function serve(folder, port = 0, base = '/', host = {}) {
  const { address = '127.0.0.1', headers: extra = {}, unpacking = false, isolated = true } = host;
  const root = resolve(folder);
  let sent = 0;
  const server = createServer(async (request, response) => {
    try {
      let path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
      if (!path.startsWith(base)) throw new Error('outside the site');
      path = '/' + path.slice(base.length);
      if (path.endsWith('/')) path += 'index.html';
      const file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error('outside the site');
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      const headers = { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-cache' };
      // Cross-origin isolated, so the page's clock reads to a few microseconds (frame-cost figures) rather
      // than the coarse steps an ordinary page gets; the site needs nothing from another origin. Browsers
      // take isolation only from a trustworthy origin: asked for under another name (plain HTTP), none.
      if (isolated && /^(127\.0\.0\.1|localhost)(:\d+)?$/.test(request.headers.host || '')) {
        headers['Cross-Origin-Opener-Policy'] = 'same-origin';
        headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      Object.assign(headers, extra);
      if (unpacking && extname(file) === '.gzip') headers['Content-Encoding'] = 'gzip';
      response.writeHead(200, headers);
      sent += body.length;
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, address, () => done({ server, url: `http://${address}:${server.address().port}${base}`, sent: () => sent }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port] = process.argv.slice(2);
  if (!folder) {
    console.error('usage: node serve.mjs DIR [PORT]');
    process.exit(2);
  }
  let served;
  try {
    served = await serve(folder, Number(port || 0));
  } catch (error) {
    if (error.code !== 'EADDRINUSE') throw error;
    served = await serve(folder, 0);  // The port asked for is taken: any free one will do.
  }
  console.log(`Serving ${folder} at ${served.url} (Ctrl+C stops)`);
}
