#!/usr/bin/env python3
"""What event-driven WASAPI under Wine shows a program of the dropouts heard at the sound server.

wasapi_probe_win.exe (wasapi_probe.cpp) feeds numbered frames the game's way (woken by the stream's event,
topped up to --depth frames) into a private PulseAudio null sink, held to --cpus (--busy: `stress-ng --cpu
4` on the same CPUs; --stalls MS,...: feeding held back one time in two seconds, to run the stream dry on
purpose). The recording names the frames on either side of every silence, and each is set against what
the program saw at its wakes: the padding, and how far its played count (frames handed less the padding)
lay behind a line through the furthest it was ahead at (a little under) the rate, which is what the
shared OutputDepth judges. Then, for a range of thresholds, how often that count crossed it and how many
of the silences lay next to a crossing: no threshold that finds the silences without finding many more
that were never heard means the program cannot see them. With --pulse-trace, Wine's own trace of
winepulse (WINEDEBUG=trace+pulse) adds what lies below: PulseAudio's underflows, the silence winepulse
writes after each, and how often it held back released frames that PulseAudio would not take yet.

    wasapi_probe.py --build-dir build-windows [--seconds 40] [--cpus 9,10] [--busy] [--depth 1100]
                    [--stalls 5,10,15,20,25,30] [--pulse-trace] [--keep DIR]
Prints `name: value unit` lines (probe_*) after the per-silence lines.
"""
import argparse
import array
import bisect
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from pulse import RATE, PulseCapture  # noqa: E402

WINE = os.path.join(ROOT, "tests", "windows", "wine.sh")
THRESHOLDS_MS = (8, 10, 12, 14, 16, 20)


