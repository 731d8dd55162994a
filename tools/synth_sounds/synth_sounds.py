#!/usr/bin/env python3
"""Synthesises the game's sound effects and music loop into content/sounds/*.wav.

Deterministic: the same script writes byte-identical files on every run (noise comes from our own
generator, not the random module). 16-bit PCM mono at 22050 Hz. Standard library only.

    python3 tools/synth_sounds/synth_sounds.py            # write the files
    python3 tools/synth_sounds/synth_sounds.py --check    # exit 1 if a committed file differs
"""

import argparse
import io
import math
import os
import sys
import wave

RATE = 22050
TAU = 2.0 * math.pi


class Noise:
    """32-bit xorshift, so the noise is the same everywhere."""

    def __init__(self, seed):
        self.state = (seed * 2654435761) & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0  # -1 .. 1


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix_into(dst, src, at_seconds=0.0, gain=1.0, wrap=False):
    start = int(at_seconds * RATE)
    for i, s in enumerate(src):
        j = start + i
        if j >= len(dst):
            if not wrap:
                break
            j %= len(dst)
        dst[j] += s * gain


def envelope(n, attack, decay_rate):
    """Linear attack (seconds), then exponential decay (per second)."""
    a = max(1, int(attack * RATE))
    out = []
    for i in range(n):
        if i < a:
            out.append(i / a)
        else:
            out.append(math.exp(-decay_rate * (i - a) / RATE))
    return out


def sweep(seconds, f0, f1, shape="sine", curve=1.0):
    """Oscillator gliding from f0 to f1 (curve > 1 bends the glide towards f1 late)."""
    n = int(seconds * RATE)
    phase = 0.0
    out = []
    for i in range(n):
        t = i / max(1, n - 1)
        f = f0 + (f1 - f0) * (t ** curve)
        phase += f / RATE
        out.append(wave_shape(phase, shape))
    return out


def tone(seconds, freq, shape="sine", vibrato=0.0, vibrato_rate=5.0):
    n = int(seconds * RATE)
    phase = 0.0
    out = []
    for i in range(n):
        f = freq * (1.0 + vibrato * math.sin(TAU * vibrato_rate * i / RATE))
        phase += f / RATE
        out.append(wave_shape(phase, shape))
    return out


def wave_shape(phase, shape):
    p = phase - math.floor(phase)
    if shape == "sine":
        return math.sin(TAU * p)
    if shape == "square":
        return 1.0 if p < 0.5 else -1.0
    if shape == "triangle":
        return 4.0 * p - 1.0 if p < 0.5 else 3.0 - 4.0 * p
    if shape == "saw":
        return 2.0 * p - 1.0
    raise ValueError(shape)


def noise(seconds, seed):
    g = Noise(seed)
    return [g.next() for _ in range(int(seconds * RATE))]


