// The site's service worker: after one visit the game starts with the network gone.
// - The page (index.html) comes from the network first, and from the copy only when the network fails, so
//   a new build is seen at once when online.
// - The hashed files are kept only once they have the size and SHA-256 this build knows: a file cut off on
//   the way is never kept (installing fails, and the next visit tries again). Files the page already
//   verified and kept on this visit, or an earlier build's copy of the same name, are not downloaded again.
// - Each build has a cache of its own; when a new build's worker takes over, the old caches are deleted.
const kCache = 'netaporon-@BUILD@';
// [path, bytes, SHA-256 of those bytes] and, for a packed file, [..., bytes, SHA-256] unpacked: a host that
// unpacks our .gzip files on the way (Content-Encoding: gzip) hands over those instead, and they are as good.
const kVerified = @VERIFIED@;
const kPages = @PAGES@;        // Kept as they come: the page, the manifest and this worker.

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function keepVerified(cache, [path, ...forms]) {
  const kept = await caches.match(path);
  for (const response of kept ? [kept, null] : [null]) {
    const fetched = response || await fetch(path, { cache: 'no-cache' });
    if (!fetched.ok) continue;
    const body = await fetched.arrayBuffer();
    let good = false;
    for (let i = 0; i < forms.length && !good; i += 2) {
      good = body.byteLength === forms[i] && await sha256(body) === forms[i + 1];
    }
    if (good) {
      const type = fetched.headers.get('Content-Type') || 'application/octet-stream';
      await cache.put(path, new Response(body, { headers: { 'Content-Type': type } }));
      return;
    }
  }
  throw new Error(`${path}: not the file this build was made with`);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await Promise.all(kVerified.map((entry) => keepVerified(cache, entry)));
    await Promise.all(kPages.map(async (path) => {
      const response = await fetch(path, { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
      await cache.put(path, response);
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('netaporon-') && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith((async () => {
      try {
        return await fetch(request);
      } catch (error) {
        const cache = await caches.open(kCache);
        const kept = await cache.match(request, { ignoreSearch: true }) || await cache.match('./');
        if (kept) return kept;
        throw error;
      }
    })());
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    return await cache.match(request, { ignoreSearch: true }) || fetch(request);
  })());
});
