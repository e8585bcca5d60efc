// The game's page in headless Chromium, one case per run:
//   node browser_test.mjs CASE --site DIR --modules DIR --reference WASM_JS --assets DIR --node NODE
// title_and_start     the title canvas equals the headless title pixel for pixel; a press starts the visit
//                     (clock strip drawn, music sounding), its release off the canvas still seen
// inactive            the window losing the focus (minimised; the page stays visible, as Playwright keeps
//                     its pages) stops the frames and suspends the sound; focused again, both go on
// hidden_page         the page hidden while it keeps the focus stops the frames and suspends the sound, the
//                     focus back while still hidden starts neither, shown again both go on where they were
// visit_bill_receipt  a visit fast-forwarded on the page's clock to the bill, which equals the headless
//                     bill for the plates taken; the receipt downloaded with its exact bytes; cancel; every
//                     impossible name gets the error box
// touch               on a phone: a finger landing is the left button down at once (a held finger starts the
//                     visit); the right-click control then a touch saves the receipt (exact bytes) with no
//                     left click first; a touch at the bill goes to the title, a cancelled one holds nothing
// broken_sound        a site whose music cannot be decoded: the kit logs it, the game plays silently on
// second_tab          a second tab says it waits and has no game, and starts by itself once the first tab
//                     closes; without a secure context (no Web Locks) the game runs in both, unguarded
// refresh_rates       60 frames a second on 60, 120 and 144 Hz displays
// offline             after one visit, with the server stopped, the game starts from the service worker's
//                     copy and the title is pixel-exact; a new build's worker then replaces the old copy
// fit                 phones upright and turned, laptops at 100-200 %: the whole game, as large as fits, crisp,
//                     no overflow; a swipe or pinch neither moves nor zooms the page
// load_progress       on a slow network a growing progress bar from the first bytes until the first frame
// load_failure        a missing .data or .wasm, or a cut-off .data: a message in Japanese and English, and
//                     its retry button starts the game once the file is back; a host that unpacks another
//                     build's .data on the way: the message says a changed file came, not the connection;
//                     a runtime that never draws: the message comes 20 s after the last byte
// controls            sound off runs the game silently and is kept; fullscreen follows the page's rule and
//                     comes back
// fullscreen_fit      fullscreen on a 1366x768 screen: the picture over the whole height, 1024x768 at x=171
//                     in black bars, the canvas enlarged sharply and reduced smoothly (#view), and a click
//                     there lands on a plate
// truncated_data      a .data cut off on the way: the page says it could not load, and neither the page
//                     nor the worker keeps the file; the whole file served again, the game starts
// installable         Chromium finds nothing that stops installing the page (CDP getInstallabilityErrors)
// notices             the page links the notices, which name every library with its licence text and
//                     the source archive beside the site (the game's source and every library's Debian
//                     source)
// long_music          music over three minutes is decoded while it plays: a seven-minute MP3 streams with the
//                     page's memory far below its decoded size and blocks always scheduled ahead
// embedded            in a portal's iframe of another origin, a table of sandbox flags, allow lists, host
//                     policies and encodings: the game at 1:1, a plate taken, the receipt's exact bytes
//                     downloaded or its exact text offered, or the page says why the game cannot run
// music_after_stall   the page's main thread busy for three seconds while such music plays: it runs dry and
//                     the page says so, then it is scheduled again within a second, where the clock has got to
// Every case also fails on any console error, page error or failed request.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { gunzipSync, gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { serve } from './serve.mjs';
import { openUndrivenPage } from './undriven_page.mjs';
import { repackFile, siteFiles, siteWithMusic as copyWithMusic, unpackedFile } from './site_files.mjs';

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    site: { type: 'string' }, modules: { type: 'string' }, reference: { type: 'string' },
    assets: { type: 'string' }, node: { type: 'string', default: process.execPath },
  },
});
const testCase = positionals[0];
const { chromium } = await import(resolve(options.modules, 'playwright-core', 'index.mjs'));