def lowpass(samples, cutoff):
    """One-pole low-pass."""
    k = 1.0 - math.exp(-TAU * cutoff / RATE)
    y = 0.0
    out = []
    for s in samples:
        y += k * (s - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [s - l for s, l in zip(samples, low)]


def shaped(samples, env):
    return [s * e for s, e in zip(samples, env)]


def note_freq(name):
    """'A4' -> 440 Hz; sharps as 'C#5'."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semis += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semis -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2.0 ** ((semis + 12 * (octave - 4)) / 12.0)


def finish(samples, peak=0.8, fade=0.01):
    """Normalise to `peak` and fade the last `fade` seconds so the end never clicks."""
    top = max(1e-9, max(abs(s) for s in samples))
    out = [s * peak / top for s in samples]
    n = min(len(out), int(fade * RATE))
    for i in range(n):
        out[len(out) - 1 - i] *= i / n
    return out


# ---- the sounds ----

def footstep(seed, pitch):
    n = int(0.11 * RATE)
    grit = shaped(lowpass(noise(0.11, seed), 1800 * pitch), envelope(n, 0.002, 45))
    thump = shaped(sweep(0.11, 140 * pitch, 70 * pitch), envelope(n, 0.001, 60))
    out = [0.7 * a + 0.5 * b for a, b in zip(grit, thump)]
    return finish(out, 0.6)


def jump():
    n = int(0.22 * RATE)
    body = shaped(sweep(0.22, 260, 720, "triangle", 0.6), envelope(n, 0.005, 12))
    air = shaped(highpass(noise(0.22, 11), 2500), envelope(n, 0.01, 25))
    return finish([a + 0.15 * b for a, b in zip(body, air)], 0.7)


def land():
    n = int(0.2 * RATE)
    thud = shaped(sweep(0.2, 120, 45), envelope(n, 0.001, 22))
    dirt = shaped(lowpass(noise(0.2, 21), 900), envelope(n, 0.001, 35))
    return finish([a + 0.6 * b for a, b in zip(thud, dirt)], 0.75)


def impact():
    n = int(0.35 * RATE)
    boom = shaped(sweep(0.35, 95, 35), envelope(n, 0.001, 10))
    crack = shaped(highpass(noise(0.35, 31), 1200), envelope(n, 0.0005, 40))
    rumble = shaped(lowpass(noise(0.35, 32), 300), envelope(n, 0.002, 12))
    return finish([a + 0.5 * b + 0.7 * c for a, b, c in zip(boom, crack, rumble)], 0.85)


def punch():
    n = int(0.18 * RATE)
    hit = shaped(lowpass(highpass(noise(0.18, 41), 400), 3500), envelope(n, 0.0005, 38))
    body = shaped(sweep(0.18, 180, 60), envelope(n, 0.001, 26))
    return finish([0.8 * a + b for a, b in zip(hit, body)], 0.85)


def coin():
    out = silence(0.42)
    first = shaped(tone(0.07, note_freq("B5"), "square"), envelope(int(0.07 * RATE), 0.002, 8))
    second = shaped(tone(0.35, note_freq("E6"), "square"), envelope(int(0.35 * RATE), 0.002, 9))
    mix_into(out, lowpass(first, 5000), 0.0, 0.5)
    mix_into(out, lowpass(second, 5000), 0.07, 0.5)
    return finish(out, 0.6)


def pop():
    n = int(0.09 * RATE)
    body = shaped(sweep(0.09, 380, 1300, "sine", 0.5), envelope(n, 0.001, 40))
    click = shaped(noise(0.09, 51), envelope(n, 0.0002, 220))
    return finish([a + 0.2 * b for a, b in zip(body, click)], 0.7)


def win():
    out = silence(1.6)
    notes = [("C5", 0.0), ("E5", 0.12), ("G5", 0.24), ("C6", 0.36)]
    for name, at in notes:
        length = 1.2 if name == "C6" else 0.5
        n = int(length * RATE)
        lead = shaped(tone(length, note_freq(name), "triangle", 0.004, 6), envelope(n, 0.005, 3.5))
        mix_into(out, lead, at, 0.5)
    chord = ["C4", "E4", "G4"]
    for name in chord:
        n = int(1.2 * RATE)
        pad = shaped(tone(1.2, note_freq(name), "sine"), envelope(n, 0.02, 2.5))
        mix_into(out, pad, 0.36, 0.25)
    return finish(out, 0.75, 0.05)


def fail():
    out = silence(1.5)
    notes = [("G4", 0.0, 0.25), ("F#4", 0.25, 0.25), ("F4", 0.5, 0.25), ("E4", 0.75, 0.7)]
    for name, at, length in notes:
        n = int(length * RATE)
        lead = lowpass(tone(length, note_freq(name), "saw", 0.01 if name == "E4" else 0.0, 5), 1800)
        mix_into(out, shaped(lead, envelope(n, 0.01, 2.0 if name == "E4" else 4.0)), at, 0.5)
    return finish(out, 0.7, 0.08)


def music_loop():
    """Four bars at 120 bpm (8 s): bass, chord stabs, kick, hat. Tails wrap to the start so the
    loop point is seamless."""
    beat = 0.5
    out = silence(16 * beat)
    progression = [("C3", ["C4", "E4", "G4"]), ("A2", ["A3", "C4", "E4"]),
                   ("F2", ["F3", "A3", "C4"]), ("G2", ["G3", "B3", "D4"])]
    for bar, (bass, chord) in enumerate(progression):
        bar_start = bar * 4 * beat
        for step in range(8):  # eighth-note bass
            at = bar_start + step * beat / 2
            n = int(0.24 * RATE)
            f = note_freq(bass) * (2.0 if step % 4 == 3 else 1.0)
            b = shaped(lowpass(tone(0.24, f, "saw"), 700), envelope(n, 0.003, 9))
            mix_into(out, b, at, 0.35, wrap=True)
        for stab in (1, 3):  # off-beat chord stabs
            at = bar_start + stab * beat
            n = int(0.3 * RATE)
            for name in chord:
                c = shaped(lowpass(tone(0.3, note_freq(name), "square"), 2200), envelope(n, 0.004, 10))
                mix_into(out, c, at, 0.09, wrap=True)
        for k in range(4):  # kick on every beat
            at = bar_start + k * beat
            n = int(0.18 * RATE)
            kick = shaped(sweep(0.18, 150, 45), envelope(n, 0.001, 20))
            mix_into(out, kick, at, 0.6, wrap=True)
        for k in range(8):  # closed hat on eighths
            at = bar_start + k * beat / 2
            n = int(0.05 * RATE)
            hat = shaped(highpass(noise(0.05, 1000 + bar * 8 + k), 6000), envelope(n, 0.0005, 90))
            mix_into(out, hat, at, 0.12, wrap=True)
    top = max(abs(s) for s in out)
    return [s * 0.7 / top for s in out]  # no fade: it loops


def die_squish():
    """A trap taking a runner: a short wet squelch with a falling squeak."""
    n = int(0.24 * RATE)
    squelch = shaped(lowpass(noise(0.24, 61), 1400), envelope(n, 0.002, 18))
    squeak = shaped(sweep(0.24, 900, 300, "triangle", 0.7), envelope(n, 0.004, 16))
    return finish([0.8 * a + 0.45 * b for a, b in zip(squelch, squeak)], 0.7)


def die_sizzle():
    """Lava: a hiss that fades, over a low bubble."""
    n = int(0.5 * RATE)
    hiss = shaped(highpass(noise(0.5, 71), 3000), envelope(n, 0.01, 6))
    bubble = shaped(tone(0.5, 110, "sine", 0.25, 14), envelope(n, 0.01, 8))
    return finish([0.7 * a + 0.5 * b for a, b in zip(hiss, bubble)], 0.65)


def die_fall():
    """A runner falling off the course: a falling whistle."""
    n = int(0.6 * RATE)
    whistle = shaped(sweep(0.6, 1400, 350, "sine", 1.4), envelope(n, 0.02, 3))
    return finish(whistle, 0.55, 0.08)


def whoosh():
    """Merge pull: filtered noise swelling up and away."""
    n = int(0.45 * RATE)
    env = [math.sin(math.pi * i / n) ** 2 for i in range(n)]
    air = shaped(lowpass(highpass(noise(0.45, 81), 500), 2600), env)
    tonal = shaped(sweep(0.45, 200, 520, "triangle"), env)
    return finish([a + 0.25 * b for a, b in zip(air, tonal)], 0.6, 0.03)


def crumble():
    """A giant wall breaking: a crack, then tumbling rubble."""
    out = silence(0.8)
    n = int(0.8 * RATE)
    rumble = shaped(lowpass(noise(0.8, 91), 400), envelope(n, 0.002, 5))
    mix_into(out, rumble, 0.0, 0.8)
    crack = shaped(highpass(noise(0.08, 92), 1500), envelope(int(0.08 * RATE), 0.0005, 50))
    mix_into(out, crack, 0.0, 0.9)
    g = Noise(93)
    for k in range(9):  # falling pieces
        at = 0.06 + 0.07 * k + 0.03 * (g.next() + 1.0)
        m = int(0.07 * RATE)
        piece = shaped(lowpass(noise(0.07, 94 + k), 1200 + 150 * k), envelope(m, 0.001, 50))
        mix_into(out, piece, at, 0.5 * (1.0 - k / 12.0))
    return finish(out, 0.85, 0.05)


def click():
    """A button press: a short soft tick."""
    n = int(0.04 * RATE)
    tick = shaped(tone(0.04, 1800, "sine"), envelope(n, 0.0005, 140))
    knock = shaped(lowpass(noise(0.04, 101), 3000), envelope(n, 0.0002, 300))
    return finish([a + 0.4 * b for a, b in zip(tick, knock)], 0.5)


def gem():
    """A gem reaching the counter: a bright bell."""
    n = int(0.3 * RATE)
    a = shaped(tone(0.3, note_freq("E6"), "sine"), envelope(n, 0.001, 14))
    b = shaped(tone(0.3, note_freq("B6"), "sine"), envelope(n, 0.001, 20))
    return finish([x + 0.5 * y for x, y in zip(a, b)], 0.5)


SOUNDS = {
    "foot_1": lambda: footstep(1, 1.0),
    "foot_2": lambda: footstep(2, 0.9),
    "foot_3": lambda: footstep(3, 1.1),
    "jump": jump,
    "land": land,
    "impact": impact,
    "punch": punch,
    "coin": coin,
    "pop": pop,
    "win": win,
    "fail": fail,
    "music_loop": music_loop,
    "die_squish": die_squish,
    "die_sizzle": die_sizzle,
    "die_fall": die_fall,
    "whoosh": whoosh,
    "crumble": crumble,
    "click": click,
    "gem": gem,
}


def encode(samples):
    pcm = bytearray()
    for s in samples:
        v = int(round(max(-1.0, min(1.0, s)) * 32767))
        pcm += v.to_bytes(2, "little", signed=True)
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(pcm))
    return buf.getvalue()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "content", "sounds"))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=default_out, help="folder for the .wav files")
    ap.add_argument("--check", action="store_true", help="compare with the files instead of writing")
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    stale = []
    for name, make in SOUNDS.items():
        data = encode(make())
        path = os.path.join(args.out, name + ".wav")
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
            continue
        with open(path, "wb") as f:
            f.write(data)
        print(f"{name}.wav  {len(data) - 44} bytes of samples")
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
