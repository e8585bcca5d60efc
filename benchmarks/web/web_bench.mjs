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
//                                  graph plus the browser's outputLatency (median, worst, takes), Chromium
//                                  pinned to --cpus; click_to_sound_web_busy_* the same with stress-ng --cpu 4
//                                  (nice 0) on those CPUs too
//   cpu_title_web, cpu_paused_web  % of one core all of Chromium's processes used over 60 s for the page on
//                                  the title, and in a visit with the page hidden (the game paused, the
//                                  AudioContext suspended); pinned to --cpus
//   music_gaps_web_<quiet|busy>    runs of 5 ms or more of digital silence inside 40 s of a clicking visit's
//                                  music (a 1 kHz tone put in the site), heard at a private PulseAudio null
//                                  sink (tests/support/pulse_capture.sh), and the longest; quiet and busy
//   web_busiest_frame_*            the busiest frame of the same scripted headless visit, wasm in Chromium
//                                  against native, and their ratio (the goal: <= 3)
//   node web_bench.mjs --site DIR --modules DIR --bench-dir DIR --native FRAME_COST --assets DIR
//                      [--cpus 2|LIST|0] [--only load,visit,view,click,cpu,music,frame]
// --cpus N holds Chromium (every process) and the hogs of the sound and CPU figures to the machine's last N
// CPUs, as on an N-core machine (default 2; or a list, --cpus 5,6; 0 leaves them free). The other figures
// run in a browser left free, as before.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';
import { serve } from '../../tests/web/serve.mjs';
import { openUndrivenPage } from '../../tests/web/undriven_page.mjs';
import { siteWithMusic } from '../../tests/web/site_files.mjs';

const { values: options } = parseArgs({
  options: { site: { type: 'string' }, modules: { type: 'string' }, 'bench-dir': { type: 'string' },
             native: { type: 'string' }, assets: { type: 'string' }, cpus: { type: 'string', default: '2' },
             only: { type: 'string', default: 'load,visit,view,click,cpu,music,frame' } },
});
const sections = new Set(options.only.split(','));
const here = dirname(fileURLToPath(import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'netaporon-web-bench-'));
const { chromium } = await import(resolve(options.modules, 'playwright-core', 'index.mjs'));
const flags = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const figure = (name, value, unit) => console.log(`${name}: ${value} ${unit}`);
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

if (sections.has('load')) {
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
}

// A process's CPUs as /proc/PID/status lists them ("0-3,8"), one number each.
const allowedCpus = (pid) => /Cpus_allowed_list:\s*(\S+)/.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1]
  .split(',').flatMap((range) => {
    const [first, last = first] = range.split('-').map(Number);
    return Array.from({ length: last - first + 1 }, (_, i) => first + i);
  });
// The CPUs the sound and CPU figures run on: the last N the bench may use, or a list; none for 0.
const pinnedCpus = options.cpus.includes(',') ? options.cpus.split(',').map(Number)
  : Number(options.cpus) ? allowedCpus('self').slice(-Number(options.cpus)) : [];
const pinnedPrefix = pinnedCpus.length ? ['taskset', '-c', pinnedCpus.join(',')] : [];

// Every process below this one: pid -> { parent, comm, ticks (user and system CPU so far) }.
function descendants() {
  const parents = new Map();
  for (const name of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), { parent: Number(fields[1]), comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
                                  ticks: Number(fields[11]) + Number(fields[12]) });
    } catch { /* Gone meanwhile. */ }
  }
  const below = new Map();
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, entry] of parents) {
      if (!below.has(pid) && (entry.parent === process.pid || below.has(entry.parent))) {
        below.set(pid, entry);
        grew = true;
      }
    }
  }
  return below;
}
// Chromium's: the browser, its zygotes, renderers and utility processes (GPU, audio, network), not the
// hogs or the sound server.
const chromiumProcesses = () => new Map([...descendants()].filter(([, entry]) => /^chrom/.test(entry.comm)));