// A host name of our own for the loopback server: a page from it over plain HTTP is no secure context
// (127.0.0.1 always is). The browser resolves it itself and asks no name server.
const kPlainHttpHost = 'netaporon.test';
export const kChromiumFlags = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--host-resolver-rules=MAP ${kPlainHttpHost} 127.0.0.1`];
const kWidth = 640, kHeight = 480;

const scratch = mkdtempSync(join(tmpdir(), 'netaporon-web-'));
const reference = (plates) => {
  execFileSync(options.node, ['--no-experimental-fetch', options.reference, options.assets, scratch,
    ...plates.map(String)]);
  return {
    title: readFileSync(join(scratch, 'title.rgba')),
    bill: (n) => readFileSync(join(scratch, `bill_${n}.rgba`)),
    receipt: (n) => readFileSync(join(scratch, `receipt_${n}.txt`)),
  };
};

// Sample frames in a PCM WAV file: its data chunk's size over the bytes per frame.
function wavFrames(bytes) {
  const blockAlign = bytes.readUInt16LE(32);
  for (let at = 12; at + 8 <= bytes.length; at += 8 + bytes.readUInt32LE(at + 4)) {
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.readUInt32LE(at + 4) / blockAlign;
  }
  throw new Error('no data chunk');
}

// Problems the page reports anywhere: each one fails the case.
const problems = [];
function watch(page, name) {
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`${name} console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`${name} page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`${name} request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${name} HTTP ${response.status()}: ${response.url()}`);
  });
}

const status = (page) => page.evaluate(() => Module.kitStatus());
const waitFor = (page, predicate, arg) => page.waitForFunction(predicate, arg, { timeout: 30000 });
const waitForFrames = (page, count) =>
  waitFor(page, (n) => window.Module && Module.kitStatus && Module.kitStatus().frames >= n, count);

async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function differingPixels(actual, expected) {
  assert.equal(actual.length, expected.length);
  let differing = 0;
  for (let i = 0; i < actual.length; i += 4) {
    if (actual.readUInt32LE(i) !== expected.readUInt32LE(i)) differing++;
  }
  return differing;
}

// A point in game pixels, as page coordinates of the (possibly scaled) canvas.
async function canvasPoint(page, x, y) {
  const box = await page.evaluate(() => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
  });
  return { x: box.x + (x + 0.5) * box.width / kWidth, y: box.y + (y + 0.5) * box.height / kHeight };
}

async function clickCanvas(page, x, y, button = 'left') {
  const point = await canvasPoint(page, x, y);
  await page.mouse.click(point.x, point.y, { button });
}

async function titleAndStart(browser, url) {
  const expected = reference([]);
  // A window large enough for the canvas at twice its size: pixels are still read and clicked as the game's.
  const page = await browser.newPage({ viewport: { width: 1600, height: 1100 } });
  watch(page, 'page');
  await page.goto(url);
  await waitForFrames(page, 3);
  assert.equal(await page.title(), 'ネタポロン');
  assert.equal(differingPixels(await canvasPixels(page), expected.title), 0, 'title differs from the headless title');
  const before = await status(page);
  assert.equal(before.audio, 'none', 'no audio context before a gesture');
  assert.equal(before.sounds.length, 3, 'three sounds loaded');
  // Each sound holds exactly the samples the desktop's decoder gives (LAME's own decoder agrees with it
  // on the encoder's gapless tag): the music loops without a gap.
  ['bgm', 'se1', 'se2'].forEach((name, i) => {
    const wav = join(scratch, `${name}.wav`);
    execFileSync('lame', ['--quiet', '--decode', join(options.assets, 'sound', `${name}.mp3`), wav]);
    assert.equal(before.sounds[i].frames, wavFrames(readFileSync(wav)), `${name}.mp3 decoded length`);
  });

  const box = await page.locator('#screen').boundingBox();
  assert.equal(box.width, 2 * kWidth, 'scaled by two');
  // The cursor in game pixels, mapped back through the scaling and not clamped outside the canvas.
  for (const [x, y] of [[0, 0], [639, 479], [600, 50], [-20, 100], [700, 500]]) {
    const point = await canvasPoint(page, x, y);
    await page.mouse.move(point.x, point.y);
    assert.deepEqual((await status(page)).pointer, [x, y]);
  }

  // The press that starts the visit, released off the canvas: the release is still seen.
  const press = await canvasPoint(page, 320, 240), away = await canvasPoint(page, 700, 500);
  await page.mouse.move(press.x, press.y);
  await page.mouse.down();
  await page.mouse.move(away.x, away.y);
  const held = await status(page);
  assert.deepEqual([held.buttons, held.pointer], [1, [700, 500]], 'held, and followed off the canvas');
  await page.mouse.up();
  assert.equal((await status(page)).buttons, 0, 'a release off the canvas was missed');
  await waitFor(page, () => Module.kitStatus().sounds[0].sounding === 1 && Module.kitStatus().audio === 'running');
  const frames = (await status(page)).frames;
  await waitForFrames(page, frames + 10);
  // The clock strip: "Left:59" in white on the dimmed top 16 rows.
  const pixels = await canvasPixels(page);
  let white = 0;
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 64; x++) if (pixels.readUInt32LE((y * kWidth + x) * 4) === 0xFFFFFFFF) white++;
  }
  assert.ok(white > 20, `clock strip text missing (${white} white pixels)`);
  const playing = await status(page);
  assert.equal(playing.sounds[0].plays, 1, 'music started once');
}

async function inactive(browser, url) {
  const page = await browser.newPage();
  watch(page, 'page');
  await page.goto(url);
  await waitForFrames(page, 3);
  await clickCanvas(page, 320, 240);
  await waitFor(page, () => Module.kitStatus().audio === 'running' && Module.kitStatus().sounds[0].sounding === 1);

  // The harness keeps pages focused unless told not to; then minimising takes the focus as on a desktop.
  // The page itself stays visible (Playwright's own session holds it on screen): this is the focus path.
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const { windowId } = await session.send('Browser.getWindowForTarget');
  await session.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
  await waitFor(page, () => !Module.kitStatus().active && Module.kitStatus().audio === 'suspended');
  assert.deepEqual(await page.evaluate(() => [document.visibilityState, document.hasFocus()]), ['visible', false]);
  const stopped = await status(page);
  await page.waitForTimeout(1000);
  const later = await status(page);
  assert.ok(later.frames - stopped.frames <= 1, `frames ran while minimised: ${stopped.frames} -> ${later.frames}`);
  assert.equal(later.audio, 'suspended');
  assert.equal(later.audioTime, stopped.audioTime, 'audio time went on while suspended');
  assert.equal(later.sounds[0].sounding, 1, 'music kept, paused');

  await session.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
  await waitFor(page, (n) => Module.kitStatus().active && Module.kitStatus().audio === 'running' &&
                             Module.kitStatus().frames > n + 30, later.frames);
  const resumed = await status(page);
  assert.equal(resumed.sounds[0].plays, 1, 'music resumed, not restarted');
  assert.ok(resumed.audioTime > later.audioTime);
}

// The page hidden while it has the focus (as when its window is covered or the screen locked): the
// visibility alone stops the frames and suspends the sound, the focus coming back while the page is still
// hidden starts nothing, and the page showing again resumes both where they were.
async function hiddenPage(browser, url) {
  const page = await openUndrivenPage(browser, url, 'page', problems);
  await waitForFrames(page, 3);
  await clickCanvas(page, 320, 240);
  await waitFor(page, () => Module.kitStatus().audio === 'running' && Module.kitStatus().sounds[0].sounding === 1);
  // What the page reads at each of its visibility and focus events, just after the game's own handler ran.
  await page.evaluate(() => {
    window.seen = [];
    const note = (type) => seen.push({ type, visibility: document.visibilityState, focused: document.hasFocus(),
                                       active: Module.kitStatus().active });
    document.addEventListener('visibilitychange', () => note('visibilitychange'));
    window.addEventListener('blur', () => note('blur'));
    window.addEventListener('focus', () => note('focus'));
  });
  const events = [];
  const seen = async () => {
    const latest = await page.evaluate(() => seen.splice(0));
    events.push(...latest);
    return latest;
  };
  const now = () => page.evaluate(() => ({ visibility: document.visibilityState, focused: document.hasFocus() }));

  // Focus emulation holds the page focused and on screen, so minimising the window leaves it playing; let go
  // of it then, and the page turns hidden while it still has the focus (which it loses just after).
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  await page.setWindowState('minimized');
  assert.deepEqual(await now(), { visibility: 'visible', focused: true });
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  await waitFor(page, () => !Module.kitStatus().active && Module.kitStatus().audio === 'suspended');
  const hiding = await seen();
  assert.deepEqual(hiding[0], { type: 'visibilitychange', visibility: 'hidden', focused: true, active: false },
                   `hiding: ${JSON.stringify(hiding)}`);
  const stopped = await status(page);

  // Brought to the front, the minimised page takes the focus but stays hidden: still no frames, no sound.
  await page.send('Page.bringToFront');
  await waitFor(page, () => document.hasFocus());
  await page.waitForTimeout(1000);
  assert.deepEqual(await seen(), [{ type: 'focus', visibility: 'hidden', focused: true, active: false }]);
  const later = await status(page);
  assert.ok(later.frames - stopped.frames <= 1, `frames ran while hidden: ${stopped.frames} -> ${later.frames}`);
  assert.equal(later.active, false);
  assert.equal(later.audio, 'suspended');
  assert.equal(later.audioTime, stopped.audioTime, 'audio time went on while suspended');
  assert.equal(later.sounds[0].sounding, 1, 'music kept, paused');

  // Restored, the page shows again with the focus it already has: only the visibility changes.
  await page.setWindowState('normal');
  await waitFor(page, (n) => Module.kitStatus().active && Module.kitStatus().audio === 'running' &&
                             Module.kitStatus().frames > n + 30, later.frames);
  assert.deepEqual(await seen(), [{ type: 'visibilitychange', visibility: 'visible', focused: true, active: true }]);
  const resumed = await status(page);
  assert.equal(resumed.sounds[0].plays, 1, 'music resumed, not restarted');
  assert.ok(resumed.audioTime > later.audioTime);
  // At every event the game ran exactly when the page was visible and focused.
  for (const event of events) {
    assert.equal(event.active, event.visibility === 'visible' && event.focused, `event ${JSON.stringify(event)}`);
  }
}

// Installs Playwright's fake clock on a page that has not loaded yet. After each timer it fires, the clock
// yields to the browser with a zero-delay timer, which Chromium stretches to 4 ms once such timers nest
// (two a frame: a visit took half a minute); it yields through a message port instead, at no cost. The
// game's own timers and animation frames are the clock's either way.
async function installClock(page) {
  await page.context().addInitScript(() => {
    const nativeSetTimeout = window.setTimeout;
    const channel = new MessageChannel();
    const yields = [];
    channel.port1.onmessage = () => yields.shift()();
    window.setTimeout = function(task, delay, ...args) {
      if (delay !== undefined || args.length) return nativeSetTimeout(task, delay, ...args);
      yields.push(task);
      channel.port2.postMessage(null);
      return 0;
    };
  });
  await page.clock.install();
}

// Runs the page's (installed) clock on until the visit ends at the bill, where the checkout jingle plays.
async function runToBill(page) {
  for (let wait = 0; wait < 90 && (await status(page)).sounds[2].plays === 0; wait++) await page.clock.runFor(1000);
  const atBill = await status(page);
  assert.equal(atBill.sounds[2].plays, 1, 'the checkout jingle played once');
  assert.equal(atBill.sounds[0].sounding, 0, 'music stopped');
  return atBill;
}

// Runs the page's clock until the game has drawn `count` more frames: after a dialog closes, the game
// must sample the released button before a new press can be a click again.
async function runFrames(page, count) {
  const start = (await status(page)).frames;
  for (let i = 0; i < 100 && (await status(page)).frames < start + count; i++) await page.clock.runFor(50);
  assert.ok((await status(page)).frames >= start + count, 'the game did not go on after the dialog');
}

async function visitBillReceipt(browser, url) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  watch(page, 'page');
  await installClock(page);
  await page.goto(url);
  await waitForFrames(page, 3);
  await clickCanvas(page, 320, 240);
  await page.clock.runFor(1000);
  assert.equal((await status(page)).sounds[0].plays, 1, 'visit started');

  // Clicks across the lanes for most of the visit, then the clock runs on to the bill. A left click at
  // the bill would go back to the title, so the clicking stops well before it: counted in the game's
  // frames, since the page's clock also moves on by itself between these steps.
  const visitStart = (await status(page)).frames;
  for (let second = 0; (await status(page)).frames - visitStart < 50 * 60; second++) {
    for (let k = 0; k < 4; k++) await clickCanvas(page, 40 + ((second * 4 + k) * 97) % 560, 40 + 120 * k);
    await page.clock.runFor(1000);
  }
  const atBill = await runToBill(page);
  const plates = atBill.sounds[1].plays;  // The take sound plays once for every plate taken.
  await page.clock.runFor(100);
  const expected = reference([plates]);
  assert.equal(differingPixels(await canvasPixels(page), expected.bill(plates)), 0,
               `bill for ${plates} plates differs from the headless bill`);

  const openDialog = async (selector) => {
    await clickCanvas(page, 320, 240, 'right');
    await page.clock.runFor(100);
    await page.locator(`${selector}[open]`).waitFor({ timeout: 10000 });
    await waitFor(page, () => Module.kitStatus().audio === 'suspended');  // Sound paused while it is open.
  };

  // Save: the name offered is empty the first time; ".txt" is added; the bytes are the receipt's.
  await openDialog('#save-dialog');
  assert.equal(await page.locator('#save-dialog .dialog-title').textContent(), 'ファイルを保存');
  assert.equal(await page.locator('#save-dialog .filter').textContent(), '領収書(*.txt)');
  assert.equal(await page.locator('#save-dialog input').inputValue(), '');
  await page.locator('#save-dialog input').fill('レシート');
  const [download] = await Promise.all([page.waitForEvent('download'),
                                        page.locator('#save-dialog button[value=save]').click()]);
  assert.equal(download.suggestedFilename(), 'レシート.txt');
  assert.deepEqual(readFileSync(await download.path()), expected.receipt(plates), 'receipt bytes');
  await runFrames(page, 3);
  await waitFor(page, () => Module.kitStatus().audio === 'running');  // Sound back after the dialog.

  // Cancel: the last name is offered; nothing is downloaded and no box appears.
  await openDialog('#save-dialog');
  assert.equal(await page.locator('#save-dialog input').inputValue(), 'レシート.txt');
  await page.locator('#save-dialog button[value=cancel]').click();
  await runFrames(page, 3);
  assert.equal(await page.locator('#error-box[open]').count(), 0);
  // Escape cancels too.
  await openDialog('#save-dialog');
  await page.keyboard.press('Escape');
  await runFrames(page, 3);
  assert.equal(await page.locator('#save-dialog[open]').count(), 0);
  assert.equal(await page.locator('#error-box[open]').count(), 0);

  // Names that cannot be saved get the error box, and nothing is downloaded.
  for (const name of ['', 'a/b', 'a\\b', 'x'.repeat(300)]) {
    await openDialog('#save-dialog');
    await page.locator('#save-dialog input').fill(name);
    // Enter in the name field saves, as the 保存 button does.
    if (name === 'a/b') await page.locator('#save-dialog input').press('Enter');
    else await page.locator('#save-dialog button[value=save]').click();
    await page.clock.runFor(100);
    await page.locator('#error-box[open]').waitFor({ timeout: 10000 });
    assert.equal(await page.locator('#error-box .dialog-title').textContent(), 'エラー');
    assert.equal(await page.locator('#error-box .message').textContent(), 'エラーが発生しました');
    // Under the game's own words, why the name would not do.
    assert.match(await page.locator('#error-box .reason').textContent(),
                 name === '' ? /入力されていません.*empty/ : name.length > 100 ? /長すぎます.*too long/ : /使えません.*cannot contain/);
    await waitFor(page, () => Module.kitStatus().audio === 'suspended');  // Also under the error box.
    await page.locator('#error-box button').click();
    await runFrames(page, 3);
    assert.equal(await page.locator('#error-box[open]').count(), 0);
  }
  assert.equal((await status(page)).downloads, 1, 'only the one receipt was downloaded');
  // The game goes on: still the bill.
  await runFrames(page, 3);
  assert.equal(differingPixels(await canvasPixels(page), expected.bill(plates)), 0, 'bill after the dialogs');
  await context.close();
}

// On a touch screen: a finger landing is the left button going down at that moment (it starts the visit
// while still down); the right-click control makes the next touch the right button, so at the bill it opens
// the save dialog with no left click first (which would go back to the title) and the receipt saves with
// its exact bytes; a touch at the bill goes back to the title, and a cancelled touch leaves no button held.
async function touch(browser, url) {
  const expected = reference([0]);
  const context = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 },
                                            deviceScaleFactor: 3, acceptDownloads: true });
  const page = await context.newPage();
  watch(page, 'page');
  const touchscreen = await context.newCDPSession(page);
  const fingerDown = async (x = 320, y = 240) => {
    const point = await canvasPoint(page, x, y);
    await touchscreen.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  };
  const fingerUp = (type = 'touchEnd') => touchscreen.send('Input.dispatchTouchEvent', { type, touchPoints: [] });
  const atBill = async () => differingPixels(await canvasPixels(page), expected.bill(0)) === 0;
  const atTitle = async () => differingPixels(await canvasPixels(page), expected.title) === 0;

  await installClock(page);
  await page.goto(url);
  await waitForFrames(page, 3);
  assert.equal((await status(page)).audio, 'none');
  assert.ok(await page.locator('#right-button').isVisible(), 'no right-click control on a touch screen');
  assert.match(await page.locator('#help').innerText(), /指で触れる.*レシートを保存/s);
  // The finger is down: the button is down now, and the visit starts before it lifts.
  await fingerDown();
  assert.equal((await status(page)).buttons, 1, 'the landing finger is not the left button down');
  await page.clock.runFor(1000);
  assert.equal((await status(page)).sounds[0].plays, 1, 'a finger held down did not start the visit');
  await fingerUp();
  assert.equal((await status(page)).buttons, 0);
  await waitFor(page, () => Module.kitStatus().audio === 'running' && Module.kitStatus().sounds[0].sounding === 1);
  await runToBill(page);
  await page.clock.runFor(100);
  assert.ok(await atBill(), 'not at the bill');

  // The right-click control, then a touch: the save dialog, no left click first; the receipt's bytes.
  await page.locator('#right-button').tap();
  assert.equal((await status(page)).rightArmed, true);
  await fingerDown();
  assert.equal((await status(page)).buttons, 2, 'the touch after the control is not the right button');
  await page.clock.runFor(100);
  await page.locator('#save-dialog[open]').waitFor({ timeout: 10000 });
  assert.ok(await atBill(), 'a left click went first');
  await fingerUp();
  const after = await status(page);
  assert.deepEqual([after.buttons, after.rightArmed], [0, false]);
  // The dialog fits the phone's screen.
  const dialog = await page.locator('#save-dialog').boundingBox();
  assert.ok(dialog.x >= 0 && dialog.x + dialog.width <= 390, `dialog runs off the screen: ${JSON.stringify(dialog)}`);
  await page.locator('#save-dialog input').fill('receipt');
  const [download] = await Promise.all([page.waitForEvent('download'),
                                        page.locator('#save-dialog button[value=save]').tap()]);
  assert.equal(download.suggestedFilename(), 'receipt.txt');
  assert.deepEqual(readFileSync(await download.path()), expected.receipt(0), 'receipt bytes');
  await runFrames(page, 10);
  assert.ok(await atBill(), 'left the bill after saving');

  // A touch at the bill is the left button: back to the title. The browser cancelling it afterwards takes
  // nothing back (a press is a press), and leaves no button held.
  await fingerDown();
  await page.clock.runFor(100);
  await fingerUp('touchCancel');
  assert.equal((await status(page)).buttons, 0);
  await runFrames(page, 10);
  assert.ok(await atTitle(), 'a touch at the bill: not the title');
  assert.equal(await page.locator('#save-dialog[open]').count(), 0, 'a left touch opened the dialog');
  assert.equal((await status(page)).buttons, 0);
  await context.close();
}

// The page on phones and laptops: the whole game, as large as fits, no overflow; crisp (whole device pixels,
// or, when a whole scale would leave more than a quarter unused, the fitting size as #view: the canvas
// enlarged sharply and reduced smoothly);
// turned, it fits again; a swipe or a pinch over the game or beside it neither moves nor zooms the page.
async function fit(browser, url) {
  const screens = [
    // [name, CSS width, height, device pixel ratio, touch screen]
    ['phone 390x844', 390, 844, 3, true], ['phone 360x740', 360, 740, 3, true], ['phone 412x915', 412, 915, 2.625, true],
    ['laptop 100%', 1536, 730, 1, false], ['laptop 125%', 1229, 584, 1.25, false],
    ['laptop 150%', 1024, 487, 1.5, false], ['laptop 200%', 768, 365, 2, false],
  ];
  const check = async (page, name, width, height, ratio) => {
    const seen = await page.evaluate(() => {
      const rect = document.getElementById('screen').getBoundingClientRect();
      const root = document.documentElement;
      return { left: rect.left, top: rect.top, width: rect.width, height: rect.height,
               scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight,
               rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
               zoom: visualViewport.scale, view: !document.getElementById('view') || document.getElementById('view').hidden ? null : (() => {
                 const view = document.getElementById('view'), r = view.getBoundingClientRect();
                 return { left: r.left, top: r.top, width: r.width, height: r.height, size: [view.width, view.height] };
               })() };
    });
    const what = `${name}: ${JSON.stringify(seen)}`;
    assert.ok(seen.scrollWidth <= width && seen.scrollHeight <= height, `overflows: ${what}`);
    assert.ok(seen.left >= 0 && seen.top >= 0 && seen.left + seen.width <= width && seen.top + seen.height <= height,
              `not all of the game shows: ${what}`);
    assert.ok(Math.abs(seen.width * 3 - seen.height * 4) < 2, `not 4:3: ${what}`);
    assert.equal(seen.rendering, 'pixelated', what);
    assert.equal(seen.zoom, 1, what);
    // As large as fits: at least 3/4 of the window's limiting side, with the controls and help beside it.
    assert.ok(seen.width >= 0.75 * Math.min(width, height * 4 / 3), `small: ${what}`);
    const device = seen.width * ratio / kWidth;
    if (Math.abs(device - Math.round(device)) > 0.01) {
      assert.ok(Math.floor(device) < 0.75 * device, `not whole though a whole scale fills enough: ${what}`);
      // The fitting size shows as #view over the canvas, drawn at the screen's own pixels.
      assert.ok(seen.view, `the fitting size without the reduced picture: ${what}`);
      assert.deepEqual([seen.view.left, seen.view.top, seen.view.width, seen.view.height],
                       [seen.left, seen.top, seen.width, seen.height], `#view is not where the canvas is: ${what}`);
      assert.deepEqual(seen.view.size, [Math.round(seen.width * ratio), Math.round(seen.height * ratio)],
                       `#view is not at device pixels: ${what}`);
    } else {
      assert.equal(seen.view, null, `a whole scale smoothed: ${what}`);
    }
  };
  for (const [name, width, height, ratio, touchScreen] of screens) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio,
                                               isMobile: touchScreen, hasTouch: touchScreen });
    const page = await context.newPage();
    watch(page, name);
    await page.goto(url);
    await waitForFrames(page, 3);
    await check(page, name, width, height, ratio);
    if (touchScreen) {
      const session = await context.newCDPSession(page);
      const centre = await canvasPoint(page, 320, 240);
      const help = await page.locator('#help').boundingBox();
      for (const point of [centre, { x: help.x + help.width / 2, y: help.y + help.height / 2 }]) {
        // (Headless Chromium zooms the page only for a pinch of the default source, not a touch one.)
        await session.send('Input.synthesizePinchGesture', { x: point.x, y: point.y, scaleFactor: 3 });
        assert.equal(await page.evaluate(() => visualViewport.scale), 1, `${name}: a pinch zoomed the page`);
        await session.send('Input.synthesizeScrollGesture', { x: point.x, y: point.y, xDistance: -200,
                                                               yDistance: -200, gestureSourceType: 'touch' });
        assert.deepEqual(await page.evaluate(() => [visualViewport.scale, scrollX, scrollY]), [1, 0, 0],
                         `${name}: the page zoomed or moved`);
      }
      // Turned on its side, it fits again.
      await page.setViewportSize({ width: height, height: width });
      await page.waitForTimeout(200);
      await check(page, `${name} turned`, height, width, ratio);
    }
    await context.close();
  }
}

