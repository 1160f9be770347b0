#!/usr/bin/python3
"""Synthesises the eight factory sounds of pads 1 to 8 and encodes them as small MP3 files.

    make-factory-sounds.py OUTPUT_FOLDER

Every sound is made from sine tones, sweeps and seeded noise, so the output is the same on every run.
Each is written as a 44.1 kHz mono 16-bit WAV to a temporary folder and encoded with the `lame` program
(Debian package "lame") at 64 kbit/s constant bit rate.
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100


def envelope(i, n, attack=0.01, release=0.05):
    t = i / RATE
    total = n / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = min(1.0, (total - t) / release) if release > 0 else 1.0
    return max(0.0, min(a, r))


def tone(freq_at, seconds, shape="sine", harmonics=1, attack=0.01, release=0.05, level=0.6):
    """freq_at(t) gives the frequency at time t; the phase is integrated so sweeps stay smooth."""
    n = int(seconds * RATE)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        phase += 2 * math.pi * freq_at(t) / RATE
        if shape == "square":
            v = sum(math.sin((2 * k - 1) * phase) / (2 * k - 1) for k in range(1, harmonics + 1))
        elif shape == "saw":
            v = sum(math.sin(k * phase) / k for k in range(1, harmonics + 1))
        else:
            v = math.sin(phase)
        out.append(level * v * envelope(i, n, attack, release))
    return out


def noise(seconds, seed, level=0.5, decay=None, smooth=0.0):
    rng = random.Random(seed)
    n = int(seconds * RATE)
    out = []
    last = 0.0
    for i in range(n):
        v = rng.uniform(-1.0, 1.0)
        last = smooth * last + (1.0 - smooth) * v
        g = math.exp(-i / RATE / decay) if decay else 1.0
        out.append(level * last * g * envelope(i, n, 0.002, 0.02))
    return out


def mix(*parts):
    n = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(n)]


def concat(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def airhorn():
    return mix(tone(lambda t: 415.0, 1.4, "saw", 8, 0.02, 0.1, 0.35),
               tone(lambda t: 523.0, 1.4, "saw", 8, 0.02, 0.1, 0.25))


def record_scratch():
    return mix(tone(lambda t: 300 + 900 * abs(math.sin(t * 18)), 0.7, "saw", 6, 0.005, 0.05, 0.4),
               noise(0.7, 2, 0.15, smooth=0.6))


def fireball():
    return mix(noise(1.4, 3, 0.6, decay=0.6, smooth=0.85),
               tone(lambda t: 120 - 60 * t, 1.4, "sine", 1, 0.02, 0.3, 0.4))


def meow():
    return tone(lambda t: 700 + 500 * math.sin(math.pi * t / 0.7), 0.7, "saw", 5, 0.05, 0.2, 0.4)


def surprise():
    return concat(tone(lambda t: 523.25, 0.15, "square", 5, 0.005, 0.02, 0.3),
                  tone(lambda t: 659.25, 0.15, "square", 5, 0.005, 0.02, 0.3),
                  tone(lambda t: 783.99, 0.15, "square", 5, 0.005, 0.02, 0.3),
                  tone(lambda t: 1046.5, 0.6, "square", 5, 0.005, 0.3, 0.3))


def ambulance():
    return tone(lambda t: 700 if int(t / 0.45) % 2 == 0 else 950, 3.0, "square", 4, 0.02, 0.2, 0.3)


def rimshot():
    hit = lambda seed, s: mix(noise(s, seed, 0.6, decay=0.04), tone(lambda t: 330, s, "sine", 1, 0.001, 0.05, 0.3))
    return concat(hit(7, 0.12), silence(0.05), hit(8, 0.12), silence(0.1), noise(0.6, 9, 0.4, decay=0.15, smooth=0.2))


def sad_trombone():
    notes = [(293.66, 0.45), (277.18, 0.45), (261.63, 0.45), (246.94, 1.1)]
    parts = []
    for f, s in notes:
        wobble = (lambda f0, long: (lambda t: f0 * (1 + (0.02 * math.sin(2 * math.pi * 6 * t) if long else 0))))(f, s > 1)
        parts.append(tone(wobble, s, "saw", 6, 0.03, 0.08, 0.35))
    return concat(*parts)


SOUNDS = [
    ("Airhorn.mp3", airhorn),
    ("Record Scratch.mp3", record_scratch),
    ("Fireball.mp3", fireball),
    ("Meow.mp3", meow),
    ("Surprise!.mp3", surprise),
    ("Ambulance.mp3", ambulance),
    ("Rimshot.mp3", rimshot),
    ("Sad Trombone.mp3", sad_trombone),
]


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in SOUNDS:
            wav = os.path.join(tmp, "sound.wav")
            write_wav(wav, make())
            target = os.path.join(out_dir, name)
            subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "m", "--cbr", "-b", "64", wav, target],
                           check=True)
            print(f"{name}: {os.path.getsize(target)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
