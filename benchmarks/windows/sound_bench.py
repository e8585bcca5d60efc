#!/usr/bin/env python3
"""The Windows game's sound under wine64, heard in real time through a private PulseAudio null sink, with a
seven-minute tone as its music (streamed, resampled). Prints `name: value unit` lines:

- sound_latency_windows: the worst wait from PlaySound to the sound's first sample handed to waveOut
  (behind what was queued), over a visit with six clicks a second, from the game's Log.txt;
- music_gaps_windows_quiet / _stress: silences of 5 ms or more in the music heard during a visit (the tone
  has none of its own), on a quiet machine and under `stress-ng --cpu 2`;
- peak_rss_long_music_windows: the game's peak resident memory (VmHWM) over the clicking visit.

    sound_bench.py --build-dir build-windows
Takes about two and a half minutes: two visits.
"""
import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
sys.path.insert(0, os.path.join(ROOT, "benchmarks", "desktop"))

from desktop import Desktop, in_visit, wait_until  # noqa: E402
from desktop_bench import report, vm_hwm_kb  # noqa: E402
from visit_clock import click_until  # noqa: E402
import music_folder  # noqa: E402
from pulse import RATE, FRAME_BYTES, PulseCapture, silent_runs  # noqa: E402

WINE = os.path.join(ROOT, "tests", "windows", "wine.sh")
VISIT_SECONDS = 60
LATENCY = re.compile(r"sound latency: worst ([0-9.]+) ms, mean ([0-9.]+) ms over ([0-9]+) plays")


def heard_visit(d, build, folder, clicking):
    """One visit of the game in `folder`, heard: (silences in the music, Log.txt, peak memory in KiB)."""
    exe = os.path.join(build, "game", "netaporon.exe")
    with PulseCapture(d.tmp) as capture:
        game = d.start_game(program=[WINE, os.path.join(build, "wine-prefix"), "run", exe], workdir=folder,
                            env=capture.env())
        game.wait_window(timeout=30)
        game.wait_still(15, "the title")
        game.click(320, 240)
        started = time.monotonic()
        game.wait_frame(in_visit, 10, "the visit to start")
        if clicking:
            click_until(d.env, started + VISIT_SECONDS - 2)
        else:
            time.sleep(max(0.0, started + VISIT_SECONDS - 2 - time.monotonic()))
        peak_kb = vm_hwm_kb(game.pid)
        recorded = capture.read()
        game.close_by_alt_f4(15)
    # From the music's first sound to a few seconds before closing time.
    start = next((i for i in range(0, len(recorded), FRAME_BYTES) if recorded[i:i + FRAME_BYTES] != bytes(4)), None)
    if start is None:
        raise AssertionError("no music was heard")
    music = recorded[start:start + (VISIT_SECONDS - 6) * RATE * FRAME_BYTES]
    return silent_runs(music, RATE * 5 // 1000), game.log(), peak_kb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-windows"))
    # A build from before long music was streamed refuses seven minutes: compare it with shorter music.
    parser.add_argument("--music-seconds", type=int, default=420)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    with Desktop(os.path.join(ROOT, "assets")) as d:
        folder = music_folder.game_folder(os.path.join(ROOT, "assets"), d.tmp, args.music_seconds, 44100)
        gaps, log, peak_kb = heard_visit(d, build, folder, clicking=True)
        latency = LATENCY.search(log)
        if latency:
            report("sound_latency_windows", float(latency.group(1)), "ms")
            report("sound_latency_mean_windows", float(latency.group(2)), "ms")
        else:
            print("sound_latency_windows: not logged by this build", flush=True)
        report("music_gaps_windows_quiet", gaps, "gaps")
        report("peak_rss_long_music_windows" if args.music_seconds == 420 else
               "peak_rss_music_%d_s_windows" % args.music_seconds, peak_kb / 1024.0, "MiB")
        stress = subprocess.Popen(["stress-ng", "--cpu", "2", "--timeout", "%ds" % (VISIT_SECONDS + 30)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            gaps, _, _ = heard_visit(d, build, folder, clicking=False)
        finally:
            stress.terminate()
            stress.wait()
        report("music_gaps_windows_stress", gaps, "gaps")
    subprocess.run([WINE, os.path.join(build, "wine-prefix"), "stop"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