// The service worker's copy as the page sees it: [cache name, path, bytes] for every kept file.
const keptFiles = (page) => page.evaluate(async () => {
  const kept = [];
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    for (const request of await cache.keys()) {
      const body = await (await cache.match(request)).arrayBuffer();
      kept.push([name, new URL(request.url).pathname.split('/').pop(), body.byteLength]);
    }
  }
  return kept;
});
// The page's worker once it has finished activating (or failed to).
const workerReady = (page) => page.evaluate(async () => {
  const worker = (await navigator.serviceWorker.ready).active;
  while (worker.state === 'activating') await new Promise((done) => worker.addEventListener('statechange', done));
  return worker.state;
});

// Stops a loopback server at once, its open connections with it, as a network gone would.
function stop(server) {
  server.closeAllConnections();
  return new Promise((done) => server.close(done));
}

async function offline(browser) {
  const expected = reference([]);
  const site = join(scratch, 'site');
  cpSync(options.site, site, { recursive: true });
  let served = await serve(site, 0, '/game/');
  const port = new URL(served.url).port;
  const context = await browser.newContext();
  const first = await context.newPage();
  watch(first, 'first visit');
  await first.goto(served.url);
  await waitForFrames(first, 3);
  assert.equal(await workerReady(first), 'activated');
  const build = await first.evaluate(() => Module.build);
  const kept = await keptFiles(first);
  // The packed files as the page verified them; the runtime as the worker fetched it.
  const wanted = Object.values(siteFiles(site)).map((entry) => [`netaporon-${build}`, entry.path, entry.packed || entry.size]);
  for (const file of wanted) assert.ok(kept.some((k) => JSON.stringify(k) === JSON.stringify(file)), `not kept: ${file}`);
  await first.close();

  // The network gone: the page, the runtime, the wasm and the game's files all come from the copy.
  await stop(served.server);
  const page = await context.newPage();
  watch(page, 'offline visit');
  await page.goto(served.url);
  await waitForFrames(page, 3);
  assert.equal(differingPixels(await canvasPixels(page), expected.title), 0, 'offline title differs');
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'not served by the worker');
  await clickCanvas(page, 320, 240);
  await waitFor(page, () => Module.kitStatus().audio === 'running' && Module.kitStatus().sounds[0].sounding === 1);
  await page.close();

  // A new build on the same address (here the same files under a new build's name): once its worker takes
  // over, the old copy is gone and the new one complete.
  for (const file of ['index.html', 'sw.js']) {
    writeFileSync(join(site, file), readFileSync(join(site, file), 'utf8').replaceAll(build, 'b'.repeat(16)));
  }
  served = await serve(site, Number(port), '/game/');
  try {
    const updated = await context.newPage();
    watch(updated, 'next build');
    await updated.goto(served.url);
    await waitForFrames(updated, 3);
    assert.equal(await updated.evaluate(() => Module.build), 'b'.repeat(16));
    await waitFor(updated, async () => (await caches.keys()).join() === 'netaporon-' + 'b'.repeat(16));
    const names = (await keptFiles(updated)).map((k) => k[1]).sort();
    for (const [, path] of wanted) assert.ok(names.includes(path), `${path} missing from the new copy`);
  } finally {
    await context.close();
    await stop(served.server);
  }
}

