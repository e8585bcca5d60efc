// The web build's figures, printed as "name: value unit":
//   web_site_raw                   the files the page uses (all of the site but the notices and the source
//                                  archive) as they lie: what a host that compresses nothing stores and sends
//   web_site_gzip                  the same, each as a gzip -9 server would send it (a packed file as it is)
//   web_site_part_*                each part of it as it lies (the runtime, the packed wasm and data; the rest)
//   web_transfer_uncompressed_host the bytes a host that compresses nothing sent for a first visit: the page
//                                  up to its first frame and the service worker's copy for playing offline
//   web_first_frame_ms             navigation start to the first frame of a first visit over a simulated
//                                  10 Mbit/s line with 40 ms round trips (median of 3)
//   web_load_to_first_frame        the same on the unthrottled loopback (median of 3 loads)
//   web_refresh                    the display refresh the page measured
//   web_refreshes_delivered        animation frames the browser delivered per second over the visit
//   web_visit_fps                  frames per second over one whole visit in real time (the goal: >= 59.5)
//   visit_seconds_web[_clicking]   3600 game frames from the first click, quiet and clicking six times a
//   game_fps_web[_clicking]        second, in real time, and the game frames a second over them
//   sound_latency_web[_mean]       the clicking visit's plays: from PlaySound to its first sample's time in
//                                  the Web Audio graph (worst and mean), and how many plays
//   sound_base_latency_web,        the browser's own buffering after that (AudioContext baseLatency and
//   sound_output_latency_web       outputLatency), reported beside it, not counted
//   click_to_sound_web_*           a click's input event to the take sound's first sample due in the audio
//                                  graph plus the browser's outputLatency (median, worst, takes)
//   web_busiest_frame_*            the busiest frame of the same scripted headless visit, wasm in Chromium
//                                  against native, and their ratio (the goal: <= 3)
//   node web_bench.mjs --site DIR --modules DIR --bench-dir DIR --native FRAME_COST --assets DIR
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';
import { serve } from '../../tests/web/serve.mjs';

const { values: options } = parseArgs({
  options: { site: { type: 'string' }, modules: { type: 'string' }, 'bench-dir': { type: 'string' },
             native: { type: 'string' }, assets: { type: 'string' } },
});
const { chromium } = await import(resolve(options.modules, 'playwright-core', 'index.mjs'));
const flags = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const figure = (name, value, unit) => console.log(`${name}: ${value} ${unit}`);
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

const kNotForPlaying = /^(notices\.html|netaporon-web-source\.tar\.gz)$/;
let raw = 0, gzip = 0;
const parts = { js: 0, wasm: 0, data: 0, rest: 0 };
for (const name of readdirSync(options.site).filter((file) => !kNotForPlaying.test(file))) {
  const bytes = readFileSync(join(options.site, name));
  raw += bytes.length;
  gzip += Math.min(bytes.length, gzipSync(bytes, { level: 9 }).length);
  const part = /^game\.[0-9a-f]+\.(js|wasm|data)(\.gzip)?$/.exec(name);
  parts[part ? part[1] : 'rest'] += bytes.length;
}
figure('web_site_raw', (raw / 1024).toFixed(0), 'KiB');
figure('web_site_gzip', (gzip / 1024).toFixed(0), 'KiB');
for (const [part, bytes] of Object.entries(parts)) figure(`web_site_part_${part}`, (bytes / 1024).toFixed(0), 'KiB');

