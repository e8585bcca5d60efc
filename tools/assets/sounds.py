"""Synthesised music and sound effects, rendered to 16-bit mono WAV.

The shop theme is mixed into a circular buffer: a note that rings past the
end of the tune wraps round onto its start, so the loop has no seam.
"""
import math
import random
import struct
import wave

RATE = 44100
TAU = 2 * math.pi
NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def freq(note):
    """'C5', 'F#4', 'Bb3' -> Hz (A4 = 440)."""
    name, octave = note[:-1], int(note[-1])
    semis = NAMES[name[0]] + name[1:].count("#") - name[1:].count("b")
    return 440.0 * 2 ** ((semis + 12 * (octave + 1) - 69) / 12.0)


def envelope(i, n, attack, decay, sustain, release):
    """ADSR level for sample i of an n-sample note; reaches 0 at the end."""
    t = i / RATE
    if t < attack:
        level = t / attack
    elif t < attack + decay:
        level = 1 - (1 - sustain) * (t - attack) / decay
    else:
        level = sustain
    left = (n - i) / RATE
    if left < release:
        level *= left / release
    return level


def poly_blep(t, dt):
    """Smooths a wave's jump at phase 0 so square waves do not alias harshly."""
    if t < dt:
        t /= dt
        return t + t - t * t - 1
    if t > 1 - dt:
        t = (t - 1) / dt
        return t * t + t + t + 1
    return 0.0


class Mix:
    def __init__(self, length, loop):
        self.buf = [0.0] * length
        self.loop = loop

    def add(self, start, samples):
        n = len(self.buf)
        for i, v in enumerate(samples):
            j = start + i
            if self.loop:
                j %= n
            elif j >= n:
                break
            self.buf[j] += v


# ---- voices ---------------------------------------------------------------
def lead(f, n, vel):
    out = []
    dt = f / RATE
    phase = 0.0
    low = 0.0
    for i in range(n):
        vib = 1 + 0.004 * math.sin(TAU * 5.5 * i / RATE) * min(1.0, max(0.0, (i / RATE - 0.12) * 6))
        phase += dt * vib
        phase -= math.floor(phase)
        # 25% pulse from two band-limited saws
        a = 2 * phase - 1 - poly_blep(phase, dt)
        p2 = (phase + 0.75) % 1.0
        b = 2 * p2 - 1 - poly_blep(p2, dt)
        pulse = 0.5 * (a - b)
        low += 0.35 * (pulse - low)           # round off the edges a little
        out.append(vel * low * envelope(i, n, 0.004, 0.09, 0.55, 0.05))
    return out


def bass(f, n, vel):
    out = []
    for i in range(n):
        ph = (f * i / RATE) % 1.0
        tri = 4 * abs(ph - 0.5) - 1
        out.append(vel * tri * envelope(i, n, 0.003, 0.12, 0.6, 0.03))
    return out


def bell(f, n, vel, ring=0.25):
    """A struck metal sound: a sine with a soft inharmonic partial."""
    out = []
    for i in range(n):
        t = i / RATE
        v = math.sin(TAU * f * t) + 0.3 * math.sin(TAU * f * 2.76 * t) * math.exp(-t / (ring * 0.4))
        out.append(vel * v * math.exp(-t / ring) * envelope(i, n, 0.002, 0.0, 1.0, 0.02))
    return out


def stab(freqs, n, vel):
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(math.sin(TAU * f * t) + 0.25 * math.sin(TAU * 2 * f * t) for f in freqs)
        out.append(vel * v * math.exp(-t / 0.06) * envelope(i, n, 0.002, 0.0, 1.0, 0.02))
    return out


def kick(n, vel):
    out = []
    ph = 0.0
    for i in range(n):
        t = i / RATE
        ph += (45 + 90 * math.exp(-t / 0.03)) / RATE
        out.append(vel * math.sin(TAU * ph) * math.exp(-t / 0.07) * envelope(i, n, 0.001, 0, 1, 0.02))
    return out


def noise_hit(rnd, n, vel, decay, bright, tone=0.0):
    out = []
    prev = 0.0
    for i in range(n):
        t = i / RATE
        w = rnd.uniform(-1, 1)
        v = (w - prev * bright)           # differencing tilts the noise up
        prev = w
        if tone:
            v = 0.6 * v + 0.8 * math.sin(TAU * tone * t)
        out.append(vel * v * math.exp(-t / decay) * envelope(i, n, 0.001, 0, 1, 0.01))
    return out


# ---- the shop theme ------------------------------------------------------
BPM = 140
EIGHTH = RATE * 60 // BPM // 2          # 9450 samples: whole numbers keep the loop exact
BAR = 8 * EIGHTH

# Chords, one per bar or two per bar (written "F/G").
CHORDS = ("C Am F G C Am F/G C "
          "F G Em Am F G C C "
          "Am Em F C Dm G F G").split()