async function truncatedData(browser) {
  const site = join(scratch, 'site');
  cpSync(options.site, site, { recursive: true });
  const entry = siteFiles(site)['game.data'];
  const whole = readFileSync(join(site, entry.path));
  truncateSync(join(site, entry.path), Math.floor(whole.length / 2));
  const served = await serve(site, 0, '/');
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    const log = [];
    page.on('console', (message) => log.push(message.text()));
    await page.goto(served.url);
    await page.locator('#failure').waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await page.locator('#failure').textContent(), /読み込めませんでした/);
    assert.ok(log.some((line) => line.includes(`${entry.path}: ${Math.floor(whole.length / 2)} bytes arrived`)),
              `log: ${log.join(' | ')}`);
    // The page did not register its worker; asked to, the worker does not keep the cut-off file either and
    // never takes over.
    const outcome = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.register('sw.js');
      const worker = registration.installing || registration.waiting || registration.active;
      if (worker.state !== 'redundant' && worker.state !== 'activated') {
        await new Promise((done) => worker.addEventListener('statechange', () => {
          if (worker.state === 'redundant' || worker.state === 'activated') done();
        }));
      }
      return worker.state;
    });
    assert.equal(outcome, 'redundant', 'the worker installed with a cut-off file');
    const kept = await keptFiles(page);
    assert.ok(!kept.some((k) => k[1] === entry.path), `the cut-off file was kept: ${JSON.stringify(kept)}`);

    // The whole file back on the server: the game starts, and the copy holds the whole file.
    writeFileSync(join(site, entry.path), whole);
    const next = await context.newPage();
    watch(next, 'page');
    await next.goto(served.url);
    await waitForFrames(next, 3);
    assert.equal(differingPixels(await canvasPixels(next), reference([]).title), 0, 'title differs');
    assert.equal(await workerReady(next), 'activated');
    assert.ok((await keptFiles(next)).some((k) => k[1] === entry.path && k[2] === whole.length), 'whole file not kept');
    await context.close();
  } finally {
    await stop(served.server);
  }
}

// A slow network: the page shows its progress from the first bytes (a bar that only grows) to the first
// frame, and then goes.
async function loadProgress(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  watch(page, 'page');
  const session = await context.newCDPSession(page);
  await session.send('Network.enable');
  // About 1.1 MB at 200 kB/s: five seconds or so of loading.
  await session.send('Network.emulateNetworkConditions', { offline: false, latency: 20,
                                                            downloadThroughput: 200000, uploadThroughput: 200000 });
  await page.goto(url, { waitUntil: 'commit' });
  const seen = [];
  for (let i = 0; i < 600; i++) {
    const now = await page.evaluate(() => ({
      shown: !document.getElementById('loading').hidden, value: document.getElementById('progress').value,
      text: document.getElementById('loading').innerText,
      frames: window.Module && Module.kitStatus ? Module.kitStatus().frames : 0 })).catch(() => null);
    if (now) seen.push(now);
    if (now && now.frames > 0 && !now.shown) break;
    await page.waitForTimeout(50);
  }
  const loading = seen.filter((s) => s.shown && s.frames === 0);
  const between = new Set(loading.map((s) => s.value).filter((v) => v > 0 && v < 1));
  assert.ok(between.size >= 3, `progress not shown as it loads: ${JSON.stringify(seen.slice(0, 5))}`);
  assert.ok(loading.every((s, i) => i === 0 || s.value >= loading[i - 1].value), 'the bar went back');
  assert.ok(loading.some((s) => /読み込み中/.test(s.text) && /Loading/.test(s.text)), 'no loading text');
  const last = seen[seen.length - 1];
  assert.ok(last.frames > 0 && !last.shown, 'the progress stayed after the first frame');
  await context.close();
}

