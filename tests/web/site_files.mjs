// Rewriting a copy of the built site as a build of other contents would write it: the files the page
// lists, their unpacked bytes, a file replaced with its sizes and hashes, and the music replaced.
// Shared by the browser tests and the web benchmark.
import { cpSync, readFileSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { gunzipSync, gzipSync } from 'node:zlib';

// The files as the page lists them: name -> { path, size, sha256, ... } (the packed ones also `packed` and
// `sha256_unpacked`, the runtime its `integrity`).
export const siteFiles = (site) =>
  JSON.parse(/<script type="application\/json" id="site">(.*)<\/script>/.exec(readFileSync(join(site, 'index.html'), 'utf8'))[1]).files;

export const unpackedFile = (site, name) => {
  const bytes = readFileSync(join(site, siteFiles(site)[name].path));
  return siteFiles(site)[name].packed ? gunzipSync(bytes) : bytes;
};

// Replaces a file of a copied site with other contents, and its sizes and hashes where the page and the
// worker list them.
export function repackFile(site, name, bytes) {
  const entry = siteFiles(site)[name];
  const sha256 = (data) => createHash('sha256').update(data).digest('hex');
  let changed, listed, listedNow;
  if (entry.packed) {
    const packed = gzipSync(bytes, { level: 9 });
    writeFileSync(join(site, entry.path), packed);
    changed = { ...entry, packed: packed.length, size: bytes.length, sha256: sha256(packed), sha256_unpacked: sha256(bytes) };
    listed = [entry.path, entry.packed, entry.sha256, entry.size, entry.sha256_unpacked];
    listedNow = [entry.path, changed.packed, changed.sha256, changed.size, changed.sha256_unpacked];
  } else {
    writeFileSync(join(site, entry.path), bytes);
    changed = { ...entry, size: bytes.length, sha256: sha256(bytes),
                integrity: 'sha256-' + createHash('sha256').update(bytes).digest('base64') };
    listed = [entry.path, entry.size, entry.sha256];
    listedNow = [entry.path, changed.size, changed.sha256];
  }
  for (const file of ['index.html', 'sw.js']) {
    const text = readFileSync(join(site, file), 'utf8')
      .replace(JSON.stringify(entry), JSON.stringify(changed))
      .replace(JSON.stringify(listed), JSON.stringify(listedNow));
    writeFileSync(join(site, file), text);
  }
}

// A copy of `from` at `to` whose music is `music` (an MP3's bytes): the .data, the runtime's listing of
// it and the page's and worker's sizes and hashes rewritten.
export function siteWithMusic(from, to, music) {
  cpSync(from, to, { recursive: true });
  const runtime = unpackedFile(to, 'game.js').toString('latin1');
  const listing = /"filename":"\/sound\/bgm\.mp3","start":(\d+),"end":(\d+)/.exec(runtime);
  const data = unpackedFile(to, 'game.data');
  if (!listing || Number(listing[2]) !== data.length) throw new Error('the music should be the last file of the .data');
  const start = Number(listing[1]);
  const size = start + music.length;
  repackFile(to, 'game.data', Buffer.concat([data.subarray(0, start), music]));
  repackFile(to, 'game.js', Buffer.from(runtime
    .replace(listing[0], `"filename":"/sound/bgm.mp3","start":${start},"end":${size}`)
    .replace(`"remote_package_size":${data.length}`, `"remote_package_size":${size}`), 'latin1'));
  return to;
}
