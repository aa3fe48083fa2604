#!/usr/bin/env python3
"""Writes the installation benchmark's file sets (deterministic: the same bytes on every run).

  make_files.py small DIR   3000 text files of 1 to 8 KiB in 30 folders
  make_files.py large DIR   4 files of 20 MiB of mixed data: text, records, noise and zeros
  make_files.py tiny DIR    1 text file of 1 KiB: an almost empty installation, whose peak
                            memory is the installer's own baseline
"""
import os
import random
import sys

WORDS = ("the of and to in is that for it as with was on be by this are from at or an have not "
         "which but all were when there can more if will one been has their would what so out "
         "about into than them only other time some could these two may first then do any like "
         "install setup folder file registry value version product program window system "
         "uninstall shortcut archive volume block record checksum settings language").split()


def text(rng, size):
    """English-like lines of words, about size bytes."""
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14)))
        line = line.capitalize() + ".\r\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def small(directory):
    rng = random.Random(3000)
    for i in range(3000):
        folder = os.path.join(directory, f"part{i // 100:02d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"note{i:04d}.txt"), "wb") as f:
            f.write(text(rng, rng.randint(1024, 8192)))


def large(directory):
    rng = random.Random(20)
    os.makedirs(directory, exist_ok=True)
    pool = text(rng, 1 << 20)
    chunk = 64 << 10
    for i in range(4):
        with open(os.path.join(directory, f"data{i}.bin"), "wb") as f:
            for n in range((20 << 20) // chunk):
                kind = rng.randrange(8)
                if kind < 3:  # text
                    at = rng.randrange(len(pool) - chunk)
                    f.write(pool[at:at + chunk])
                elif kind < 5:  # table-like records: counters and a few varying fields
                    base = rng.randrange(1 << 20)
                    f.write(b"".join((base + r).to_bytes(4, "little") + bytes([r & 0xFF, 0, 0, 1]) +
                                     rng.randbytes(8) for r in range(chunk // 16)))
                elif kind < 7:  # compressed or encrypted content
                    f.write(rng.randbytes(chunk))
                else:  # zeros
                    f.write(bytes(chunk))


def tiny(directory):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "readme.txt"), "wb") as f:
        f.write(text(random.Random(1), 1024))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("small", "large", "tiny"):
        sys.exit(__doc__)
    {"small": small, "large": large, "tiny": tiny}[sys.argv[1]](sys.argv[2])