// A file missing on the server, or cut off: the page says so in Japanese and English with a retry button
// (nothing half started); the file back on the server, the button starts the game.
async function loadFailure(browser) {
  const site = join(scratch, 'site');
  cpSync(options.site, site, { recursive: true });
  const served = await serve(site, 0, '/');
  try {
    for (const [what, name, spoil] of [
      ['.data missing', 'game.data', (file) => rmSync(file)],
      ['.wasm missing', 'game.wasm', (file) => rmSync(file)],
      ['.data cut off', 'game.data', (file) => truncateSync(file, 1000)],
    ]) {
      const file = join(site, siteFiles(site)[name].path);
      const whole = readFileSync(file);
      spoil(file);
      const context = await browser.newContext();
      const page = await context.newPage();
      page.on('pageerror', (error) => problems.push(`${what}: page error: ${error.message}`));
      await page.goto(served.url);
      await page.locator('#failure').waitFor({ state: 'visible', timeout: 30000 });
      const text = await page.locator('#failure').innerText();
      assert.match(text, /読み込めませんでした/, what);
      assert.match(text, /could not be loaded/, what);
      assert.equal(await page.locator('#loading').isVisible(), false, `${what}: still "loading"`);
      assert.equal(await page.evaluate(() => Module.kitStatus ? Module.kitStatus().frames : 0), 0, `${what}: the game ran`);
      writeFileSync(file, whole);
      await page.locator('#retry').click();
      await waitForFrames(page, 3);
      assert.equal(await page.locator('#failure').isVisible(), false, what);
      assert.equal(differingPixels(await canvasPixels(page), reference([]).title), 0, `${what}: title differs`);
      await context.close();
    }
  } finally {
    await stop(served.server);
  }
  // A host that unpacks our files on the way (Content-Encoding: gzip) hands over the unpacked bytes: those
  // of this build start the game; those of another build are named as such, not as a connection problem.
  const entry = siteFiles(site)['game.data'];
  const unpacking = await serve(site, 0, '/', { unpacking: true });
  try {
    const other = gunzipSync(readFileSync(join(site, entry.path)));
    other[100] ^= 1;
    writeFileSync(join(site, entry.path), gzipSync(other));
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(unpacking.url);
    await page.locator('#failure').waitFor({ state: 'visible', timeout: 30000 });
    const text = await page.locator('#failure').innerText();
    assert.match(text, /このページの作られたときのものと違います[^]*other than the one this page was built with/, text);
    assert.match(text, new RegExp(`${entry.path}: ${entry.size} bytes arrived already unpacked by the server, not the file`), text);
    assert.doesNotMatch(text, /通信を確かめて|check your connection/, text);
    await context.close();
  } finally {
    await stop(unpacking.server);
  }
  // A runtime that never draws a frame: the page says the game did not start, once a generous time has
  // passed since the last byte (on the page's clock, run on).
  const stalled = join(scratch, 'stalled');
  cpSync(options.site, stalled, { recursive: true });
  const runtime = unpackedFile(stalled, 'game.js').toString('latin1');
  assert.ok(runtime.includes('function _web_present(rgba,refreshMs){'), 'the runtime should hold the present call');
  repackFile(stalled, 'game.js', Buffer.from(runtime.replace('function _web_present(rgba,refreshMs){',
                                                             'function _web_present(rgba,refreshMs){return;'), 'latin1'));
  const stalledServer = await serve(stalled, 0, '/');
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await installClock(page);
    await page.goto(stalledServer.url);
    await page.locator('#loading-text').filter({ hasText: '起動中' }).waitFor({ timeout: 30000 });
    await page.clock.runFor(10000);
    assert.equal(await page.locator('#failure').isVisible(), false, 'the failure came too soon');
    await page.clock.runFor(15000);
    await page.locator('#failure').waitFor({ state: 'visible', timeout: 10000 });
    const text = await page.locator('#failure').innerText();
    assert.match(text, /ゲームが始まりませんでした[^]*did not start[^]*no first frame 20 s after the files arrived/, text);
    await context.close();
  } finally {
    await stop(stalledServer.server);
  }
}

// The controls beside the game: sound off keeps the game and its music running, silently, and is kept for
// the next visit; fullscreen shows the game alone, centred, at the whole scale the rule gives (a whole
// scale fills enough of 1024 x 600), and comes back.
async function controls(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 600 } });
  const page = await context.newPage();
  watch(page, 'page');
  await page.goto(url);
  await waitForFrames(page, 3);
  await clickCanvas(page, 320, 240);
  await waitFor(page, () => Module.kitStatus().audio === 'running' && Module.kitStatus().sounds[0].sounding === 1);
  const sound = page.locator('#sound-button');
  assert.equal(await sound.getAttribute('aria-pressed'), 'true');
  await sound.click();
  let now = await status(page);
  assert.deepEqual([now.muted, now.gain, now.audio, now.sounds[0].sounding], [true, 0, 'running', 1]);
  assert.equal(await sound.getAttribute('aria-pressed'), 'false');
  await page.reload();
  await waitForFrames(page, 3);
  await clickCanvas(page, 320, 240);
  await waitFor(page, () => Module.kitStatus().audio === 'running');
  now = await status(page);
  assert.deepEqual([now.muted, now.gain], [true, 0], 'sound off not kept');
  await sound.click();
  now = await status(page);
  assert.deepEqual([now.muted, now.gain], [false, 1]);

  const before = await page.locator('#screen').boundingBox();
  await page.locator('#fullscreen-button').click();
  await waitFor(page, () => document.fullscreenElement && document.fullscreenElement.id === 'stage');
  await page.waitForTimeout(200);
  const full = await page.evaluate(() => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height,
             screen: [innerWidth, innerHeight], ratio: devicePixelRatio };
  });
  // 1024 x 600: a whole 1 fills 80 % of the height, so the game shows at 640 x 480, never smaller than the
  // window showed it.
  assert.deepEqual([full.width, full.height], [kWidth, kHeight], `not the whole scale: ${JSON.stringify(full)}`);
  assert.ok(full.width >= before.width, `smaller than in the window: ${JSON.stringify(full)}`);
  assert.ok(Math.abs(full.left * 2 + full.width - full.screen[0]) <= 1 &&
            Math.abs(full.top * 2 + full.height - full.screen[1]) <= 1, `not centred: ${JSON.stringify(full)}`);
  await page.evaluate(() => document.exitFullscreen());
  await waitFor(page, () => !document.fullscreenElement);
  await page.waitForTimeout(200);
  assert.deepEqual(await page.locator('#screen').boundingBox(), before, 'not back to its size');
  await context.close();
}

// A screenshot of the page as RGB bytes (ImageMagick decodes the PNG).
async function screenRgb(page, shotName) {
  const png = await page.screenshot();
  if (process.env.NETAPORON_SHOT_DIR) writeFileSync(join(process.env.NETAPORON_SHOT_DIR, shotName), png);
  return execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], { input: png, maxBuffer: 64 << 20 });
}