// Chromium held to the pinned CPUs through a launcher that sets the affinity and then becomes the browser;
// every process it starts inherits it. Checked: a process of the browser on other CPUs fails the bench.
async function launchPinned(env = {}, extra = {}) {
  let executablePath = '/usr/bin/chromium';
  if (pinnedCpus.length) {
    executablePath = join(scratch, 'chromium-pinned');
    writeFileSync(executablePath, `#!/bin/sh\nexec ${pinnedPrefix.join(' ')} /usr/bin/chromium "$@"\n`);
    chmodSync(executablePath, 0o755);
  }
  const pinned = await chromium.launch({ executablePath, headless: true, args: flags, env: { ...process.env, ...env },
                                         ...extra });
  checkPinned();
  return pinned;
}
function checkPinned() {
  if (!pinnedCpus.length) return;
  const expected = pinnedCpus.join(',');
  for (const [pid, entry] of chromiumProcesses()) {
    let allowed;
    try {
      allowed = allowedCpus(pid).join(',');
    } catch {
      continue;  // Gone meanwhile.
    }
    if (allowed !== expected) throw new Error(`${entry.comm} (${pid}) runs on CPUs ${allowed}, not ${expected}`);
  }
}

// stress-ng --cpu N at nice 0 on the pinned CPUs while `work` runs.
async function withHogs(count, work) {
  if (!count) return work();
  const hogs = spawn(pinnedPrefix[0] ?? 'stress-ng', [...pinnedPrefix.slice(1), ...(pinnedPrefix.length ? ['stress-ng'] : []),
                                                         '--cpu', String(count), '--quiet'],
                     { detached: true, stdio: 'ignore' });
  const exited = new Promise((done) => hogs.on('exit', done));
  await new Promise((done) => setTimeout(done, 1000));
  try {
    return await work();
  } finally {
    process.kill(-hogs.pid, 'SIGTERM');
    await exited;
  }
}

const site = await serve(options.site);
const browser = ['load', 'visit', 'view', 'frame'].some((name) => sections.has(name)) &&
  await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: flags });
if (browser) try {
  if (sections.has('load')) {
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

  }
  if (sections.has('visit')) {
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

  }
  if (sections.has('view')) {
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

  }
  if (sections.has('visit')) {
    // A visit's wall time: 3600 game frames from the first click, with the player quiet or clicking on the
    // lanes six times a second (input events are tasks that compete with the page's timers).
    for (const clicking of [false, true]) {
      const visitPage = await browser.newPage();
      await visitPage.goto(site.url);
      await visitPage.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10);
      const screen = await visitPage.locator('#screen').boundingBox();
      // The canvas may be shown larger than 640 x 480: canvas pixels scale to the page's.
      const onCanvas = (x, y) => [screen.x + x * screen.width / 640, screen.y + y * screen.height / 480];
      await visitPage.mouse.click(...onCanvas(320, 240));
      const first = await visitPage.evaluate(() => [Module.kitStatus().frames, performance.now()]);
      // On the third lane, where plates pass to be taken.
      const clicker = clicking ? setInterval(() => visitPage.mouse.click(...onCanvas(320, 280)).catch(() => {}), 166)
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

  }
  if (sections.has('frame')) {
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
  }
} finally {
  await browser.close();
}

// Click to sound: from each click's input event (its timeStamp) to the take sound's first sample due in the
// audio graph, plus the output latency the browser reports. A click every 450 ms on the third lane for 30 s;
// each take is set against the click just before it. Figures named click_to_sound_web`suffix`_*.
async function clickToSound(pinned, suffix) {
  const clickPage = await pinned.newPage();
  await clickPage.goto(site.url);
  await clickPage.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10, null,
                                  { timeout: 60000 });
  checkPinned();
  const screen = await clickPage.locator('#screen').boundingBox();
  await clickPage.evaluate(() => {
    window.benchClicks = [];
    window.addEventListener('pointerdown', (event) => window.benchClicks.push(event.timeStamp), true);
  });
  // The canvas may be shown larger than 640 x 480: canvas pixels scale to the page's.
  const at = (x, y) => [screen.x + x * screen.width / 640, screen.y + y * screen.height / 480];
  await clickPage.mouse.click(...at(320, 240));
  await clickPage.waitForFunction(() => Module.kitStatus().sounds[0].plays === 1, null, { timeout: 60000 });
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
    figure(`click_to_sound_web${suffix}_median`, median(heard.slice()).toFixed(2), 'ms');
    figure(`click_to_sound_web${suffix}_worst`, Math.max(...heard).toFixed(2), 'ms');
  }
  figure(`click_to_sound_web${suffix}_takes`, heard.length, 'takes');
  figure(`click_to_sound_web${suffix}_output_latency`, status.outputLatencyMs.toFixed(2), 'ms');
  figure(`click_to_sound_web${suffix}_base_latency`, status.baseLatencyMs.toFixed(2), 'ms');
  await clickPage.close();
}

