#!/usr/bin/env python3
"""The Linux game as heard at the speaker: a private real-time PulseAudio null sink recorded by parec
(tests/support/pulse_capture.sh), on a quiet machine and with CPU hogs (stress-ng at the game's nice 0).
Prints `name: value unit`.

    speaker_bench.py [--game-dir DIR] [--cpus 2] [--seconds 20] [--only music,click,cpu,stalled] [--loads 0,4,8]

- music_gaps_linux_<quiet|busy4|busy8>: runs of 5 ms or more of digital silence inside a clicking visit's
  music (a 1 kHz tone, which has none), and the longest in ms; beside it the game's own underrun count
  from its shut-down log line, to set against what the recording heard.
- music_gaps_linux_stalled: the same with the game stopped (SIGSTOP) for 80 ms every 2 s, the gaps heard
  listed beside the game's count of underruns, which deepen its queue.
- click_to_sound_linux_<quiet|busy4|busy8>: median and worst, from a mouse click (sent with XTest, its time
  taken just before) to the onset of the take sound in the recording, the music silent so onsets stand
  clear. The recording's clock: every millisecond the capture file's size is noted, and a sample's time is
  the earliest any sample was seen less its place (so a little late, never early).
- cpu_title_linux, cpu_paused_linux: % of one core the game used (all its threads) on the title, and
  minimised in a visit, over --seconds, with the sound server running.
--cpus N pins the game, the sound server and the hogs to the machine's last N CPUs, as on an N-core
machine (default 2; or a list, --cpus 11,12); 0 leaves them free.
"""
import argparse
import array
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
sys.path.insert(0, HERE)

from desktop import Desktop, wait_until  # noqa: E402
from desktop_bench import FRAME_BYTES, GAP_FRAMES, RATE, begin_visit, long_music_folder, music_folder, report  # noqa: E402
from pulse import PulseCapture, RecordingClock  # noqa: E402
from xtest_mouse import Mouse  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
MUSIC_SECONDS = 40
ONSET_LEVEL = 64
LANE_POINT = (320, 136 + 120 + 24)  # The third lane's plates, which clicks take.


class Pinned:
    """The CPUs everything measured runs on, as a command prefix."""

    def __init__(self, which):
        if "," in which:
            self.cpus = [int(n) for n in which.split(",")]
        else:
            cpus = sorted(os.sched_getaffinity(0))
            self.cpus = cpus[-int(which):] if int(which) else []

    def prefix(self):
        return ["taskset", "-c", ",".join(map(str, self.cpus))] if self.cpus else []