// Fullscreen on a 1366 x 768 laptop, where a whole scale would leave the game at 640 x 480: the picture
// fills the height, 1024 x 768 at x = 171, black around it; it is #view, the canvas reduced smoothly from
// twice its size (each game pixel's centre keeps its colour, its edges are blended), and the canvas under
// it takes a click that lands on a plate.
async function fullscreenFit(browser, url) {
  const [screenW, screenH] = [1366, 768], box = { x: 171, y: 0, width: 1024, height: 768 };
  const context = await browser.newContext({ viewport: { width: screenW, height: screenH },
                                             screen: { width: screenW, height: screenH } });
  const page = await context.newPage();
  watch(page, 'page');
  await installClock(page);
  await page.goto(url);
  await waitForFrames(page, 3);
  await page.locator('#fullscreen-button').click();
  await waitFor(page, () => document.fullscreenElement && document.fullscreenElement.id === 'stage');
  await page.clock.runFor(200);
  const seen = await page.evaluate(() => {
    const rect = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                           return { x: r.left, y: r.top, width: r.width, height: r.height }; };
    const view = document.getElementById('view');
    return { screen: rect('screen'), view: view && rect('view'), shown: Boolean(view && !view.hidden),
             size: view && [view.width, view.height], room: [innerWidth, innerHeight] };
  });
  const what = JSON.stringify(seen);
  assert.deepEqual(seen.room, [screenW, screenH], `fullscreen is not the screen: ${what}`);
  assert.deepEqual(seen.screen, box, `the canvas is not at the height of the screen: ${what}`);
  assert.ok(seen.shown, `no reduced picture: ${what}`);
  assert.deepEqual([seen.view, seen.size], [box, [box.width, box.height]], `#view is not the picture: ${what}`);

  const canvas = await canvasPixels(page);
  await page.clock.runFor(100);
  const shot = await screenRgb(page, 'chromium-fullscreen-1366x768.png');
  assert.equal(shot.length, screenW * screenH * 3);
  let bars = 0, centres = 0, blended = 0;
  for (let y = 0; y < screenH; y++) {
    for (let x = 0; x < screenW; x++) {
      const at = (y * screenW + x) * 3;
      if (x < box.x || x >= box.x + box.width) bars += shot[at] + shot[at + 1] + shot[at + 2] !== 0;
    }
  }
  // Each game pixel's centre against the canvas: near its colour; the picture as a whole is not the canvas
  // enlarged by nearest neighbour (that would repeat some columns twice and others once, unblended).
  for (let cy = 0; cy < kHeight; cy++) {
    for (let cx = 0; cx < kWidth; cx++) {
      const x = box.x + Math.floor((2 * cx + 1) * box.width / (2 * kWidth));
      const y = box.y + Math.floor((2 * cy + 1) * box.height / (2 * kHeight));
      const at = (y * screenW + x) * 3, from = (cy * kWidth + cx) * 4;
      const far = [0, 1, 2].some((c) => Math.abs(shot[at + c] - canvas[from + c]) > 48);
      centres += far;
    }
  }
  for (let x = box.x; x < box.x + box.width; x++) {
    const at = (300 * screenW + x) * 3, cx = Math.floor((x - box.x) * kWidth / box.width);
    const from = (Math.floor(300 * kHeight / box.height) * kWidth + cx) * 4;
    blended += [0, 1, 2].some((c) => shot[at + c] !== canvas[from + c]);
  }
  assert.equal(bars, 0, 'the bars are not black');
  assert.ok(centres < 0.05 * kWidth * kHeight, `${centres} game pixels far from their colour at their centre`);
  assert.ok(blended > 0, 'the picture is the canvas enlarged by nearest neighbour');

  // A click through the picture is the game's own pixel: the visit starts, and one of the clicks across the
  // lanes takes a plate (the take sound plays).
  const at = (cx, cy) => ({ x: box.x + (cx + 0.5) * box.width / kWidth, y: box.y + (cy + 0.5) * box.height / kHeight });
  await page.mouse.move(at(600, 50).x, at(600, 50).y);
  assert.deepEqual((await status(page)).pointer, [600, 50], 'the pointer is not mapped through the picture');
  await page.mouse.click(at(320, 240).x, at(320, 240).y);
  await page.clock.runFor(1000);
  assert.equal((await status(page)).sounds[0].plays, 1, 'visit started');
  for (let second = 0; second < 50 && (await status(page)).sounds[1].plays === 0; second++) {
    for (let k = 0; k < 4; k++) {
      const point = at(40 + ((second * 4 + k) * 97) % 560, 40 + 120 * k);
      await page.mouse.click(point.x, point.y);
    }
    await page.clock.runFor(1000);
  }
  assert.ok((await status(page)).sounds[1].plays >= 1, 'no click in fullscreen took a plate');
  const costs = (await status(page)).viewCostsMs;
  assert.ok(costs.length > 0, 'the page never drew #view');
  await context.close();
}

async function installable(browser, url) {
  // Playwright's own contexts are incognito, where nothing installs: the browser's default profile it is.
  const page = await openUndrivenPage(browser, url, 'page', problems);
  await waitForFrames(page, 3);
  assert.equal(await workerReady(page), 'activated');
  const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = await page.evaluate(async () =>
    (await fetch(document.querySelector('link[rel=manifest]').href)).json());
  assert.equal(manifest.name, 'ネタポロン');
  assert.equal(manifest.display, 'standalone');
  assert.deepEqual(manifest.icons.map((icon) => icon.sizes), ['192x192', '512x512']);
}

async function notices(browser, url) {
  const page = await browser.newPage();
  watch(page, 'page');
  await page.goto(url);
  await waitForFrames(page, 3);
  await page.locator('#links a').click();
  await page.waitForURL(/notices\.html$/);
  const listed = await page.locator('#libraries li').allTextContents();
  for (const name of ['libmpg123', 'libogg', 'libvorbis', 'libjpeg-turbo', 'libsamplerate', 'stb', 'Unifont', 'Emscripten',
                      'musl', 'libc++']) {
    assert.ok(listed.some((line) => line.includes(name)), `${name} not listed: ${listed.join(' | ')}`);
  }
  const sections = await page.locator('section.library').evaluateAll((all) =>
    all.map((section) => [section.querySelector('h3').textContent,
                          Array.from(section.querySelectorAll('pre'), (pre) => pre.textContent.length)]));
  assert.equal(sections.length, 8);
  for (const [name, texts] of sections) assert.ok(texts.length && texts.every((n) => n > 200), `${name}: ${texts}`);
  assert.match(await page.locator('#lib-libmpg123').textContent(), /GNU LESSER GENERAL PUBLIC LICENSE\s+Version 2\.1/);
  // The archive beside the site, the complete source: the game's tracked files, the Debian source of every
  // library in the wasm as built, Unifont's glyphs and stb_image.
  const href = await page.locator('#source-archive').getAttribute('href');
  const archive = readFileSync(join(options.site, href));
  assert.match(await page.locator('#source-note').textContent(), new RegExp(createHash('sha256').update(archive).digest('hex')));
  const tar = gunzipSync(archive).toString('latin1');
  for (const member of ['netaporon/src/game/main.cpp', 'netaporon/LICENSE', 'netaporon/tools/cross/web_deps.sh',
                        'netaporon/third-party/unifont/unifont_jp.hex', 'netaporon/third-party/stb/stb_image.h']) {
    assert.ok(tar.includes(member), `${member} not in the archive`);
  }
  for (const source of ['libjpeg-turbo/libjpeg-turbo', 'mpg123/mpg123', 'libogg/libogg', 'libvorbis/libvorbis',
                        'libsamplerate/libsamplerate']) {
    for (const kind of ['\\.dsc', '\\.orig\\.tar', '\\.debian\\.tar']) {
      assert.match(tar, new RegExp(`netaporon/third-party/${source}_[^\\0]+${kind}`), `${source} ${kind}`);
    }
  }
  const response = await page.request.get(new URL(href, page.url()).href);
  assert.equal((await response.body()).length, archive.length, 'the archive is served');
}

// A site whose music file holds nothing a decoder takes: the game says so in the log, not as an error, and
// plays on without it (the title and the visit as ever, the other sounds still there).
async function brokenSound(browser) {
  const site = join(scratch, 'site');
  cpSync(options.site, site, { recursive: true });
  // The assets travel in one .data file, itself gzip-packed; the runtime's script lists where each one
  // lies in it.
  const listing = /"filename":"\/sound\/bgm\.mp3","start":(\d+),"end":(\d+)/
    .exec(unpackedFile(site, 'game.js').toString('latin1'));
  const data = unpackedFile(site, 'game.data');
  data.fill(0x5A, Number(listing[1]), Number(listing[2]));
  repackFile(site, 'game.data', data);
  const broken = await serve(site, 0, '/');
  try {
    const page = await browser.newPage();
    watch(page, 'page');
    const log = [];
    page.on('console', (message) => log.push(message.text()));
    await page.goto(broken.url);
    await waitForFrames(page, 3);
    assert.equal(differingPixels(await canvasPixels(page), reference([]).title), 0, 'title differs');
    assert.ok(log.some((line) => line.includes('sound not loaded: sound/bgm.mp3')), `log: ${log.join(' | ')}`);
    assert.equal((await status(page)).sounds.length, 2, 'the two other sounds loaded');
    await clickCanvas(page, 320, 240);
    await waitFor(page, () => Module.kitStatus().audio === 'running');
    const frames = (await status(page)).frames;
    await waitForFrames(page, frames + 30);  // The visit runs on, without music.
    assert.ok((await status(page)).sounds.every((sound) => sound.sounding === 0), 'nothing should sound yet');
  } finally {
    broken.server.close();
  }
}

// A copy of the site whose music is `music` (bytes): the last file of the packed .data, so only its end
// and the package's size change in the runtime's listing.
function siteWithMusic(name, music) {
  return copyWithMusic(options.site, join(scratch, name), music);
}

// An MP3 of a steady tone lasting `seconds`, from sox and lame.
function toneMp3(seconds) {
  const wav = join(scratch, `tone-${seconds}.wav`), mp3 = join(scratch, `tone-${seconds}.mp3`);
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', wav, 'synth', String(seconds), 'sine', '440', 'vol', '0.5']);
  execFileSync('lame', ['--quiet', '-b', '64', wav, mp3]);
  return readFileSync(mp3);
}

