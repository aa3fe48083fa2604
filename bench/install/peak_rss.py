#!/usr/bin/env python3
"""Runs a command and prints "<milliseconds> <peak resident KiB>" of it on stdout.

The peak is the largest resident set of the command and the processes it waited for (getrusage
of the children). Under Wine a program's process is the wine loader's own process, and Wine's
peak working set (PeakWorkingSetSize) is that process's resident-set high-water mark, so this is
the peak working set that the program would report of itself. The command's output is dropped;
its exit code is passed on.

  peak_rss.py command [args...]
"""
import resource
import subprocess
import sys
import time

start = time.monotonic_ns()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
elapsed = (time.monotonic_ns() - start) // 1000000
print(elapsed, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(code)
