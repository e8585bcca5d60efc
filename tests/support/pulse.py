"""Hearing what a program plays, in real time: a private PulseAudio server with a null sink recorded by
parec (pulse_capture.sh), and a measure of a tone in the recording. Only Python's standard library.

    with PulseCapture(folder) as capture:
        game = d.start_game(env=capture.env())
        ...
        tone_share(capture.read()[-44100 * 4:], 1000)
"""
import array
import math
import os
import signal
import subprocess
import threading
import time

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pulse_capture.sh")
RATE = 44100
FRAME_BYTES = 4  # Signed 16-bit stereo.


class PulseCapture:
    """The server lives from `with` to its end; read() gives what the default output carried so far."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "pulse.raw")
        self.ready = os.path.join(folder, "pulse.ready")
        self.errors = os.path.join(folder, "pulse.stderr")
        self.server = None
        self.process = None

    def __enter__(self):
        for stale in (self.path, self.ready):  # From an earlier capture in the same folder.
            if os.path.exists(stale):
                os.remove(stale)
        with open(self.errors, "wb") as errors:
            self.process = subprocess.Popen([SCRIPT, self.path, self.ready], stdout=subprocess.DEVNULL,
                                            stderr=errors, start_new_session=True)
        deadline = time.monotonic() + 20
        while not os.path.exists(self.ready):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.__exit__(None, None, None)
                with open(self.errors, errors="replace") as fh:
                    raise AssertionError("the PulseAudio capture did not start: " + fh.read())
            time.sleep(0.05)
        with open(self.ready) as fh:
            self.server = fh.read().strip().split("=", 1)[1]
        return self

    def __exit__(self, *exc):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()  # The script stops parec and the server and removes its folder.
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        return False

    def env(self):
        """What a program needs to play into this server: SDL's PulseAudio driver and Wine's winepulse."""
        return {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": self.server}

    def read(self):
        return recorded_frames(self.path)


def recorded_frames(path):
    """The whole frames a recording holds so far (none before it exists)."""
    try:
        with open(path, "rb") as fh:
            data = fh.read()
    except OSError:
        return b""
    return data[:len(data) // FRAME_BYTES * FRAME_BYTES]


def left(frames):
    """The left channel of signed 16-bit stereo frames."""
    samples = array.array("h", frames)
    return samples[0::2]


def tone_share(frames, frequency, block=RATE // 10):
    """The share of the left channel's energy that lies at `frequency` (Goertzel over blocks of `block`
    samples, a whole number of the tone's periods for 10 Hz steps), 0.0 for silence; and the RMS level."""
    samples = left(frames)
    at, total = 0.0, 0.0
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / RATE)
    for start in range(0, len(samples) - block + 1, block):
        s1 = s2 = 0.0
        energy = 0.0
        for x in samples[start:start + block]:
            s1, s2 = x + coefficient * s1 - s2, s1
            energy += x * x
        power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
        at += 2.0 * power / block
        total += energy
    if total == 0:
        return 0.0, 0.0
    return at / total, math.sqrt(total / (len(samples) // block * block))


def silent_runs(frames, shortest_frames, level=8):
    """How many runs of at least `shortest_frames` frames whose samples all lie within +-level."""
    samples = array.array("h", frames)
    runs, length = 0, 0
    for i in range(0, len(samples) - 1, 2):
        if -level <= samples[i] <= level and -level <= samples[i + 1] <= level:
            length += 1
            if length == shortest_frames:
                runs += 1
        else:
            length = 0
    return runs


class RecordingClock:
    """When each recorded sample was heard, on time.monotonic(): the file's size noted every millisecond."""

    def __init__(self, path):
        self.path, self.offset, self.stop = path, None, threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while not self.stop.is_set():
            try:
                size = os.stat(self.path).st_size
            except OSError:
                size = 0
            now = time.monotonic()
            if size:
                offset = now - size / FRAME_BYTES / RATE
                if self.offset is None or offset < self.offset:
                    self.offset = offset
            time.sleep(0.001)

    def time_of(self, frame):
        return self.offset + frame / RATE

    def close(self):
        self.stop.set()
        self.thread.join()
