#!/usr/bin/python3
"""Draws docs/tape-signal.png: a few bits of the signal kelmtape save writes.

Renders a one-line program with the built kelmtape (at 44.1 kHz) and plots the
samples where the leader's last 0x80 meets the first 0xFE sync byte, with
each bit marked. Needs numpy and matplotlib (Debian: python3-matplotlib).
Not run by CI.
Usage: docs/tape-signal.py [build folder, default build]
"""
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

root = Path(__file__).resolve().parent.parent
build = root / (sys.argv[1] if len(sys.argv) > 1 else "build")
rate = 44100
short_half = 270e-6
bit = 6 * short_half
leader_bytes = 255

with tempfile.TemporaryDirectory() as work:
    image = Path(work) / "demo.vz"
    listing = Path(work) / "demo.bas"
    listing.write_bytes(b'10 PRINT "HI"\r\n')
    subprocess.run([build / "kelmtok", listing, image], check=True)
    subprocess.run([build / "kelmtape", "save", image, Path(work) / "demo.wav"], check=True)
    with wave.open(str(Path(work) / "demo.wav")) as sound:
        samples = np.frombuffer(sound.readframes(sound.getnframes()), dtype="<i2") / 32768

# The last leader byte and the first sync byte: 0x80 then 0xFE, 16 bits.
start = 1.0 + (leader_bytes - 1) * 8 * bit
bits = [1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0]
first = int(round(start * rate))
count = int(round(len(bits) * bit * rate))
times = (np.arange(first, first + count) / rate - start) * 1000

fig, ax = plt.subplots(figsize=(11, 3.2), dpi=100)
ax.step(times, samples[first:first + count], where="post", color="#1f4e9c", linewidth=1.2)
for i, value in enumerate(bits):
    left = i * bit * 1000
    ax.axvline(left, color="#bbbbbb", linewidth=0.6, zorder=0)
    ax.text(left + bit * 500, 0.93, str(value), ha="center", va="center", fontsize=11,
            fontweight="bold", color="#b03020")
ax.text(4 * bit * 1000, -1.02, "last leader byte 0x80", ha="center", fontsize=9)
ax.text(12 * bit * 1000, -1.02, "first sync byte 0xFE", ha="center", fontsize=9)
ax.axvline(8 * bit * 1000, color="#555555", linewidth=1.2, zorder=0)
ax.set_xlim(0, len(bits) * bit * 1000)
ax.set_ylim(-1.1, 1.1)
ax.set_xlabel("ms (a 1: three short cycles of 2 x 270 µs; a 0: one short cycle and one long of 2 x 540 µs)")
ax.set_ylabel("level")
ax.set_yticks([-0.8, 0, 0.8])
fig.tight_layout()
fig.savefig(root / "docs" / "tape-signal.png")