// The ticks (user and system) all of Chromium's processes use over `seconds`, as % of one core. Nothing
// else drives the page meanwhile.
async function chromiumCpu(seconds) {
  const before = chromiumProcesses();
  const started = performance.now();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = chromiumProcesses();
  const elapsed = (performance.now() - started) / 1000;
  let ticks = 0;
  for (const [pid, entry] of after) ticks += entry.ticks - (before.get(pid)?.ticks ?? 0);
  const perSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  return ticks / perSecond / elapsed * 100;
}

// A copy of the site whose music is a steady 1 kHz tone at half scale for 60 s (held whole, as the game's
// own music is; no loop within what is measured): it has no silence of its own, so any in the recording is
// the sound path's.
function toneSite() {
  const wav = join(scratch, 'tone.wav'), mp3 = join(scratch, 'tone.mp3');
  execFileSync('sox', ['-V1', '-n', '-r', '44100', '-c', '2', '-b', '16', wav, 'synth', '60', 'sine', '1000', 'vol', '0.5']);
  execFileSync('lame', ['--quiet', '-b', '128', wav, mp3]);
  return siteWithMusic(options.site, join(scratch, 'tone-site'), readFileSync(mp3));
}

// A private PulseAudio server with a null sink, recorded (tests/support/pulse_capture.sh), its server and
// recorder on the pinned CPUs too: { server (PULSE_SERVER), frames() (the recording so far), stop() }.
async function startCapture() {
  const raw = join(scratch, 'pulse.raw'), ready = join(scratch, 'pulse.ready');
  rmSync(raw, { force: true });
  rmSync(ready, { force: true });
  const script = spawn(join(here, '..', '..', 'tests', 'support', 'pulse_capture.sh'), [raw, ready],
                       { detached: true, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((done) => script.on('exit', done));
  for (let tries = 0; !existsSync(ready); tries++) {
    if (tries > 200 || script.exitCode !== null) throw new Error('the PulseAudio capture did not start');
    await new Promise((done) => setTimeout(done, 100));
  }
  if (pinnedCpus.length) {
    for (const pid of execFileSync('pgrep', ['-s', String(script.pid)]).toString().split(/\s+/).filter(Boolean)) {
      try {
        execFileSync('taskset', ['-a', '-p', '-c', pinnedCpus.join(','), pid], { stdio: 'ignore' });
      } catch { /* Gone meanwhile. */ }
    }
  }
  return {
    server: readFileSync(ready, 'utf8').trim().split('=')[1],
    frames: () => readFileSync(raw),
    stop: async () => {
      process.kill(script.pid, 'SIGTERM');
      await exited;
    },
  };
}

// Runs of 5 ms or more of digital silence (both channels within +-8) in s16 stereo frames, in ms.
function gapLengthsMs(bytes) {
  const samples = new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4) * 2);
  const gaps = [];
  let run = 0;
  for (let i = 0; i + 1 < samples.length; i += 2) {
    if (Math.abs(samples[i]) <= 8 && Math.abs(samples[i + 1]) <= 8) {
      run++;
    } else {
      if (run >= 44100 * 5 / 1000) gaps.push(run * 1000 / 44100);
      run = 0;
    }
  }
  if (run >= 44100 * 5 / 1000) gaps.push(run * 1000 / 44100);
  return gaps;
}