def frame_numbers(recorded):
    """Each recorded frame's number (None for silence)."""
    samples = array.array("h", recorded[:len(recorded) // 4 * 4])
    return [None if lo == 0 and hi == 0 else (hi - 1) * 32000 + (lo - 1)
            for lo, hi in zip(samples[0::2], samples[1::2])]


def silences(numbers):
    """(frames of silence, frames skipped, the frame number heard before it) for each break in the count
    between sound: a silence, frames never heard, or both."""
    found, run, before = [], 0, None
    for n in numbers:
        if n is None:
            run += 1
            continue
        if before is not None and (run or n != before + 1):
            found.append((run, n - before - 1, before))
        run, before = 0, n
    return found


def read_log(path):
    stalls, wakes = [], []
    with open(path) as fh:
        for line in fh:
            parts = line.split()
            if parts and parts[0] == "stall":
                stalls.append((int(parts[1]), int(parts[2])))
            elif parts and parts[0] == "wake":
                us, padding, position, _qpc, handed, held = map(int, parts[1:])
                wakes.append((us, padding, position, handed, held))
    return stalls, wakes


def behind_at_wakes(wakes, rate_scale=0.999):
    """For each wake, the frames the played count lies behind the line at (a little under) the rate
    through the furthest it was ahead."""
    out, line_frames, line_us = [], None, None
    for us, padding, _position, handed, _held in wakes:
        played = handed - padding
        if line_frames is None:
            line_frames, line_us = played, us
        behind = line_frames + int((us - line_us) * RATE * rate_scale / 1e6) - played
        if behind <= 0:
            line_frames, line_us, behind = played, us, 0
        out.append(behind)
    return out


def pulse_events(path):
    """winepulse's trace as (frames released so far, what): its writes to PulseAudio, underflows, silence."""
    released, events = 0, []
    with open(path, errors="replace") as fh:
        for line in fh:
            if (m := re.search(r"Released (\d+), held", line)):
                released += int(m.group(1))
            elif (m := re.search(r"held: (\d+), avail: (\d+)", line)):
                events.append((released, "write", int(m.group(1)) // 4, int(m.group(2)) // 4))
            elif "Underflow" in line:
                events.append((released, "underflow"))
            elif (m := re.search(r"prebuffering (\d+) frames of silence", line)):
                events.append((released, "silence", int(m.group(1))))
            elif (m := re.search(r"tlength: (\d+)", line)):
                events.append((released, "tlength", int(m.group(1)) // 4))
    return events


def run(args, work):
    log = os.path.join(work, "wakes.txt")
    exe = os.path.join(args.build_dir, "benchmarks", "windows", "wasapi_probe_win.exe")
    probe = [exe, str(args.seconds), "Z:" + log.replace("/", "\\"), str(args.depth)] + ([args.stalls] if args.stalls else [])
    env = dict(os.environ)
    if args.pulse_trace:
        # wine.sh keeps Wine quiet; the trace needs Wine run directly, in the prefix wine.sh made.
        if not os.path.exists(os.path.join(args.prefix, "system.reg")):
            subprocess.run([WINE, args.prefix, "run", "cmd", "/c", "exit"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        wine = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"
        command = [wine] + probe
        env.update(WINEPREFIX=os.path.abspath(args.prefix), WINEDEBUG="warn+pulse,trace+pulse",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
    else:
        command = [WINE, args.prefix, "run"] + probe
    hogs = None
    with PulseCapture(work) as capture:
        if args.busy:
            hogs = subprocess.Popen(["taskset", "-c", args.cpus, "stress-ng", "--cpu", "4", "--timeout", "600s"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
        try:
            with open(os.path.join(work, "wine.stderr"), "w") as errors:
                subprocess.run(["taskset", "-c", args.cpus] + command, env=dict(env, **capture.env()),
                               timeout=args.seconds + 120, stdout=subprocess.DEVNULL, stderr=errors, check=True)
            time.sleep(0.5)
            recorded = capture.read()
        finally:
            if hogs is not None:
                hogs.terminate()
                hogs.wait()
    subprocess.run([WINE, args.prefix, "stop"])
    with open(os.path.join(work, "heard.raw"), "wb") as fh:
        fh.write(recorded)
    return recorded, log


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-windows"))
    parser.add_argument("--seconds", type=int, default=40)
    parser.add_argument("--cpus", default="0,1")
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--depth", type=int, default=1100)
    parser.add_argument("--stalls", default="")
    parser.add_argument("--pulse-trace", action="store_true")
    parser.add_argument("--prefix", help="the Wine prefix (default: the build folder's wine-console)")
    parser.add_argument("--keep", help="a folder to keep the recording, the wakes and Wine's trace in")
    args = parser.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)
    args.prefix = os.path.abspath(args.prefix or os.path.join(args.build_dir, "wine-console"))
    work = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="wasapi-probe-"))
    os.makedirs(work, exist_ok=True)
    recorded, log = run(args, work)
    stalls, wakes = read_log(log)
    if len(wakes) < 10:
        print("the probe logged no wakes", file=sys.stderr)
        return 1
    t0 = wakes[0][0]
    numbers = frame_numbers(recorded)
    breaks = silences(numbers)
    behind = behind_at_wakes(wakes)
    handed = [w[3] for w in wakes]
    at = [max(0, bisect.bisect_right(handed, before) - 1) for _run, _lost, before in breaks]
    near = 5  # Wakes either side of the one that handed the last frame heard before a silence.
    for (silent, lost, before), i in zip(breaks, at):
        window = range(max(0, i - near), min(len(wakes), i + near + 1))
        print("silence %.1f ms, %d frames never heard, at %.2f s (after frame %d): least padding %d, "
              "played count at most %.1f ms behind"
              % (1000.0 * silent / RATE, lost, (wakes[i][0] - t0) / 1e6, before,
                 min(wakes[j][1] for j in window), 1000.0 * max(behind[j] for j in window) / RATE))
    for start, end in stalls:
        print("# feeding held back %.0f ms at %.2f s" % ((end - start) / 1000.0, (start - t0) / 1e6))
    report = lambda name, value, unit: print("%s: %s %s" % (name, value, unit))  # noqa: E731
    kind = "busy" if args.busy else "quiet"
    heard = [b for b in breaks if b[0] >= RATE * 5 // 1000]
    report("probe_gaps_" + kind, len(heard), "gaps")
    report("probe_gaps_%s_longest" % kind, "%.2f" % (1000.0 * max((b[0] for b in heard), default=0) / RATE), "ms")
    report("probe_breaks_" + kind, len(breaks), "breaks")
    report("probe_least_padding_" + kind, min(w[1] for w in wakes[3:]), "frames")
    steps = sorted({(b[3] - b[1]) - (a[3] - a[1]) for a, b in zip(wakes[3:], wakes[4:])})
    print("# steps of the played count between wakes: %s frames; clock position = handed - padding at "
          "every wake: %s" % (steps[:12], all(w[2] == w[3] - w[1] for w in wakes[3:])))
    for threshold in THRESHOLDS_MS:
        frames = threshold * RATE / 1000
        crossings = [i for i in range(len(behind)) if behind[i] >= frames and (i == 0 or behind[i - 1] < frames)]
        found = sum(1 for j in at if any(abs(i - j) <= near for i in crossings))
        report("probe_behind_%dms_%s" % (threshold, kind), len(crossings), "crossings")
        report("probe_behind_%dms_%s_found" % (threshold, kind), found, "of %d breaks" % len(breaks))
    if args.pulse_trace:
        events = pulse_events(os.path.join(work, "wine.stderr"))
        granted = [e[2] for e in events if e[1] == "tlength"]
        writes = [e for e in events if e[1] == "write"]
        report("probe_pulse_tlength", granted[-1] if granted else -1, "frames")
        report("probe_pulse_underflows_" + kind, sum(1 for e in events if e[1] == "underflow"), "underflows")
        print("# silence winepulse wrote after them: %s frames"
              % [e[2] for e in events if e[1] == "silence"])
        report("probe_pulse_held_back_" + kind, "%.1f" % (100.0 * sum(1 for e in writes if e[2] > e[3])
                                                          / max(1, len(writes))), "% of writes")
    print("# kept in", work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
