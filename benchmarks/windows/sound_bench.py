#!/usr/bin/env python3
"""The Windows game's sound under wine64, heard in real time through a private PulseAudio null sink (Wine
plays into it through winepulse), and the CPU its processes use. Prints `name: value unit` lines:

- music_gaps_windows_quiet / _busy (+ _longest): runs of exact digital silence of 5 ms or more inside the
  music (a seven-minute generated tone, streamed and resampled, which has none of its own) during a
  clicking visit, on a quiet machine and with `stress-ng --cpu 4` at the game's niceness for the whole
  visit; music_underruns_logged_windows_*: what the game's own Log.txt counted in the same visit;
- music_gaps_bare_tone_windows_quiet / _busy: the same for bare_tone_win.exe, a steady tone through
  waveOut at the game's queue depth (5 ms buffers, five queued): the floor of Wine's own path;
- click_to_sound_windows (+ _worst, and _busy with the hogs): from each click (sent through XTest, its
  time taken just before) to the take sound's first sample in the recording, music off (a broken
  bgm.mp3) so onsets are clean; the recording's time line is placed on the monotonic clock by watching
  it grow (a sample's time is the earliest it could have been heard: a little late, never early);
- sound_latency_windows (+ _mean): the game's own figure, PlaySound to the first sample handed over;
- cpu_title_windows / cpu_paused_windows: % of one core used by every process of the prefix (the game,
  Wine's server, its services and desktop process), with the sound output open, on the title and
  minimised during a visit; Wine's device host (winedevice.exe: its bus and mount drivers, which tick
  whatever the program does) apart, as *_wine_device_host;
- peak_rss_long_music_windows: the game's peak resident memory over the clicking visit.

Everything measured (the game, Wine's processes, the hogs) is held to two CPUs (taskset, --cpus), as on
the two-core machine the goals are set for; the sound server and the recorder are not.

    sound_bench.py --build-dir build-windows [--exe OTHER.exe] [--cpu-seconds 60] [--cpus 0,1]
                   [--output wasapi|waveout] [--parts a,b,...]
Parts: gaps, floor, click, cpu. About eight minutes for all of them.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
sys.path.insert(0, os.path.join(ROOT, "benchmarks", "desktop"))

from desktop import Desktop, in_visit  # noqa: E402
from desktop_bench import report, vm_hwm_kb  # noqa: E402
import music_folder  # noqa: E402
from pulse import RATE, FRAME_BYTES, PulseCapture, RecordingClock  # noqa: E402
import wine_cpu  # noqa: E402
from xtest_mouse import Mouse  # noqa: E402

WINE = os.path.join(ROOT, "tests", "windows", "wine.sh")
VISIT_SECONDS = 60
HOGS = 4
LATENCY = re.compile(r"sound latency: worst ([0-9.]+) ms, mean ([0-9.]+) ms over ([0-9]+) plays")
UNDERRUNS = re.compile(r"([0-9]+) (?:underruns|dropouts)")
SILENCE = re.compile(rb"(?:\x00\x00\x00\x00){%d,}" % (RATE * 5 // 1000))


def gap_lengths_ms(frames):
    """Every run of exact digital silence of 5 ms or more in 16-bit stereo `frames`, in ms."""
    gaps = []
    for found in SILENCE.finditer(frames):
        start = -(-found.start() // FRAME_BYTES) * FRAME_BYTES  # Whole frames only.
        end = found.end() // FRAME_BYTES * FRAME_BYTES
        if end - start >= RATE * 5 // 1000 * FRAME_BYTES:
            gaps.append(1000.0 * (end - start) / FRAME_BYTES / RATE)
    return gaps


def inside_sound(recorded, seconds):
    """From the first sound heard, `seconds` of the recording (a trailing silence is not inside it)."""
    start = next((i for i in range(0, len(recorded), FRAME_BYTES) if recorded[i:i + FRAME_BYTES] != bytes(4)), None)
    if start is None:
        return None
    return recorded[start:start + seconds * RATE * FRAME_BYTES]


class Hogs:
    """`stress-ng --cpu N` at this process's niceness (which the game inherits), for as long as `with` lasts."""

    def __init__(self, busy, cpus):
        self.busy, self.cpus, self.process = busy, cpus, None

    def __enter__(self):
        if self.busy:
            self.process = subprocess.Popen(["taskset", "-c", self.cpus, "stress-ng", "--cpu", str(HOGS), "--timeout", "600s"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
        return self

    def __exit__(self, *exc):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
        return False


def start_game(d, args, folder, capture):
    env = dict(capture.env(), **({"NETAPORON_SOUND_OUTPUT": args.output} if args.output else {}))
    game = d.start_game(program=["taskset", "-c", args.cpus, WINE, args.prefix, "run", args.exe], workdir=folder,
                        env=env)
    game.wait_window(timeout=30)
    game.wait_still(20, "the title")
    return game


def click_lanes(d, game, end):
    """Six clicks a second, moving from lane to lane every few seconds so plates are taken."""
    lane = 0
    while time.monotonic() < end:
        d.run(["xdotool", "mousemove", "--window", game.window, "320", str(120 * (lane % 4) + 40)])
        clicker = subprocess.Popen(["xdotool", "click", "--repeat", "24", "--delay", "166", "1"], env=d.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(max(0.0, min(4.0, end - time.monotonic())))
        clicker.kill()
        clicker.wait()
        lane += 1


def music_visit(d, args, folder, busy):
    """A clicking visit with the long tone as music: (gap lengths in ms, Log.txt, peak memory in KiB)."""
    with PulseCapture(tempfile.mkdtemp(prefix="heard-", dir=d.tmp)) as capture, Hogs(busy, args.cpus):
        game = start_game(d, args, folder, capture)
        game.click(320, 240)
        started = time.monotonic()
        game.wait_frame(in_visit, 15, "the visit to start")
        click_lanes(d, game, started + VISIT_SECONDS - 2)
        peak_kb = vm_hwm_kb(game.pid)
        recorded = capture.read()
        game.close_by_alt_f4(20)
    music = inside_sound(recorded, VISIT_SECONDS - 6)
    if music is None:
        raise AssertionError("no music was heard; the game's log:\n" + game.log())
    return gap_lengths_ms(music), game.log(), peak_kb


def floor_tone(d, args, busy):
    """bare_tone_win.exe for 50 s, heard: gap lengths in ms."""
    exe = os.path.join(args.build_dir, "benchmarks", "windows", "bare_tone_win.exe")
    with PulseCapture(tempfile.mkdtemp(prefix="floor-", dir=d.tmp)) as capture, Hogs(busy, args.cpus):
        env = dict(d.env, **capture.env())
        subprocess.run(["taskset", "-c", args.cpus, WINE, args.prefix, "run", exe, "50", "5"], env=env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        recorded = capture.read()
    tone = inside_sound(recorded, 46)
    if tone is None:
        raise AssertionError("the bare tone was not heard")
    return gap_lengths_ms(tone)


def click_to_sound(d, args, busy):
    """Median and worst ms from a click to the take sound's onset, over a visit without music."""
    folder = music_folder.game_folder(os.path.join(ROOT, "assets"), d.tmp, 5, 44100, broken=("bgm.mp3",))
    with PulseCapture(tempfile.mkdtemp(prefix="click-", dir=d.tmp)) as capture, Hogs(busy, args.cpus):
        game = start_game(d, args, folder, capture)
        timeline = RecordingClock(capture.path)
        game.click(320, 240)
        started = time.monotonic()
        game.wait_frame(in_visit, 15, "the visit to start")
        mouse = Mouse(d.env["DISPLAY"])
        # The third lane's plates, which clicks there take.
        d.run(["xdotool", "mousemove", "--window", game.window, "320", "280"])
        clicks = mouse.click_until(started + 45, 0.4)
        time.sleep(1.5)
        mouse.close()
        recorded = capture.read()
        timeline.close()
        game.close_by_alt_f4(20)
    waits = []
    for t in clicks:
        at = int((t - timeline.offset) * RATE) * FRAME_BYTES
        before = recorded[max(0, at - RATE // 10 * FRAME_BYTES):at]
        after = recorded[at:at + RATE * 4 // 10 * FRAME_BYTES]  # Until the next click.
        if len(after) < RATE * 4 // 10 * FRAME_BYTES or any(before):
            continue  # An earlier sound still ringing: no clean onset.
        onset = next((i for i in range(0, len(after), FRAME_BYTES) if after[i:i + FRAME_BYTES] != bytes(4)), None)
        if onset is not None:
            waits.append(1000.0 * onset / FRAME_BYTES / RATE)
    return waits


def cpu_share(d, args, paused, seconds):
    """% of one core used by the prefix's processes over `seconds`, on the title or minimised in a visit."""
    folder = music_folder.game_folder(os.path.join(ROOT, "assets"), d.tmp, 420, 44100)
    with PulseCapture(tempfile.mkdtemp(prefix="cpu-", dir=d.tmp)) as capture:
        game = start_game(d, args, folder, capture)
        if paused:
            game.click(320, 240)
            game.wait_frame(in_visit, 15, "the visit to start")
            time.sleep(2)
            d.run(["xdotool", "windowminimize", "--sync", game.window])
        time.sleep(2)
        before = wine_cpu.per_process(args.prefix)
        time.sleep(seconds)
        after = wine_cpu.per_process(args.prefix)
        used = {command: cpu - (before[pid][1] if pid in before else 0.0) for pid, (command, cpu) in after.items()}
        if paused:
            d.run(["xdotool", "windowactivate", "--sync", game.window])
        game.close_by_alt_f4(20)
    # Wine's device host (its bus and mount drivers) ticks on whatever the program does: shown apart.
    host = sum(cpu for command, cpu in used.items() if "winedevice.exe" in command)
    return 100.0 * (sum(used.values()) - host) / seconds, 100.0 * host / seconds


def report_gaps(name, gaps):
    report(name, len(gaps), "gaps")
    report(name + "_longest", max(gaps, default=0.0), "ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-windows"))
    parser.add_argument("--exe", help="another build's netaporon.exe (default: the build folder's)")
    parser.add_argument("--cpu-seconds", type=int, default=60)
    parser.add_argument("--prefix", help="the Wine prefix (default: the build folder's)")
    parser.add_argument("--parts", default="gaps,floor,click,cpu")
    parser.add_argument("--output", choices=("wasapi", "waveout"), help="the game's sound output alone")
    parser.add_argument("--cpus", default="0,1", help="the CPUs the game, Wine and the hogs may use")
    args = parser.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)
    args.prefix = os.path.abspath(args.prefix or os.path.join(args.build_dir, "wine-prefix"))
    args.exe = os.path.abspath(args.exe or os.path.join(args.build_dir, "game", "netaporon.exe"))
    parts = set(args.parts.split(","))
    subprocess.run([WINE, args.prefix, "stop"])  # A server left running would keep its own CPUs.
    with Desktop(os.path.join(ROOT, "assets")) as d:
        if "gaps" in parts:
            folder = music_folder.game_folder(os.path.join(ROOT, "assets"), d.tmp, 420, 44100)
            for busy in (False, True):
                kind = "busy" if busy else "quiet"
                gaps, log, peak_kb = music_visit(d, args, folder, busy)
                report_gaps("music_gaps_windows_" + kind, gaps)
                opened = re.search(r"audio open: [^\r\n]*", log)
                print("# %s visit: %s" % (kind, opened.group(0) if opened else "no audio output"), file=sys.stderr)
                logged = UNDERRUNS.search(log)
                report("music_underruns_logged_windows_" + kind, int(logged.group(1)) if logged else -1, "underruns")
                latency = LATENCY.search(log)
                if latency and not busy:
                    report("sound_latency_windows", float(latency.group(1)), "ms")
                    report("sound_latency_mean_windows", float(latency.group(2)), "ms")
                    report("peak_rss_long_music_windows", peak_kb / 1024.0, "MiB")
        if "floor" in parts:
            for busy in (False, True):
                report_gaps("music_gaps_bare_tone_windows_" + ("busy" if busy else "quiet"), floor_tone(d, args, busy))
        if "click" in parts:
            for busy in (False, True):
                name = "click_to_sound_windows" + ("_busy" if busy else "")
                waits = click_to_sound(d, args, busy)
                if waits:
                    report(name, statistics.median(waits), "ms")
                    report(name + "_worst", max(waits), "ms")
                    report(name + "_takes", len(waits), "takes")
                else:
                    print(name + ": no clean onset heard", flush=True)
        if "cpu" in parts:
            for paused in (False, True):
                name = "cpu_paused_windows" if paused else "cpu_title_windows"
                game_share, host_share = cpu_share(d, args, paused, args.cpu_seconds)
                report(name, game_share, "%")
                report(name + "_wine_device_host", host_share, "%")
    subprocess.run([WINE, args.prefix, "stop"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
