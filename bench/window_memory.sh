#!/usr/bin/env bash
# Where the installer window's and the progress page's memory goes: the same one-file installation
# under Wine by four installers of ours that differ only in what they show (nothing; the window;
# the progress page; both, the default), each run while its memory map is read whenever its
# resident set grows. Prints each one's peak working set (wait4's ru_maxrss, as install_bench.sh
# measures it) and, from the map read at its highest resident set, the resident memory by kind
# of mapping, beside the installer that shows nothing. Not run by CI.
#
# Usage: bash bench/window_memory.sh
# Environment: BENCH_ROUNDS (default 3) runs of each installer (the figures are the medians);
# BENCH_WIN32 (default build/win32) and BENCH_NATIVE (default build/native-release) as for
# install_bench.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
rounds=${BENCH_ROUNDS:-3}
win32_build=${BENCH_WIN32:-build/win32}
native_build=${BENCH_NATIVE:-build/native-release}
work=$top/build/bench-window-memory
mkdir -p "$work"

echo "== building the engine ($win32_build) and the builder ($native_build)" >&2
source "$top/bench/install/bench_common.sh"
bench_build_tools

rm -rf "$work/data"
python3 bench/install/make_files.py tiny "$work/data"
kinds=(silent window page default)
declare -A options=(
  [silent]=$'no_installer_window = true\nprogress_page = false'
  [window]='progress_page = false'
  [page]='no_installer_window = true'
  [default]='')
for kind in "${kinds[@]}"; do
  printf '[product]\nname = "Bench"\nversion = "1.0"\n\n[options]\n%s\n\n[[file]]\nsource = "data"\n' \
    "${options[$kind]}" >"$work/$kind.toml"
  "$builder" "$work/$kind.toml" -o "$work/$kind.exe" --engine "$engine" 2>/dev/null
done

export VANTORELL_WINE_ROOT=$work/wine
harness=$top/tests/harness
# The prefix copy goes when the run ends (the pristine prefix stays for the next run).
trap 'bash "$harness/wine-teardown" >/dev/null 2>&1; rm -rf "$VANTORELL_WINE_ROOT/prefixes"' EXIT
bench_prefix
mkdir -p "$drive_c/bench"
cp "$work"/*.exe "$drive_c/bench/"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench'
for kind in "${kinds[@]}"; do
  echo "== $kind: $rounds runs" >&2
  for ((r = 1; r <= rounds; r++)); do
    rm -rf "$drive_c/bench/out"
    wine reg delete "$key" /f >/dev/null 2>&1 || true
    python3 bench/window_memory_map.py run "$work/$kind.$r.smaps" \
      wine "C:\\bench\\$kind.exe" /a '/d:C:\bench\out' >"$work/$kind.$r.peak"
    [ -n "$(find "$drive_c/bench/out" -name readme.txt 2>/dev/null)" ] ||
      { echo "window_memory: $kind did not install its file" >&2; exit 1; }
  done
done

echo
echo "One 1 KiB file installed under Wine $(wine --version | sed 's/^wine-//'), $rounds runs of each installer"
python3 bench/window_memory_map.py report "$work" "$rounds" "${kinds[@]}"