class Hogs:
    """stress-ng --cpu N at nice 0 while inside `with`; N == 0 is none."""

    def __init__(self, count, pinned):
        self.count, self.pinned, self.process = count, pinned, None

    def __enter__(self):
        if self.count:
            self.process = subprocess.Popen(self.pinned.prefix() + ["stress-ng", "--cpu", str(self.count), "--quiet"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
            time.sleep(1)
        return self

    def __exit__(self, *exc):
        if self.process is not None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait()
        return False


class PinnedCapture(PulseCapture):
    """The capture's server and recorder on the pinned CPUs too."""

    def __init__(self, folder, pinned):
        super().__init__(folder)
        self.pinned = pinned

    def __enter__(self):
        entered = super().__enter__()
        if self.pinned.cpus:
            for pid in subprocess.run(["pgrep", "-s", str(self.process.pid)], stdout=subprocess.PIPE,
                                      text=True).stdout.split():
                subprocess.run(["taskset", "-a", "-p", "-c", ",".join(map(str, self.pinned.cpus)), pid],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return entered


def gap_lengths_ms(frames):
    """Lengths in ms of runs of at least 5 ms of silence (|sample| <= 8) in s16 stereo frames."""
    samples = array.array("h", frames)
    gaps, run = [], 0
    for i in range(0, len(samples) - 1, 2):
        if -8 <= samples[i] <= 8 and -8 <= samples[i + 1] <= 8:
            run += 1
        else:
            if run >= GAP_FRAMES:
                gaps.append(run * 1000.0 / RATE)
            run = 0
    if run >= GAP_FRAMES:
        gaps.append(run * 1000.0 / RATE)
    return gaps


def logged_underruns(log):
    for line in log.splitlines():
        if "sound latency:" in line and " underruns" in line:
            return int(line.split("; ")[1].split()[0])
    return None


class Stalls:
    """Every 2 s the game stopped (SIGSTOP, every thread) for `ms`, while inside `with`; 0 is never."""

    def __init__(self, pid, ms):
        self.pid, self.ms, self.stop = pid, ms, threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stop.wait(2.0):
            os.kill(self.pid, signal.SIGSTOP)
            time.sleep(self.ms / 1000.0)
            os.kill(self.pid, signal.SIGCONT)

    def __enter__(self):
        if self.ms:
            self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        if self.ms:
            self.thread.join()
        return False


def music_gaps(d, music_folder, pinned, hogs, name, stall_ms=0):
    with PinnedCapture(d.tmp, pinned) as capture, Hogs(hogs, pinned):
        game = d.start_game(env=capture.env(), workdir=music_folder, program=pinned.prefix() + [d.game_exe])
        begin_visit(game)
        clicked = time.monotonic()
        game.click(*LANE_POINT)
        clicker = subprocess.Popen(["xdotool", "click", "--repeat", "600", "--delay", "166", "1"], env=d.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with Stalls(game.pid, stall_ms):
            time.sleep(max(0.0, clicked + MUSIC_SECONDS + 3.0 - time.monotonic()))
        clicker.kill()
        clicker.wait()
        game.close_by_alt_f4()
        captured = capture.read()
    start = next((i for i in range(0, len(captured), FRAME_BYTES)
                  if captured[i:i + FRAME_BYTES] != b"\0" * FRAME_BYTES), None)
    if start is None:
        raise AssertionError("no music in the capture")
    gaps = gap_lengths_ms(captured[start:start + MUSIC_SECONDS * RATE * FRAME_BYTES])
    report("music_gaps_linux_%s" % name, len(gaps), "gaps")
    report("music_gaps_linux_%s_longest" % name, max(gaps) if gaps else 0.0, "ms")
    if stall_ms:
        print("# gaps heard (ms): " + " ".join("%.0f" % g for g in gaps))
    underruns = logged_underruns(game.log())
    if underruns is not None:
        report("music_underruns_logged_linux_%s" % name, underruns, "underruns")
    for line in game.log().splitlines():
        if "audio thread:" in line or "sound latency:" in line:
            print("# " + line.split(":", 1)[1].strip())


def silent_music_folder(d, game_dir):
    """The game's folder with a silent music (one second of digital zeros, looped), so takes stand alone."""
    return music_folder(d, game_dir, "silent-music", ["trim", "0", "1"])


def take_lead_frames(decoder, game_dir, tmp):
    """Frames of the take sound before its own onset (its first sample louder than ONSET_LEVEL)."""
    raw = os.path.join(tmp, "se1.raw")
    subprocess.run([decoder, os.path.join(game_dir, "sound", "se1.mp3"), raw], check=True, timeout=60)
    with open(raw, "rb") as fh:
        samples = array.array("h", fh.read())
    os.remove(raw)
    return next(i for i, x in enumerate(samples) if abs(x) > ONSET_LEVEL) // 2


def onsets(frames):
    """Frame indices where sound starts after at least 100 ms of silence."""
    samples = array.array("h", frames)
    found, quiet = [], RATE
    for i in range(0, len(samples) - 1, 2):
        if abs(samples[i]) > ONSET_LEVEL or abs(samples[i + 1]) > ONSET_LEVEL:
            if quiet >= RATE // 10:
                found.append(i // 2)
            quiet = 0
        else:
            quiet += 1
    return found


def click_to_sound(d, folder, lead, pinned, hogs, name):
    with PinnedCapture(d.tmp, pinned) as capture, Hogs(hogs, pinned):
        clock = RecordingClock(capture.path)
        game = d.start_game(env=capture.env(), workdir=folder, program=pinned.prefix() + [d.game_exe])
        begin_visit(game)
        x, y, _, _ = game.geometry()
        mouse = Mouse(d.env["DISPLAY"])
        mouse.move(x + LANE_POINT[0], y + LANE_POINT[1])
        clicks = mouse.click_until(time.monotonic() + MUSIC_SECONDS, 0.45)
        time.sleep(0.5)
        mouse.close()
        captured = capture.read()
        clock.close()
        game.close_by_alt_f4()
    waits = []
    for onset in onsets(captured):
        heard = clock.time_of(onset - lead)
        before = [c for c in clicks if c <= heard]
        if before and heard - before[-1] < 0.4:
            waits.append((heard - before[-1]) * 1000.0)
    if not waits:
        raise AssertionError("no take sound heard after %d clicks" % len(clicks))
    report("click_to_sound_linux_%s_median" % name, statistics.median(waits), "ms")
    report("click_to_sound_linux_%s_worst" % name, max(waits), "ms")
    report("click_to_sound_linux_%s_takes" % name, len(waits), "takes")


def cpu_use(d, pinned, seconds):
    with PinnedCapture(d.tmp, pinned) as capture:
        game = d.start_game(env=capture.env(), program=pinned.prefix() + [d.game_exe])
        game.wait_window()
        game.wait_still(20, "a steady title")
        time.sleep(2)
        before, started = game.cpu_ticks(), time.monotonic()
        time.sleep(seconds)
        report("cpu_title_linux", 100.0 * (game.cpu_ticks() - before) / TICKS / (time.monotonic() - started),
               "%% of one core over %g s" % seconds)
        begin_visit(game)
        time.sleep(2)
        d.run(["xdotool", "windowminimize", "--sync", game.window])
        wait_until(lambda: "window inactive" in game.log(), 5, "the game to notice it was minimised")
        time.sleep(1)
        before, started = game.cpu_ticks(), time.monotonic()
        time.sleep(seconds)
        report("cpu_paused_linux", 100.0 * (game.cpu_ticks() - before) / TICKS / (time.monotonic() - started),
               "%% of one core over %g s" % seconds)
        game.close_by_alt_f4()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--game-dir")
    parser.add_argument("--cpus", default="2", help="how many of the last CPUs, or a list: 11,12")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--only", default="music,click,cpu,stalled")
    parser.add_argument("--loads", default="0,4,8")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    game_dir = os.path.abspath(args.game_dir or os.path.join(build, "game"))
    decoder = os.path.join(build, "tests", "desktop", "decode_sound")
    pinned = Pinned(args.cpus)
    print("# %d CPUs on this machine; measured on %s" % (os.cpu_count(), pinned.cpus or "all"), flush=True)
    only = args.only.split(",")
    loads = [int(n) for n in args.loads.split(",")]
    with Desktop(game_dir) as d:
        d.game_exe = os.path.join(game_dir, "netaporon")
        music = long_music_folder(d, game_dir) if "music" in only or "stalled" in only else None
        if "music" in only:
            folder = music
            for hogs in loads:
                music_gaps(d, folder, pinned, hogs, "busy%d" % hogs if hogs else "quiet")
        if "stalled" in only:
            # The game stopped for 80 ms every 2 s: its underrun count against what the recording heard,
            # and the queue deepening until the stops no longer break the music.
            music_gaps(d, music, pinned, 0, "stalled", stall_ms=80)
        if "click" in only:
            folder = silent_music_folder(d, game_dir)
            lead = take_lead_frames(decoder, game_dir, d.tmp)
            for hogs in loads:
                click_to_sound(d, folder, lead, pinned, hogs, "busy%d" % hogs if hogs else "quiet")
        if "cpu" in only:
            cpu_use(d, pinned, args.seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