async function startVisitWithMusic(browser, site) {
  const served = await serve(site, 0, '/');
  const page = await browser.newPage();
  watch(page, 'page');
  const log = [];
  page.on('console', (message) => log.push(message.text()));
  await page.goto(served.url);
  await waitForFrames(page, 3);
  assert.ok(log.some((line) => line.includes('sound decoded while playing: sound/bgm.mp3')), `log: ${log.join(' | ')}`);
  await clickCanvas(page, 320, 240);
  await waitFor(page, () => Module.kitStatus().audio === 'running' && Module.kitStatus().sounds[0].sounding === 1);
  return { page, served };
}

async function longMusic(browser) {
  // Seven minutes: decoded whole it would take 74 MB (44.1 kHz stereo); streamed, the file and a few blocks.
  const { page, served } = await startVisitWithMusic(browser, siteWithMusic('seven', toneMp3(420)));
  try {
    for (let second = 0; second < 4; second++) {
      const music = (await status(page)).sounds[0];
      assert.ok(music.streamed, 'the music should be streamed');
      assert.equal(music.sounding, 1, 'the music should sound');
      assert.ok(music.ahead[0] > 0.25, `only ${music.ahead[0]} s scheduled ahead`);
      await page.waitForTimeout(1000);
    }
    const heap = await page.evaluate(() => HEAP8.length);
    assert.ok(heap < 48 * 1024 * 1024, `the page holds ${heap} bytes of memory`);
  } finally {
    await page.close();
    served.server.close();
  }
}

// A main thread busy for three seconds (a slow phone, a long garbage collection) while the streamed music
// plays: the audio clock runs on past the second scheduled ahead and the page says the music is silent;
// within a second of the stall's end it is scheduled again, not restarted, the part the stall swallowed
// skipped so the music is where the clock says (as a held sound would be).
async function musicAfterStall(browser) {
  const { page, served } = await startVisitWithMusic(browser, siteWithMusic('stall', toneMp3(200)));
  try {
    await page.waitForTimeout(1000);
    const stall = await page.evaluate(() => {
      const before = Module.kitStatus();
      const begin = performance.now();
      while (performance.now() - begin < 3000) { /* The main thread stalls. */ }
      const after = Module.kitStatus();
      return { ahead: before.sounds[0].ahead[0], clock: after.audioTime - before.audioTime, dry: after.sounds[0] };
    });
    const stallEnd = Date.now();
    assert.ok(stall.dry.ahead[0] < 0, `the stall should have outrun the music: ${JSON.stringify(stall)}`);
    try {
      await page.waitForFunction(() => Module.kitStatus().sounds[0].ahead[0] > 0.25, null, { timeout: 1000 });
      console.log(`music_after_stall: dry for ${(-stall.dry.ahead[0]).toFixed(3)} s at the stall's end, ` +
                  `scheduled again within ${Date.now() - stallEnd} ms`);
    } catch (error) {
      assert.fail(`music not scheduled again within a second of the stall's end: ${JSON.stringify((await status(page)).sounds[0])}`);
    }
    assert.equal(stall.dry.sounding, 0, 'the page said the music sounded while it had run dry');
    const music = (await status(page)).sounds[0];
    assert.equal(music.sounding, 1);
    assert.equal(music.plays, 1, 'the music was restarted');
    // The audio clock moves in steps of a few milliseconds.
    const swallowed = stall.clock - stall.ahead;
    assert.ok(music.skipped[0] > swallowed - 0.05 && music.skipped[0] < swallowed + 0.5,
              `skipped ${music.skipped[0]} s of the music for ${swallowed} s the clock ran with nothing scheduled`);
  } finally {
    await page.close();
    served.server.close();
  }
}

// The game embedded as portals show it: a portal page on 127.0.0.2 frames the site on 127.0.0.1, at the
// game's own size, with a row's sandbox flags and allow list, the site's host sending a row's
// Content-Security-Policy and maybe unpacking our .gzip files itself. In every row the game starts at 1:1
// with its controls behind one button, a plate is taken, the save dialog's buttons work, and the receipt is
// downloaded with its exact bytes where the sandbox allows downloads; its exact text is offered to copy
// after every save. A host the game cannot run under says why on the page: never a silent failure.
const kPortalSandbox = 'allow-scripts allow-same-origin allow-pointer-lock allow-popups allow-downloads';
const kPolicy = "default-src 'self' 'wasm-unsafe-eval'";
const kEmbeddings = [
  // [what, sandbox, allow, the site host's Content-Security-Policy, it unpacks .gzip, CORS, expected]
  ['portal sandbox (no allow-forms)', kPortalSandbox, 'fullscreen; autoplay', null, false, false, 'download'],
  ['scripts only (no downloads, opaque origin)', 'allow-scripts', '', null, false, true, 'text'],
  ['strict Content-Security-Policy', kPortalSandbox, 'fullscreen', kPolicy, false, false, 'download'],
  ['host unpacks the .gzip files', kPortalSandbox, 'fullscreen', kPolicy, true, false, 'download'],
  ['policy without wasm-unsafe-eval', kPortalSandbox, '', "default-src 'self'", false, false,
   /Content-Security-Policy[^]*refused WebAssembly[^]*'wasm-unsafe-eval'/],
];

