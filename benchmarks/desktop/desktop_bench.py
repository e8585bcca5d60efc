#!/usr/bin/env python3
"""Measures the real game on a private X desktop (Xvfb + openbox) and prints `name: value unit` lines.

    desktop_bench.py [--build-dir build] [--starts 5]

- start-up: launch to first presented frame, the game against bare_window (a minimal SDL2 program), the
  median of several starts each;
- CPU used by the game during a visit and while its window is minimised (utime + stime from /proc);
- peak resident memory over a whole visit (VmHWM);
- frame times over a whole visit, from the game's own present timestamps: the SDL backend writes them
  to the file named by NETAPORON_FRAME_TIMES when the game ends (microseconds of CLOCK_MONOTONIC, which
  is also what time.monotonic() reads here).
- a visit's wall time, from the first click to closing time (3600 game frames), quiet and with six clicks
  a second, and the game frames a second over it (visit_clock.py).
- sound, through a private PulseAudio server recorded by parec (tests/support/pulse_capture.sh), with a
  7-minute music (a 1 kHz tone, 44100 Hz stereo MP3, decoded while it plays): how long plays waited to be
  heard (the game's own "sound latency" log line, clicking visit), runs of at least 5 ms of silence in the
  music the decoded music does not have (idle machine, and under `stress-ng --cpu 2`), and peak resident
  memory.
Takes about six minutes: a visit lasts 3600 + 300 frames.

    desktop_bench.py --only sound [--game-dir DIR]   the sound figures alone, of any build's game folder
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))

from desktop import Desktop, in_visit, region, wait_until  # noqa: E402
from pulse import PulseCapture, silent_runs  # noqa: E402
from visit_clock import click_until, visit_seconds  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
VISIT_FRAMES = 3600 + 300


def report(name, value, unit):
    print("%s: %s %s" % (name, ("%.2f" % value) if isinstance(value, float) else value, unit), flush=True)


def vm_hwm_kb(pid):
    with open("/proc/%d/status" % pid) as fh:
        for line in fh:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def cpu_percent(game, seconds):
    before, started = game.cpu_ticks(), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (game.cpu_ticks() - before) / TICKS / (time.monotonic() - started)


def frame_times(path):
    with open(path) as fh:
        return [int(line) for line in fh if line.strip()]


FULLSCREEN = (1366, 768)  # A screen where the picture is the fitting size, reduced from 2x.


def fullscreen_costs(d, game, times, platform):
    """The game (started with NETAPORON_FRAME_TIMES=times on a FULLSCREEN desktop) in fullscreen for five
    seconds of a visit: what putting each frame on the screen cost (the picture drawn and handed over) and
    the frame rate, over the last four seconds."""
    game.wait_window(timeout=30)
    time.sleep(1)
    d.run(["xdotool", "windowactivate", "--sync", game.window])
    d.run(["xdotool", "key", "alt+Return"])
    wait_until(lambda: game.geometry() == (0, 0) + FULLSCREEN, 10, "the window to cover the screen")
    d.run(["xdotool", "mousemove", str(FULLSCREEN[0] // 2), str(FULLSCREEN[1] // 2), "click", "1"])
    time.sleep(5)
    d.run(["xdotool", "windowactivate", "--sync", game.window])
    d.run(["xdotool", "key", "--clearmodifiers", "alt+F4"])
    game.wait_exit(15)
    costs = [c / 1000.0 for c in frame_times(times + ".present")[-240:]]
    stamps = frame_times(times)[-241:]
    name = "present_fullscreen_%dx%d_%s" % (FULLSCREEN + (platform,))
    report(name + "_median", statistics.median(costs), "ms")
    report(name + "_p95", sorted(costs)[int(0.95 * (len(costs) - 1))], "ms")
    report("fps_fullscreen_%dx%d_%s" % (FULLSCREEN + (platform,)),
           (len(stamps) - 1) * 1e6 / (stamps[-1] - stamps[0]), "fps")


def start_up(d, bare, starts):
    bare_ms, game_ms = [], []
    for i in range(starts):
        launched = time.monotonic()
        out = subprocess.run([bare], env=d.env, stdout=subprocess.PIPE, timeout=30, check=True).stdout
        bare_ms.append(int(out) / 1000 - launched * 1000)

        times = os.path.join(d.tmp, "start-%d.txt" % i)
        launched = time.monotonic()
        game = d.start_game(env={"NETAPORON_FRAME_TIMES": times})
        game.wait_window()
        wait_until(lambda: "first frame presented" in game.log(), 10, "the game's first frame")
        game.close_by_alt_f4()
        game_ms.append(frame_times(times)[0] / 1000 - launched * 1000)
    report("start_to_first_frame_bare_sdl2", statistics.median(bare_ms), "ms")
    report("start_to_first_frame_game", statistics.median(game_ms), "ms")
    report("start_to_first_frame_ratio", statistics.median(game_ms) / statistics.median(bare_ms), "x")


def started_visit(d, name):
    """The game with its present times recorded in `name`, a visit begun by a click: (game, times, when)."""
    times = os.path.join(d.tmp, name)
    game = d.start_game(env={"NETAPORON_FRAME_TIMES": times})
    game.wait_window()
    time.sleep(1)
    game.click(320, 240)
    return game, times, time.monotonic()


def clicking_visit(d):
    """A visit with the player clicking six times a second over the lanes: its wall time."""
    game, times, clicked = started_visit(d, "clicking.txt")
    click_until(d.env, clicked + VISIT_FRAMES / 60.0 + 1.0)
    game.close_by_alt_f4()
    seconds, fps = visit_seconds(frame_times(times), clicked * 1e6)
    report("visit_seconds_linux_clicking", seconds, "s")
    report("game_fps_linux_clicking", fps, "fps")


def visit(d):
    game, times, clicked = started_visit(d, "visit.txt")
    wait_until(lambda: b"\xff\xff\xff" in region(game.shot(), 0, 0, 56, 16), 5, "the visit to start")
    time.sleep(2)
    report("cpu_during_visit", cpu_percent(game, 10), "% of one core")
    # Let the visit run out (one minute of play and the closing time), then sit on the bill a moment.
    time.sleep(max(0.0, clicked + VISIT_FRAMES / 60.0 + 1.0 - time.monotonic()))
    report("peak_rss_visit", vm_hwm_kb(game.pid) / 1024.0, "MB")
    minimised = time.monotonic()
    d.run(["xdotool", "windowminimize", "--sync", game.window])
    wait_until(lambda: "window inactive" in game.log(), 5, "the game to notice it was minimised")
    report("cpu_while_minimised", cpu_percent(game, 5), "% of one core")
    game.close_by_alt_f4()

    seconds, fps = visit_seconds(frame_times(times), clicked * 1e6)
    report("visit_seconds_linux", seconds, "s")
    report("game_fps_linux", fps, "fps")
    stamps = [t for t in frame_times(times) if t < minimised * 1e6]
    gaps = sorted((b - a) / 1000.0 for a, b in zip(stamps, stamps[1:]))
    report("frames_measured", len(stamps), "frames")
    report("frame_time_min", gaps[0], "ms")
    report("frame_time_median", statistics.median(gaps), "ms")
    report("frame_time_p99", gaps[int(0.99 * (len(gaps) - 1))], "ms")
    report("frame_time_max", gaps[-1], "ms")
    report("frames_outside_16_to_17.5ms", sum(1 for g in gaps if g < 16.0 or g > 17.5), "frames")
    edges = [0, 15, 16, 16.5, 17, 17.5, 20, 33.4, float("inf")]
    for low, high in zip(edges, edges[1:]):
        count = sum(1 for g in gaps if low <= g < high)
        report("frame_time_histogram_%g_to_%g_ms" % (low, high), count, "frames")


RATE = 44100
FRAME_BYTES = 4
GAP_FRAMES = RATE * 5 // 1000  # 5 ms.
MUSIC_SECONDS_MEASURED = 50    # Of the visit's minute: from the music's start, well before closing time.


def long_music_folder(d, game_dir):
    """A copy of the game's folder whose music lasts seven minutes: a 1 kHz tone at half scale, 44100 Hz
    stereo at 128 kbit/s like a typical music file."""
    return music_folder(d, game_dir, "long-music", ["synth", "420", "sine", "1000", "vol", "0.5"])


def music_folder(d, game_dir, name, sox_effects):
    """A copy of the game's folder named `name` whose music is what sox makes with `sox_effects` from
    nothing, as a 128 kbit/s MP3."""
    folder = os.path.join(d.tmp, name)
    os.makedirs(os.path.join(folder, "sound"))
    os.symlink(os.path.join(game_dir, "img"), os.path.join(folder, "img"))
    for sound in ("se1.mp3", "se2.mp3"):
        shutil.copy(os.path.join(game_dir, "sound", sound), os.path.join(folder, "sound", sound))
    sox = subprocess.Popen(["sox", "-V1", "-n", "-r", str(RATE), "-c", "2", "-b", "16", "-t", "wav", "-"] + sox_effects,
                           stdout=subprocess.PIPE)
    subprocess.run(["lame", "--quiet", "-b", "128", "-", os.path.join(folder, "sound", "bgm.mp3")],
                   stdin=sox.stdout, check=True, timeout=120)
    sox.stdout.close()
    sox.wait()
    return folder


def music_gaps(captured, decoded_runs):
    """Silent runs of 5 ms or more in MUSIC_SECONDS_MEASURED of captured music, beyond the decoded music's own."""
    samples = captured
    start = next((i for i in range(0, len(samples), FRAME_BYTES) if samples[i:i + FRAME_BYTES] != b"\0" * 4), None)
    if start is None:
        raise AssertionError("no music in the capture")
    music = samples[start:start + MUSIC_SECONDS_MEASURED * RATE * FRAME_BYTES]
    if len(music) < MUSIC_SECONDS_MEASURED * RATE * FRAME_BYTES:
        raise AssertionError("the capture holds only %.1f s of music" % (len(music) / RATE / FRAME_BYTES))
    return max(0, silent_runs(music, GAP_FRAMES) - decoded_runs)