CHORD_NOTES = {
    "C": ("C", "E", "G"), "Am": ("A", "C", "E"), "F": ("F", "A", "C"),
    "G": ("G", "B", "D"), "Em": ("E", "G", "B"), "Dm": ("D", "F", "A"),
}
# Melody in eighths: note:length, r = rest. Each line is one bar.
MELODY = """
G4:1 C5:1 E5:2 D5:1 C5:1 D5:2
E5:1 G5:1 A5:2 G5:2 E5:2
F5:2 E5:1 D5:1 C5:2 A4:2
D5:3 E5:1 D5:4
G4:1 C5:1 E5:2 D5:1 C5:1 D5:2
E5:1 G5:1 A5:2 C6:2 A5:2
A5:2 G5:2 F5:1 E5:1 D5:2
C5:4 r:2 G4:1 A4:1
C5:2 A4:1 C5:1 F5:2 E5:1 F5:1
G5:2 D5:1 E5:1 G5:4
E5:2 B4:1 E5:1 G5:2 E5:2
A5:3 G5:1 E5:4
F5:2 A5:2 G5:1 F5:1 E5:2
D5:2 G5:2 F5:1 E5:1 D5:2
E5:1 D5:1 C5:2 E5:1 G5:1 C6:2
C6:3 r:1 G5:1 E5:1 G5:2
A5:1 r:1 A5:1 G5:1 E5:2 C5:2
B4:1 r:1 B4:1 C5:1 E5:2 G5:2
A5:1 r:1 A5:1 G5:1 F5:2 A5:2
G5:3 E5:1 C5:4
D5:1 F5:1 A5:2 D6:2 C6:2
B5:2 A5:1 G5:1 D5:4
F5:1 A5:1 C6:2 A5:1 F5:1 A5:2
G5:2 F5:1 E5:1 D5:2 B4:2
"""


def parse_melody(text):
    notes, pos = [], 0
    for bar, line in enumerate(l for l in text.strip().splitlines()):
        start = pos
        for tok in line.split():
            name, length = tok.split(":")
            if name != "r":
                notes.append((pos, int(length), name))
            pos += int(length)
        assert pos - start == 8, "bar %d does not add up to 8 eighths" % (bar + 1)
    return notes, pos


def bgm():
    notes, eighths = parse_melody(MELODY)
    assert eighths == 8 * len(CHORDS)
    n = eighths * EIGHTH
    mix = Mix(n, loop=True)
    rnd = random.Random(4242)

    for pos, length, name in notes:
        # slightly detached so repeated notes still sound separate
        mix.add(pos * EIGHTH, lead(freq(name), length * EIGHTH - EIGHTH // 6, 0.30))
        mix.add(pos * EIGHTH, lead(freq(name) * 2, length * EIGHTH - EIGHTH // 6, 0.05))

    for bar, chord in enumerate(CHORDS):
        parts = chord.split("/")
        span = 8 // len(parts)
        for k, name in enumerate(parts):
            root, third, fifth = CHORD_NOTES[name]
            base = bar * 8 + k * span
            # bouncing bass: root, fifth, octave, fifth
            low = freq(root + ("2" if root in "FGAB" else "3"))
            for j, mul in enumerate((1.0, 1.5, 2.0, 1.5)[: span // 2]):
                mix.add((base + 2 * j) * EIGHTH, bass(low * mul, 2 * EIGHTH - EIGHTH // 4, 0.32))
            # off-beat chord stabs
            tones = [freq(x + ("5" if x in "CD" else "4")) for x in (root, third, fifth)]
            for j in range(span // 2):
                mix.add((base + 2 * j + 1) * EIGHTH, stab(tones, EIGHTH, 0.045))

    hat_rnd = random.Random(99)
    for e in range(eighths):
        beat_in_bar = e % 8
        if beat_in_bar in (0, 4):
            mix.add(e * EIGHTH, kick(EIGHTH, 0.5))
        if beat_in_bar in (2, 6):
            mix.add(e * EIGHTH, noise_hit(rnd, EIGHTH, 0.18, 0.05, 0.5, tone=190))
        mix.add(e * EIGHTH, noise_hit(hat_rnd, EIGHTH // 3, 0.05 if e % 2 else 0.03, 0.012, 0.95))
    return mix.buf


# ---- effects -------------------------------------------------------------
def se_take():
    """A short bright pop-ding for taking a plate."""
    n = int(0.22 * RATE)
    out = [0.0] * n
    ph = 0.0
    for i in range(n):
        t = i / RATE
        # quick upward blip ...
        ph += (500 + 1300 * min(1.0, t / 0.03)) / RATE
        pop = math.sin(TAU * ph) * math.exp(-t / 0.02)
        out[i] = 0.5 * pop * envelope(i, n, 0.001, 0, 1, 0.01)
    # ... then a ding on top
    start = int(0.025 * RATE)
    for i, v in enumerate(bell(freq("E6") * 1.0, n - start, 0.55, ring=0.06)):
        out[start + i] += v
    for i, v in enumerate(bell(freq("B6"), n - start, 0.25, ring=0.045)):
        out[start + i] += v
    return out


def se_checkout():
    """A rising arpeggio and a shiny chord for the bill."""
    n = int(1.8 * RATE)
    mix = Mix(n, loop=False)
    step = int(0.09 * RATE)
    for k, name in enumerate(["C6", "E6", "G6", "C7"]):
        mix.add(k * step, bell(freq(name), int(0.5 * RATE), 0.28, ring=0.18))
    chord_at = 4 * step + int(0.05 * RATE)
    for name in ("C6", "E6", "G6", "C7"):
        mix.add(chord_at, bell(freq(name), n - chord_at, 0.16, ring=0.45))
    # a coin-like shimmer on the chord
    for k, name in enumerate(("E7", "G7", "E7", "G7")):
        mix.add(chord_at + k * int(0.06 * RATE), bell(freq(name), int(0.3 * RATE), 0.06, ring=0.06))
    return mix.buf


def write_wav(path, samples, peak=0.85):
    top = max(abs(v) for v in samples) or 1.0
    k = peak * 32767 / top
    data = b"".join(struct.pack("<h", int(round(v * k))) for v in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)