const site = await serve(options.site);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: flags });
try {
  const loads = [];
  for (let i = 0; i < 3; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 0);
    loads.push(await page.evaluate(() => Module.kitStatus().firstFrameAt));
    await context.close();
  }
  figure('web_load_to_first_frame', median(loads).toFixed(0), 'ms');

  // A first visit from a host that compresses nothing (the loopback server), counted at the server: the
  // page to its first frame, then the worker's copy (it takes what the page verified and fetches the rest).
  {
    const own = await serve(options.site);
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(own.url);
    await page.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 0);
    await page.evaluate(async () => (await navigator.serviceWorker.ready).active.state);
    figure('web_transfer_uncompressed_host', (own.sent() / 1024).toFixed(0), 'KiB');
    await context.close();
    own.server.close();
  }

  // First visits over a slow line: 10 Mbit/s each way, 40 ms round trips.
  const slow = [];
  for (let i = 0; i < 3; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const session = await context.newCDPSession(page);
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
      downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    await page.goto(site.url);
    await page.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 0, null,
                               { timeout: 60000 });
    slow.push(await page.evaluate(() => Module.kitStatus().firstFrameAt));
    await context.close();
  }
  figure('web_first_frame_ms', median(slow).toFixed(0), 'ms');

  const page = await browser.newPage();
  await page.goto(site.url);
  await page.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10);
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + 320, box.y + 240);
  await page.waitForFunction(() => Module.kitStatus().sounds[0].plays === 1);
  const start = await page.evaluate(() => [Module.kitStatus().frames, performance.now(), 0, Module.kitStatus().refreshes]);
  await page.waitForFunction(() => Module.kitStatus().sounds[2].plays === 1, null, { timeout: 120000, polling: 100 });
  const end = await page.evaluate(() => [Module.kitStatus().frames, performance.now(), Module.kitStatus().refreshInterval,
                                         Module.kitStatus().refreshes]);
  figure('web_refresh', (1000 / end[2]).toFixed(1), 'Hz');
  // How many refreshes the browser itself delivered: on a busy machine it skips some, and no page can
  // show more frames than that.
  figure('web_refreshes_delivered', ((end[3] - start[3]) * 1000 / (end[1] - start[1])).toFixed(2), 'per s');
  figure('web_visit_fps', ((end[0] - start[0]) * 1000 / (end[1] - start[1])).toFixed(2), 'fps');
  await page.close();

  // Fullscreen on a 1366 x 768 screen: the page draws #view (the canvas enlarged to 2x and reduced smoothly
  // to 1024 x 768) after every frame. Its cost as the page records it over five seconds of a visit, and
  // with the drawing finished each time (a one-pixel read of #view waits for it).
  {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, screen: { width: 1366, height: 768 } });
    const fullPage = await context.newPage();
    await fullPage.goto(site.url);
    await fullPage.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10);
    await fullPage.locator('#fullscreen-button').click();
    await fullPage.waitForFunction(() => document.fullscreenElement !== null);
    await fullPage.mouse.click(683, 384);
    await fullPage.waitForTimeout(5000);
    const costs = await fullPage.evaluate(() => Module.kitStatus().viewCostsMs);
    const flushed = await fullPage.evaluate(() => {
      const view = document.getElementById('view'), context = view.getContext('2d');
      const times = [];
      for (let i = 0; i < 60; i++) {
        const started = performance.now();
        window.netaporonPresent();
        context.getImageData(0, 0, 1, 1);
        times.push(performance.now() - started);
      }
      return times;
    });
    const p95 = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length * 0.95)];
    figure('web_view_1366x768_median', median(costs).toFixed(2), 'ms');
    figure('web_view_1366x768_p95', p95(costs).toFixed(2), 'ms');
    figure('web_view_1366x768_flushed_median', median(flushed).toFixed(2), 'ms');
    await context.close();
  }

  // A visit's wall time: 3600 game frames from the first click, with the player quiet or clicking on the
  // lanes six times a second (input events are tasks that compete with the page's timers).
  for (const clicking of [false, true]) {
    const visitPage = await browser.newPage();
    await visitPage.goto(site.url);
    await visitPage.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10);
    const screen = await visitPage.locator('#screen').boundingBox();
    await visitPage.mouse.click(screen.x + 320, screen.y + 240);
    const first = await visitPage.evaluate(() => [Module.kitStatus().frames, performance.now()]);
    const clicker = clicking ? setInterval(() => visitPage.mouse.click(screen.x + 320, screen.y + 300).catch(() => {}), 166)
                             : null;
    const last = await visitPage.waitForFunction((target) => Module.kitStatus().frames >= target &&
                                                 [Module.kitStatus().frames, performance.now()],
                                                 first[0] + 3600, { timeout: 180000, polling: 'raf' });
    const [frames, at] = await last.jsonValue();
    if (clicker) clearInterval(clicker);
    const seconds = (at - first[1]) / 1000 * 3600 / (frames - first[0]);
    const suffix = clicking ? '_clicking' : '';
    figure(`visit_seconds_web${suffix}`, seconds.toFixed(2), 's');
    figure(`game_fps_web${suffix}`, (3600 / seconds).toFixed(2), 'fps');
    if (clicking) {
      // Every play of the visit (music, taken plates, the jingle): from the call to its first sample's
      // time in the audio graph. The browser's own buffering comes after it and is printed beside it.
      const sound = await visitPage.evaluate(() => Module.kitStatus());
      figure('sound_latency_web', sound.latency.worstMs.toFixed(2), 'ms');
      figure('sound_latency_web_mean', sound.latency.meanMs.toFixed(2), 'ms');
      figure('sound_plays_web', sound.latency.plays, 'plays');
      figure('sound_base_latency_web', sound.baseLatencyMs.toFixed(2), 'ms');
      figure('sound_output_latency_web', sound.outputLatencyMs.toFixed(2), 'ms');
    }
    await visitPage.close();
  }

  // Click to sound: from each click's input event (its timeStamp) to the take sound's first sample due in
  // the audio graph, plus the output latency the browser reports. A click every 450 ms on the third lane
  // for 30 s; each take is set against the click just before it.
  {
    const clickPage = await browser.newPage();
    await clickPage.goto(site.url);
    await clickPage.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10);
    const screen = await clickPage.locator('#screen').boundingBox();
    await clickPage.evaluate(() => {
      window.benchClicks = [];
      window.addEventListener('pointerdown', (event) => window.benchClicks.push(event.timeStamp), true);
    });
    // The canvas may be shown larger than 640 x 480: canvas pixels scale to the page's.
    const at = (x, y) => [screen.x + x * screen.width / 640, screen.y + y * screen.height / 480];
    await clickPage.mouse.click(...at(320, 240));
    await clickPage.waitForFunction(() => Module.kitStatus().sounds[0].plays === 1);
    await clickPage.mouse.move(...at(320, 280));
    for (let i = 0; i < 66; i++) {
      await clickPage.mouse.down();
      await clickPage.mouse.up();
      await clickPage.waitForTimeout(450);
    }
    const heard = await clickPage.evaluate(() => {
      const status = Module.kitStatus();
      const output = Math.max(0, status.outputLatencyMs);
      return status.sounds[1].due.map((due) => {
        const before = window.benchClicks.filter((at) => at <= due);
        return before.length && due - before[before.length - 1] < 400 ? due - before[before.length - 1] + output : -1;
      }).filter((ms) => ms >= 0);
    });
    const status = await clickPage.evaluate(() => Module.kitStatus());
    if (heard.length) {
      figure('click_to_sound_web_median', median(heard.slice()).toFixed(2), 'ms');
      figure('click_to_sound_web_worst', Math.max(...heard).toFixed(2), 'ms');
    }
    figure('click_to_sound_web_takes', heard.length, 'takes');
    figure('click_to_sound_web_output_latency', status.outputLatencyMs.toFixed(2), 'ms');
    figure('click_to_sound_web_base_latency', status.baseLatencyMs.toFixed(2), 'ms');
    await clickPage.close();
  }

  // The frame-cost program as wasm, on a bare page of its own.
  writeFileSync(join(options['bench-dir'], 'index.html'),
    '<!doctype html><meta charset="utf-8"><script>var Module = {arguments: ["/"]};</script>' +
    '<script src="frame_cost.js"></script>');
  const bench = await serve(options['bench-dir']);
  const lines = [];
  const benchPage = await browser.newPage();
  benchPage.on('console', (message) => lines.push(message.text()));
  await benchPage.goto(bench.url);
  await benchPage.waitForFunction(() => window.Module && Module.calledRun, null, { timeout: 30000 });
  for (let i = 0; i < 600 && !lines.some((line) => line.startsWith('frame_cost_mean')); i++) {
    await benchPage.waitForTimeout(100);
  }
  bench.server.close();
  const busiest = (text) => Number(/frame_cost_busiest: ([\d.]+) us/.exec(text)[1]);
  const wasm = busiest(lines.join('\n'));
  const native = busiest(execFileSync(options.native, [options.assets]).toString());
  figure('web_busiest_frame_wasm', (wasm / 1000).toFixed(3), 'ms');
  figure('web_busiest_frame_native', (native / 1000).toFixed(3), 'ms');
  figure('web_busiest_frame_ratio', (wasm / native).toFixed(2), 'x');
} finally {
  await browser.close();
  site.server.close();
}