def safely(attempt):
    """attempt(), or False when it timed out."""
    try:
        return attempt()
    except AssertionError:
        return False


def begin_visit(game):
    """Waits for the game's steady title, then clicks until the visit has begun."""
    game.wait_window()
    game.wait_still(20, "a steady title")

    def visit_started():
        game.click(320, 240)
        return wait_until(lambda: in_visit(game.shot()), 2, "the visit", interval=0.1)
    wait_until(lambda: safely(visit_started), 20, "a click to start the visit", interval=0)


def sound_visit(d, folder, with_stress):
    """A clicking visit with the long music through the sound server: (capture, game log, peak RSS in MB)."""
    stress = None
    with PulseCapture(d.tmp) as capture:
        if with_stress:
            stress = subprocess.Popen(["stress-ng", "--cpu", "2", "--quiet"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            game = d.start_game(env=capture.env(), workdir=folder)
            begin_visit(game)
            clicked = time.monotonic()
            game.click(320, 136 + 120 + 24)  # The pointer on the third lane's plates, which clicks take.
            click_until(d.env, clicked + MUSIC_SECONDS_MEASURED + 3.0)
            rss = vm_hwm_kb(game.pid) / 1024.0
            game.close_by_alt_f4()
        finally:
            if stress is not None:
                os.killpg(stress.pid, signal.SIGTERM)
                stress.wait()
        captured = capture.read()
    return captured, game.log(), rss


def sound(d, game_dir, decoder):
    folder = long_music_folder(d, game_dir)
    decoded_runs = 0
    if decoder:
        raw = os.path.join(d.tmp, "bgm.raw")
        subprocess.run([decoder, os.path.join(folder, "sound", "bgm.mp3"), raw], check=True, timeout=120)
        with open(raw, "rb") as fh:
            decoded_runs = silent_runs(fh.read()[:(MUSIC_SECONDS_MEASURED + 5) * RATE * FRAME_BYTES], GAP_FRAMES)
        os.remove(raw)
    captured, log, rss = sound_visit(d, folder, with_stress=False)
    latency = re.search(r"sound latency: worst ([0-9.]+) ms, mean ([0-9.]+) ms over ([0-9]+) plays", log)
    if latency:  # A build before the shared mixer has no such line.
        report("sound_latency_linux", float(latency.group(1)), "ms")
        report("sound_latency_linux_mean", float(latency.group(2)), "ms")
        report("sound_latency_linux_plays", int(latency.group(3)), "plays")
    report("music_gaps_linux_quiet", music_gaps(captured, decoded_runs), "gaps")
    report("peak_rss_long_music_linux", rss, "MB")
    captured, log, rss = sound_visit(d, folder, with_stress=True)
    report("music_gaps_linux_stress", music_gaps(captured, decoded_runs), "gaps")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--only", choices=("sound", "fullscreen"))
    parser.add_argument("--game-dir", help="the game folder to measure (default: the build's)")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    game_dir = os.path.abspath(args.game_dir or os.path.join(build, "game"))
    decoder = os.path.join(build, "tests", "desktop", "decode_sound")
    if args.only != "fullscreen":
        with Desktop(game_dir) as d:
            if args.only is None:
                start_up(d, os.path.join(build, "benchmarks", "desktop", "bare_window"), args.starts)
                visit(d)
                clicking_visit(d)
            sound(d, game_dir, decoder if os.path.exists(decoder) else None)
    if args.only in (None, "fullscreen"):
        with Desktop(game_dir, width=FULLSCREEN[0], height=FULLSCREEN[1]) as d:
            times = os.path.join(d.tmp, "fullscreen.txt")
            fullscreen_costs(d, d.start_game(env={"NETAPORON_FRAME_TIMES": times}), times, "linux")
    return 0


if __name__ == "__main__":
    sys.exit(main())