// A clicking visit (a click every 450 ms on the third lane) with the tone as its music, heard at the sink;
// the gaps in the first 40 s from the music's first sample. Figures music_gaps_web_`name`[_longest].
const kMusicSeconds = 40;
async function musicGaps(folder, name, hogs) {
  const tone = await serve(folder);
  const capture = await startCapture();
  try {
    // Playwright mutes a headless browser unless told not to.
    const pinned = await launchPinned({ PULSE_SERVER: capture.server }, { ignoreDefaultArgs: ['--mute-audio'] });
    try {
      await withHogs(hogs, async () => {
        const page = await pinned.newPage();
        await page.goto(tone.url);
        await page.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10, null,
                                   { timeout: 60000 });
        checkPinned();
        const screen = await page.locator('#screen').boundingBox();
        const at = (x, y) => [screen.x + x * screen.width / 640, screen.y + y * screen.height / 480];
        await page.mouse.click(...at(320, 240));
        await page.waitForFunction(() => Module.kitStatus().sounds[0].plays === 1, null, { timeout: 60000 });
        await page.mouse.move(...at(320, 280));
        for (const end = Date.now() + (kMusicSeconds + 3) * 1000; Date.now() < end;) {
          await page.mouse.down();
          await page.mouse.up();
          await page.waitForTimeout(450);
        }
        await page.close();
      });
    } finally {
      await pinned.close();
    }
    const recorded = capture.frames();
    let start = 0;
    while (start + 4 <= recorded.length && recorded.readUInt32LE(start) === 0) start += 4;
    const music = recorded.subarray(start, start + kMusicSeconds * 44100 * 4);
    if (start + 4 > recorded.length) throw new Error('no music in the recording: does Chromium reach PulseAudio?');
    if (music.length < kMusicSeconds * 44100 * 4) {
      throw new Error(`the recording holds only ${(music.length / 4 / 44100).toFixed(1)} s of music`);
    }
    const gaps = gapLengthsMs(music);
    figure(`music_gaps_web_${name}`, gaps.length, 'gaps');
    figure(`music_gaps_web_${name}_longest`, (gaps.length ? Math.max(...gaps) : 0).toFixed(1), 'ms');
  } finally {
    await capture.stop();
    tone.server.close();
  }
}

try {
  if (sections.has('music')) {
    const folder = toneSite();
    await musicGaps(folder, 'quiet', 0);
    await musicGaps(folder, 'busy', 4);
  }
  if (sections.has('click') || sections.has('cpu')) {
    const pinned = await launchPinned();
    try {
      if (sections.has('click')) {
        await clickToSound(pinned, '');
        await withHogs(4, () => clickToSound(pinned, '_busy'));
      }
      if (sections.has('cpu')) {
        // The title: a page of its own, the only one open.
        const titlePage = await pinned.newPage();
        await titlePage.goto(site.url);
        await titlePage.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10);
        checkPinned();
        await titlePage.waitForTimeout(2000);
        figure('cpu_title_web', (await chromiumCpu(60)).toFixed(1), '%');
        await titlePage.close();
        // A visit with the page hidden: Playwright holds the pages it drives visible, so this one is opened
        // where it does not (tests/web/undriven_page.mjs), the visit started, the window minimised and the
        // focus emulation let go, which hides the page (as the hidden_page test does).
        const problems = [];
        const hidden = await openUndrivenPage(pinned, site.url, 'page', problems);
        await hidden.waitForFunction(() => window.Module && Module.kitStatus && Module.kitStatus().frames > 10, null,
                                     { timeout: 30000 });
        const box = await hidden.evaluate(() => {
          const rect = document.getElementById('screen').getBoundingClientRect();
          return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
        });
        await hidden.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await hidden.waitForFunction(() => Module.kitStatus().audio === 'running' && Module.kitStatus().sounds[0].plays === 1,
                                     null, { timeout: 30000 });
        await hidden.send('Emulation.setFocusEmulationEnabled', { enabled: true });
        await hidden.setWindowState('minimized');
        await hidden.send('Emulation.setFocusEmulationEnabled', { enabled: false });
        await hidden.waitForFunction(() => document.hidden && !Module.kitStatus().active &&
                                           Module.kitStatus().audio === 'suspended', null, { timeout: 30000 });
        checkPinned();
        await hidden.waitForTimeout(2000);
        figure('cpu_paused_web', (await chromiumCpu(60)).toFixed(1), '%');
        const still = await hidden.evaluate(() => document.hidden && Module.kitStatus().audio === 'suspended');
        if (!still) throw new Error('the page showed again while its CPU was measured');
        if (problems.length) throw new Error(problems.join('\n'));
      }
    } finally {
      await pinned.close();
    }
  }
} finally {
  site.server.close();
  rmSync(scratch, { recursive: true, force: true });
}
