"""The memory map side of window_memory.sh.

  window_memory_map.py run MAP CMD...   runs CMD, reads /proc/PID/smaps each time the process's
                                        resident set has grown, keeps the map read at the highest
                                        one in MAP and prints the peak working set (ru_maxrss, KiB)
  window_memory_map.py report DIR ROUNDS KIND...
                                        the median peak of each kind's runs and, from the map of
                                        its median run, the resident KiB by kind of mapping, with
                                        the difference from the first kind
"""
import collections
import os
import re
import subprocess
import sys
import time

# The kinds of mapping, in the order printed, and how a mapping's name is sorted into them.
KINDS = [
    ("shared memory (window surfaces)", lambda n: n.startswith("/SYSV")),
    ("comctl32.dll image", lambda n: "comctl32" in n),
    ("fonts", lambda n: n.startswith("/usr/share/fonts") or n.endswith((".ttf", ".fon"))),
    ("Windows DLLs and the installer", lambda n: n.endswith((".dll", ".drv", ".exe"))),
    ("Unix libraries", lambda n: ".so" in n),
    ("Unix heap (malloc)", lambda n: n == "[heap]"),
    ("anonymous (Windows heaps, bitmaps, stacks)",
     lambda n: n in ("", "[stack]") or n.startswith("[anon")),
    ("other files and mappings", lambda n: True),
]


def run(map_path, command):
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen, kept, kept_total = 0, "", 0
    while True:
        pid, _, usage = os.wait4(child.pid, os.WNOHANG)
        if pid != 0:
            break
        try:
            with open(f"/proc/{child.pid}/status") as status:
                rss = next(int(l.split()[1]) for l in status if l.startswith("VmRSS:"))
            if rss > seen:
                seen = rss
                with open(f"/proc/{child.pid}/smaps") as smaps:
                    text = smaps.read()
                # The map itself decides: one read while the process unmaps on its way out
                # holds less than the resident set that made us read it.
                total = sum(int(l.split()[1]) for l in text.splitlines() if l.startswith("Rss:"))
                if total > kept_total:
                    kept, kept_total = text, total
        except (OSError, StopIteration):
            pass
        time.sleep(0.002)
    with open(map_path, "w") as out:
        out.write(kept)
    print(usage.ru_maxrss)


def by_kind(map_path):
    totals = collections.Counter()
    name = None
    with open(map_path) as smaps:
        for line in smaps:
            header = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
            if header:
                name = header.group(1).strip()
            elif line.startswith("Rss:") and name is not None:
                kind = next(k for k, test in KINDS if test(name))
                totals[kind] += int(line.split()[1])
    return totals


def report(folder, rounds, kinds):
    medians, maps = {}, {}
    for kind in kinds:
        peaks = sorted((int(open(f"{folder}/{kind}.{r}.peak").read()), r)
                       for r in range(1, rounds + 1))
        peak, median_round = peaks[(len(peaks) - 1) // 2]
        medians[kind] = peak
        maps[kind] = by_kind(f"{folder}/{kind}.{median_round}.smaps")
    base = kinds[0]
    width = max(len(k) for k, _ in KINDS)
    print(f"peak working set, MiB (median); resident KiB by kind at the peak, and the"
          f" difference from '{base}'")
    print(f"  {'':{width}}" + "".join(f" {k:>16}" for k in kinds))
    print(f"  {'peak working set (MiB)':{width}}" +
          "".join(f" {medians[k] / 1024:16.1f}" for k in kinds))
    for label, _ in KINDS:
        cells = []
        for k in kinds:
            value = maps[k][label]
            cells.append(f"{value:8}" + ("" if k == base else f" {value - maps[base][label]:+7}"))
        print(f"  {label:{width}}" + "".join(f" {c:>16}" for c in cells))
    print(f"  {'total resident at the peak (KiB)':{width}}" + "".join(
        f" {sum(maps[k].values()):16}" for k in kinds))


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 5 and sys.argv[1] == "report":
        report(sys.argv[2], int(sys.argv[3]), sys.argv[4:])
    else:
        sys.exit(__doc__)