async function embedded(browser) {
  const receiptText = (bytes) => new TextDecoder('shift_jis').decode(bytes);
  for (const [what, sandbox, allow, policy, unpacking, cors, outcome] of kEmbeddings) {
    const headers = {};
    if (policy) headers['Content-Security-Policy'] = policy;
    if (cors) headers['Access-Control-Allow-Origin'] = '*';
    const site = await serve(options.site, 0, '/game/', { headers, unpacking, isolated: false });
    const portal = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(`<!doctype html><body style="margin:0"><h1>Portal</h1><iframe src="${site.url}" width="640" ` +
                   `height="480" style="border:0;display:block" sandbox="${sandbox}" allow="${allow}"></iframe>`);
    });
    await new Promise((done) => portal.listen(0, '127.0.0.2', done));
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 800, height: 640 } });
    try {
      const page = await context.newPage();
      // What the host's sandbox itself says when it refuses a download is the host's choice, not a fault.
      const log = [];
      page.on('console', (message) => {
        log.push(message.text());
        if (message.type() === 'error' && !/Download is disallowed/.test(message.text()) &&
            !(outcome instanceof RegExp)) problems.push(`${what}: console error: ${message.text()}`);
      });
      page.on('pageerror', (error) => problems.push(`${what}: page error: ${error.message}`));
      const downloads = [];
      page.on('download', (download) => downloads.push(download));
      await installClock(page);
      await page.goto(`http://127.0.0.2:${portal.address().port}/`);
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      // NETAPORON_SHOTS=DIR keeps what the portal shows at each step, to look at.
      const shot = async (step) => {
        if (!process.env.NETAPORON_SHOTS) return;
        const row = kEmbeddings.findIndex((embedding) => embedding[0] === what);
        await page.screenshot({ path: join(process.env.NETAPORON_SHOTS, `embedded-${row}-${step}.png`) });
      };
      if (outcome instanceof RegExp) {
        await frame.locator('#failure').waitFor({ state: 'visible', timeout: 30000 });
        assert.match(await frame.locator('#failure').innerText(), outcome, `${what}: ${log.join(' | ')}`);
        await shot('failure');
        continue;
      }
      // Polled from here: Playwright's own waiting evaluates its test in the page, which the policy refuses.
      const started = () => frame.evaluate(() => window.Module && Module.kitStatus && Module.kitStatus().frames >= 3);
      for (let i = 0; i < 300 && !(await started()); i++) await page.waitForTimeout(100);
      if (!(await started())) {
        assert.fail(`${what}: the game did not start; it says: ${await frame.locator('body').innerText()} | ${log.join(' | ')}`);
      }
      const frameStatus = () => frame.evaluate(() => Module.kitStatus());
      // The whole game at 1:1 in the frame, the controls behind one small button.
      const box = await frame.locator('#screen').boundingBox();
      const iframe = await page.locator('iframe').boundingBox();
      assert.deepEqual([box.x - iframe.x, box.y - iframe.y, box.width, box.height], [0, 0, kWidth, kHeight], `${what}: not 1:1`);
      assert.equal(await frame.locator('#controls').isVisible(), false, `${what}: the controls cover the game`);
      await frame.locator('#menu-button').click();
      assert.equal(await frame.locator('#sound-button').isVisible(), true, `${what}: the menu shows no controls`);
      await shot('menu');
      // The controls work in every sandbox: sound off and on (kept only where the origin has storage), and
      // fullscreen offered exactly where the portal allows it.
      for (const muted of [true, false]) {
        await frame.locator('#sound-button').click();
        assert.equal((await frameStatus()).muted, muted, `${what}: the sound control`);
      }
      assert.equal(await frame.locator('#fullscreen-button').isVisible(), allow.includes('fullscreen'),
                   `${what}: fullscreen offered against the allow list`);
      const at = (x, y) => ({ x: box.x + x + 0.5, y: box.y + y + 0.5 });
      await page.mouse.click(at(320, 240).x, at(320, 240).y);
      await page.clock.runFor(1000);
      assert.equal((await frameStatus()).sounds[0].plays, 1, `${what}: the visit did not start`);
      assert.equal(await frame.locator('#sound-button').isVisible(), false, `${what}: the menu stayed over the game`);
      // Clicks over the lanes until a plate is taken (the take sound plays once for every plate).
      for (let step = 0; step < 120 && (await frameStatus()).sounds[1].plays === 0; step++) {
        for (let k = 0; k < 16; k++) {
          const point = at(20 + ((step * 16 + k) * 37) % 600, 40 + 120 * (k % 4));
          await page.mouse.click(point.x, point.y);
        }
        await page.clock.runFor(250);
      }
      assert.ok((await frameStatus()).sounds[1].plays > 0, `${what}: no plate taken: ${JSON.stringify(await frameStatus())}`);
      await shot('playing');
      for (let wait = 0; wait < 90 && (await frameStatus()).sounds[2].plays === 0; wait++) await page.clock.runFor(1000);
      const plates = (await frameStatus()).sounds[1].plays;
      assert.equal((await frameStatus()).sounds[2].plays, 1, `${what}: no bill`);
      await page.clock.runFor(100);
      const expected = reference([plates]).receipt(plates);

      // A right click at the bill opens the save dialog; a button in a dialog closes it.
      const openDialog = async () => {
        await page.mouse.click(at(320, 240).x, at(320, 240).y, { button: 'right' });
        await page.clock.runFor(100);
        await frame.locator('#save-dialog[open]').waitFor({ timeout: 10000 });
      };
      const press = async (button) => {
        await frame.locator(button).click();
        await page.clock.runFor(300);
        assert.equal(await frame.locator('dialog[open]').count(), 0, `${what}: ${button} left a dialog open`);
      };
      await openDialog();
      assert.equal(await frame.locator('#save-dialog input').inputValue(), '', `${what}: a name offered the first time`);
      // An empty name is refused, with the error box (its OK closes it).
      await frame.locator('#save-dialog button[value=save]').click();
      await page.clock.runFor(100);
      await frame.locator('#error-box[open]').waitFor({ timeout: 10000 });
      await press('#error-box button');
      await openDialog();
      await press('#save-dialog button[value=cancel]');
      // Saved: the exact bytes downloaded where the sandbox lets them, and always the note and the text.
      await openDialog();
      await frame.locator('#save-dialog input').fill('receipt');
      await shot('dialog');
      await press('#save-dialog button[value=save]');
      assert.equal(await frame.locator('#error-box[open]').count(), 0, `${what}: an error box after saving`);
      await frame.locator('#receipt').waitFor({ state: 'visible', timeout: 10000 });
      await shot('note');
      const note = await frame.locator('#receipt').innerText();
      assert.match(note, /「receipt\.txt」で保存しました[^]*Saved as receipt\.txt/, `${what}: ${note}`);
      await frame.locator('#receipt-show').click();
      assert.equal(await frame.locator('#receipt-text').inputValue(), receiptText(expected).replaceAll('\r\n', '\n'),
                   `${what}: the text offered`);
      assert.equal((await frameStatus()).receipt.text, receiptText(expected), `${what}: the text to copy`);
      if (outcome === 'download') {
        for (let i = 0; i < 50 && !downloads.length; i++) await page.waitForTimeout(100);
        assert.equal(downloads.length, 1, `${what}: no download`);
        assert.equal(downloads[0].suggestedFilename(), 'receipt.txt');
        assert.deepEqual(readFileSync(await downloads[0].path()), expected, `${what}: receipt bytes`);
      }
      await shot('saved');
    } finally {
      await context.close();
      portal.close();
      await stop(site.server);
    }
  }
}

async function secondTab(browser, url) {
  const context = await browser.newContext();
  const first = await context.newPage();
  watch(first, 'first tab');
  await first.goto(url);
  await waitForFrames(first, 3);
  const second = await context.newPage();
  watch(second, 'second tab');
  const fetched = [];
  second.on('request', (request) => { if (/\/game\.[0-9a-f]+\./.test(request.url())) fetched.push(request.url()); });
  await second.goto(url);
  await second.locator('#notice').waitFor({ state: 'visible', timeout: 30000 });
  assert.match(await second.locator('#notice').textContent(), /ほかのタブで開いています.*another tab/s);
  assert.equal(await second.locator('#screen').isVisible(), false);
  const frames = (await status(first)).frames;
  await waitForFrames(first, frames + 5);  // The first tab plays on.
  assert.equal(await second.locator('#notice').isVisible(), true, 'the second tab started while the first plays');
  assert.deepEqual(fetched, [], 'the waiting tab downloaded the game');
  // The first tab closed: the waiting one starts by itself.
  await first.close();
  await waitForFrames(second, 3);
  assert.equal(await second.locator('#notice').isVisible(), false);
  assert.equal(differingPixels(await canvasPixels(second), reference([]).title), 0, 'second tab title differs');
  await context.close();

  // Served over plain HTTP from a named host the page is no secure context and has no Web Locks: the game
  // says so in the log and runs unguarded, in both tabs.
  const plain = await browser.newContext();
  const insecureUrl = url.replace('127.0.0.1', kPlainHttpHost);
  const tabs = [await plain.newPage(), await plain.newPage()];
  for (const [i, tab] of tabs.entries()) {
    watch(tab, `plain-HTTP tab ${i + 1}`);
    const log = [];
    tab.on('console', (message) => log.push(message.text()));
    await tab.goto(insecureUrl);
    await waitForFrames(tab, 3);
    assert.deepEqual(await tab.evaluate(() => [window.isSecureContext, 'locks' in navigator]), [false, false]);
    assert.ok(log.some((line) => line.includes('Web Locks unavailable')), `log: ${log.join(' | ')}`);
  }
  const counts = await Promise.all(tabs.map(async (tab) => (await status(tab)).frames));
  await Promise.all(tabs.map((tab, i) => waitForFrames(tab, counts[i] + 5)));  // Both play.
  await plain.close();
}

// The display's refresh rate does not change the game's pace: with animation frames at 50 to 144 Hz
// (the page's clock run by hand) the game shows 60 frames a second.
async function refreshRates(browser, url) {
  for (const hertz of [50, 60, 75, 120, 144]) {
    const context = await browser.newContext();
    const page = await context.newPage();
    watch(page, `page at ${hertz} Hz`);
    await installClock(page);
    // Animation frames at the display's refreshes, on the page's (fake) clock.
    await page.addInitScript((period) => {
      window.requestAnimationFrame = (callback) => {
        const now = performance.now();
        const next = (Math.floor(now / period) + 1) * period;
        return setTimeout(() => callback(next), next - now);
      };
    }, 1000 / hertz);
    await page.goto(url);
    await waitForFrames(page, 3);
    // Frames against the page's own clock, which also moves on by itself between the steps run here.
    const sample = () => page.evaluate(() => ({ ...Module.kitStatus(), now: performance.now() }));
    await page.clock.runFor(500);
    const start = await sample();
    await page.clock.runFor(5000);
    const end = await sample();
    const fps = (end.frames - start.frames) * 1000 / (end.now - start.now);
    assert.ok(Math.abs(fps - 60) <= 0.5, `${hertz} Hz display: ${fps.toFixed(2)} frames per second`);
    assert.ok(Math.abs(1000 / end.refreshInterval - hertz) < 2 || hertz !== 60,
              `refresh measured as ${1000 / end.refreshInterval} Hz`);
    await context.close();
  }
}

const cases = { title_and_start: titleAndStart, inactive, hidden_page: hiddenPage, visit_bill_receipt: visitBillReceipt,
                touch, broken_sound: brokenSound, second_tab: secondTab, refresh_rates: refreshRates, offline,
                truncated_data: truncatedData, installable, notices, fit, load_progress: loadProgress,
                fullscreen_fit: fullscreenFit,
                load_failure: loadFailure, controls, long_music: longMusic, music_after_stall: musicAfterStall,
                embedded };
if (!cases[testCase]) {
  console.error(`unknown case '${testCase}'; one of: ${Object.keys(cases).join(', ')}`);
  process.exit(2);
}
// Under a folder of the server, as on a shared static host: the page must use relative links only.
const { server, url } = await serve(options.site, 0, '/shop/netaporon/');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: kChromiumFlags });
let failed = false;
try {
  await cases[testCase](browser, url);
  assert.deepEqual(problems, [], 'the page reported problems');
  console.log(`${testCase}: passed`);
} catch (error) {
  failed = true;
  console.error(`${testCase}: FAILED\n${error.stack || error}`);
  if (problems.length) console.error(problems.join('\n'));
} finally {
  await browser.close();
  server.close();
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
