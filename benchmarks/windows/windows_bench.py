#!/usr/bin/env python3
"""Measures the Windows game under wine64 on a private X desktop and prints `name: value unit` lines.

    windows_bench.py --build-dir build-windows [--starts 5]

- start-up: launch to first presented frame, netaporon.exe against bare_window_win.exe (a minimal Win32
  window), the median of several starts each, both through the same Wine prefix with its server running;
- CPU used by the game's process during a visit (utime + stime from /proc; Wine's server is apart);
- frame times over a whole visit, from the game's own present timestamps (NETAPORON_FRAME_TIMES; under
  Wine the performance counter is CLOCK_MONOTONIC_RAW).
- a visit's wall time, from the first click to closing time (3600 game frames), quiet and with six clicks
  a second, and the game frames a second over it (benchmarks/desktop/visit_clock.py);
- fullscreen on a 1366 x 768 screen: each present's cost (the reduced picture drawn and copied) and the
  frame rate.
Takes about three minutes: a visit lasts 3600 + 300 frames.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "benchmarks", "desktop"))

from desktop import Desktop, region, wait_until  # noqa: E402
from desktop_bench import (FULLSCREEN, VISIT_FRAMES, cpu_percent, frame_times, fullscreen_costs,  # noqa: E402
                           report as report_named)
from visit_clock import click_until, visit_seconds  # noqa: E402

WINE = os.path.join(ROOT, "tests", "windows", "wine.sh")


def report(name, value, unit):
    print("windows_%s: %s %s" % (name, ("%.2f" % value) if isinstance(value, float) else value, unit), flush=True)


def now_us():
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW) * 1e6


def close(d, game):
    d.run(["xdotool", "windowactivate", "--sync", game.window])
    d.run(["xdotool", "key", "--clearmodifiers", "alt+F4"])
    game.wait_exit(15)


def start_up(d, build, starts):
    prefix = os.path.join(build, "wine-prefix")
    bare = os.path.join(build, "benchmarks", "windows", "bare_window_win.exe")
    exe = os.path.join(build, "game", "netaporon.exe")
    subprocess.run([WINE, prefix, "run", bare], env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)  # Brings the prefix and its server up before anything is timed.
    bare_ms, game_ms = [], []
    for i in range(starts):
        launched = now_us()
        out = subprocess.run([WINE, prefix, "run", bare], env=d.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=60, check=True).stdout
        bare_ms.append((int(out) - launched) / 1000)

        times = os.path.join(d.tmp, "start-%d.txt" % i)
        launched = now_us()
        game = d.start_game(program=[WINE, prefix, "run", exe], env={"NETAPORON_FRAME_TIMES": times})
        game.wait_window(timeout=30)
        wait_until(lambda: "first frame presented" in game.log(), 10, "the game's first frame")
        close(d, game)
        game_ms.append((frame_times(times)[0] - launched) / 1000)
    report("start_to_first_frame_bare_win32", statistics.median(bare_ms), "ms")
    report("start_to_first_frame_game", statistics.median(game_ms), "ms")
    report("start_to_first_frame_ratio", statistics.median(game_ms) / statistics.median(bare_ms), "x")


def started_visit(d, build, name):
    """The game with its present times recorded in `name`, a visit begun by a click:
    (game, times, when on the game's clock, when on time.monotonic())."""
    prefix = os.path.join(build, "wine-prefix")
    times = os.path.join(d.tmp, name)
    game = d.start_game(program=[WINE, prefix, "run", os.path.join(build, "game", "netaporon.exe")],
                        env={"NETAPORON_FRAME_TIMES": times})
    game.wait_window(timeout=30)
    time.sleep(1)
    game.click(320, 240)
    return game, times, now_us(), time.monotonic()


def clicking_visit(d, build):
    """A visit with the player clicking six times a second over the lanes: its wall time."""
    game, times, clicked_us, clicked = started_visit(d, build, "clicking.txt")
    click_until(d.env, clicked + VISIT_FRAMES / 60.0 + 1.0)
    close(d, game)
    seconds, fps = visit_seconds(frame_times(times), clicked_us)
    report_named("visit_seconds_windows_clicking", seconds, "s")
    report_named("game_fps_windows_clicking", fps, "fps")


def visit(d, build):
    game, times, clicked_us, clicked = started_visit(d, build, "visit.txt")
    wait_until(lambda: b"\xff\xff\xff" in region(game.shot(), 0, 0, 56, 16), 5, "the visit to start")
    time.sleep(2)
    report("cpu_during_visit", cpu_percent(game, 10), "% of one core")
    time.sleep(max(0.0, clicked + VISIT_FRAMES / 60.0 + 1.0 - time.monotonic()))
    close(d, game)

    stamps = frame_times(times)
    seconds, fps = visit_seconds(stamps, clicked_us)
    report_named("visit_seconds_windows", seconds, "s")
    report_named("game_fps_windows", fps, "fps")
    gaps = sorted((b - a) / 1000.0 for a, b in zip(stamps, stamps[1:]))
    report("frames_measured", len(stamps), "frames")
    report("frame_time_median", statistics.median(gaps), "ms")
    report("frame_time_p99", gaps[int(0.99 * (len(gaps) - 1))], "ms")
    report("frame_time_max", gaps[-1], "ms")
    edges = [0, 15, 16, 16.5, 17, 17.5, 20, 33.4, float("inf")]
    for low, high in zip(edges, edges[1:]):
        report("frame_time_histogram_%g_to_%g_ms" % (low, high), sum(1 for g in gaps if low <= g < high), "frames")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-windows"))
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--only-fullscreen", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    prefix = os.path.join(build, "wine-prefix")
    if not args.only_fullscreen:
        with Desktop(os.path.join(ROOT, "assets")) as d:
            start_up(d, build, args.starts)
            visit(d, build)
            clicking_visit(d, build)
    # The prefix's server keeps the screen size it first saw: ended, so the next screen is seen afresh.
    subprocess.run([WINE, prefix, "stop"], timeout=60)
    with Desktop(os.path.join(ROOT, "assets"), width=FULLSCREEN[0], height=FULLSCREEN[1]) as d:
        times = os.path.join(d.tmp, "fullscreen.txt")
        game = d.start_game(program=[WINE, prefix, "run", os.path.join(build, "game", "netaporon.exe")],
                            env={"NETAPORON_FRAME_TIMES": times})
        fullscreen_costs(d, game, times, "windows")
    subprocess.run([WINE, prefix, "stop"], timeout=60)
    return 0


if __name__ == "__main__":
    sys.exit(main())
