#!/usr/bin/env bash
# Installation benchmark: the same files installed under Wine by installers of ours (the default
# packing, `packing = "lzma"`, and one that shows no window and no progress page), by NSIS installers (Debian's makensis: its default compressor, and `SetCompressor /SOLID lzma`; and
# the default compressor run without /S, showing its full-screen gradient and progress page as
# ours shows its window and progress page in unattended mode) and
# copied by xcopy, each run timed as a whole process, in the same run and the same prefix. Two
# file sets: 3000 text files of 1 to 8 KiB, and 4 files of 20 MiB of mixed data. Prints a table
# of times (median, min and max), installer sizes and peak memory with their ratios against ours,
# and the engine's size, which every installer of ours carries. Not run by CI.
# Peak memory is the installer process's peak resident set (its peak working set) as the kernel
# reports it when the process ends (wait4's ru_maxrss: Wine runs the Windows process in the
# Unix process that `wine` starts); it includes Wine's own share, the same for every method.
#
# Usage: bash bench/install_bench.sh
# Environment: BENCH_ROUNDS (default 5) timed runs of each installer per set, interleaved;
# BENCH_WIN32 (default build/win32) and BENCH_NATIVE (default build/native-release) are the build
# folders of the engine and the builder; BENCH_SETS (default "small large"; "tiny" adds an almost
# empty installation of one 1 KiB file, whose peak memory is each installer's own baseline);
# BENCH_LZMA_BLOCK (bytes; default the builder's) is the block size of the LZMA installers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
rounds=${BENCH_ROUNDS:-5}
win32_build=${BENCH_WIN32:-build/win32}
native_build=${BENCH_NATIVE:-build/native-release}
sets=${BENCH_SETS:-small large}
work=$top/build/bench-install
mkdir -p "$work"
here=$top/bench/install

command -v makensis >/dev/null || { echo "install_bench: makensis is missing (bash scripts/bootstrap.sh)" >&2; exit 1; }

echo "== building the engine ($win32_build) and the builder ($native_build)" >&2
source "$top/bench/install/bench_common.sh"
bench_build_tools

# The file sets, made once (deterministic bytes; remade when the generator changes).
stamp=$(sha1sum "$here/make_files.py" | cut -c1-12)
for set in $sets; do
  if [ "$(cat "$work/data/$set.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "== making the $set file set" >&2
    rm -rf "$work/data/$set"
    python3 "$here/make_files.py" "$set" "$work/data/$set"
    echo "$stamp" >"$work/data/$set.stamp"
  fi
done

# The installers. Ours is rebuilt each run (the engine changes); NSIS's only when its inputs did.
nsis_stamp="$stamp $(sha1sum "$here/bench.nsi" | cut -c1-12) $(makensis -VERSION)"
for set in $sets; do
  echo "== building the installers of the $set set" >&2
  printf '[product]\nname = "Bench"\nversion = "1.0"\n\n[[file]]\nsource = "%s"\n' \
    "data/$set" >"$work/ours-$set.toml"
  "$builder" "$work/ours-$set.toml" -o "$work/ours-$set.exe" --engine "$engine" 2>/dev/null
  printf '[product]\nname = "Bench"\nversion = "1.0"\n\n[[file]]\nsource = "%s"\n[output]\npacking = "lzma"\n' \
    "data/$set" >"$work/ours-lzma-$set.toml"
  [ -z "${BENCH_LZMA_BLOCK:-}" ] || echo "block_size = $BENCH_LZMA_BLOCK" >>"$work/ours-lzma-$set.toml"
  "$builder" "$work/ours-lzma-$set.toml" -o "$work/ours-lzma-$set.exe" --engine "$engine" 2>/dev/null
  # Silent as NSIS's /S run is: no installer window and no progress page, the publisher's
  # settings for an installation that shows nothing.
  printf '[product]\nname = "Bench"\nversion = "1.0"\n\n[options]\nno_installer_window = true\nprogress_page = false\n\n[[file]]\nsource = "%s"\n' \
    "data/$set" >"$work/ours-silent-$set.toml"
  "$builder" "$work/ours-silent-$set.toml" -o "$work/ours-silent-$set.exe" --engine "$engine" 2>/dev/null
  for kind in zlib lzma shown; do
    out=$work/nsis-$kind-$set.exe
    if [ ! -f "$out" ] || [ "$(cat "$out.stamp" 2>/dev/null)" != "$nsis_stamp" ]; then
      extra=()
      [ "$kind" = lzma ] && extra=(-DLZMA)
      [ "$kind" = shown ] && extra=(-DSHOWN)
      makensis -V1 "${extra[@]}" "-DSOURCE=$work/data/$set" "-DOUTFILE=$out" "$here/bench.nsi" >&2
      echo "$nsis_stamp" >"$out.stamp"
    fi
  done
done

# A prefix of the bench's own, a private display, and a wineserver kept running between the runs
# so that every run starts the same way.
export VANTORELL_WINE_ROOT=$work/wine
harness=$top/tests/harness
# The runs install into memory (tmpfs) where there is one: on ext4, creating thousands of files
# right after deleting as many (the previous run's) costs seconds of inode search that land on
# whichever run comes next, and would swamp what is measured.
out_host=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  out_host=$(mktemp -d /dev/shm/vantorell-install-bench.XXXXXX)
fi
trap 'bash "$harness/wine-teardown" >/dev/null 2>&1; [ -n "$out_host" ] && rm -rf "$out_host"' EXIT
bench_prefix
mkdir -p "$drive_c/bench"
if [ -n "$out_host" ]; then
  ln -sfn "$out_host" "$drive_c/bench/out"
else
  mkdir -p "$drive_c/bench/out"
fi
echo "== copying the sets and the installers into the prefix" >&2
for set in $sets; do
  cp -r "$work/data/$set" "$drive_c/bench/$set"
  cp "$work"/ours-"$set".exe "$work"/ours-lzma-"$set".exe "$work"/ours-silent-"$set".exe \
    "$work"/nsis-*-"$set".exe "$drive_c/bench/"
done

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench'
# measured CMD...: runs the command (output discarded) and prints its milliseconds and its peak
# resident set in KiB; the exit code is the command's.
measured() {
  python3 -c '
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
child.returncode = os.waitstatus_to_exitcode(status)
print(round((time.monotonic() - start) * 1000), usage.ru_maxrss)
sys.exit(child.returncode)' "$@"
}

# Runs one method on one set once, from a clean target, and prints the milliseconds it took and
# its peak memory in KiB.
run_once() {
  local method=$1 set=$2 target=$drive_c/bench/out/$1
  rm -rf "$target"
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  local figures rc=0
  case $method in
    ours | ours-lzma | ours-silent)
      figures=$(measured wine "C:\\bench\\$method-$set.exe" /a "/d:C:\\bench\\out\\$method") || rc=$? ;;
    nsis-zlib | nsis-lzma)
      figures=$(measured wine "C:\\bench\\$method-$set.exe" /S "/D=C:\\bench\\out\\$method") || rc=$? ;;
    nsis-shown)
      figures=$(measured wine "C:\\bench\\$method-$set.exe" "/D=C:\\bench\\out\\$method") || rc=$? ;;
    xcopy)
      figures=$(measured wine xcopy "C:\\bench\\$set" "C:\\bench\\out\\xcopy" /e /i /q /y) || rc=$? ;;
  esac
  # A run that did not put every file in place measures nothing.
  local want got
  want=$(find "$drive_c/bench/$set" -type f | wc -l)
  got=$(find "$target" -type f \( -name '*.txt' -o -name '*.bin' \) 2>/dev/null | wc -l)
  if [ "$got" != "$want" ]; then
    echo "install_bench: $method on $set placed $got of $want files (exit code $rc)" >&2
    exit 1
  fi
  echo "$figures"
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
minimum() { printf '%s\n' "$@" | sort -n | head -1; }
maximum() { printf '%s\n' "$@" | sort -n | tail -1; }
ms() { awk -v m="$1" 'BEGIN {printf "%.2f", m / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

# round_ratios SET A B: the peak of method A over method B's, round by round, as
# "min X, median Y, max Z".
round_ratios() {
  # shellcheck disable=SC2086
  paste -d' ' <(printf '%s\n' ${peaks[$1.$2]}) <(printf '%s\n' ${peaks[$1.$3]}) |
    awk '{print $1 / $2}' | sort -n | awk '{v[NR] = $1} END {
      printf "min %.2f, median %.2f, max %.2f", v[1], v[int((NR + 1) / 2)], v[NR]}'
}

methods=(ours ours-lzma ours-silent nsis-zlib nsis-shown nsis-lzma xcopy)
declare -A label=([ours]="vantorell (ours)" [ours-lzma]="vantorell lzma" [ours-silent]="vantorell, no window"
  [nsis-zlib]="NSIS default (zlib)" [nsis-shown]="NSIS zlib, shown"
  [nsis-lzma]="NSIS /SOLID lzma" [xcopy]="xcopy (plain copy)")
declare -A times peaks
for set in $sets; do
  echo "== timing the $set set: $rounds rounds" >&2
  for m in "${methods[@]}"; do run_once "$m" "$set" >/dev/null; done  # warm caches, not timed
  for ((r = 1; r <= rounds; r++)); do
    for m in "${methods[@]}"; do
      figures=$(run_once "$m" "$set")
      read -r t peak <<<"$figures"
      times[$set.$m]+=" $t"
      peaks[$set.$m]+=" $peak"
    done
  done
done

files_line() {
  local set=$1
  printf '%s files, %s MiB' "$(find "$work/data/$set" -type f | wc -l)" \
    "$(du -sm "$work/data/$set" | cut -f1)"
}
echo
where="the prefix's drive_c"
[ -n "$out_host" ] && where="memory (tmpfs)"
echo "Installation under Wine $(wine --version | sed 's/^wine-//'), $rounds runs each," \
  "into $where; peak memory is the process's peak working set (resident set)"
echo "(ratios: ours / the method's; below 1 means ours is faster or smaller)"
engine_size=$(stat -c %s "$engine")
echo "engine: $engine_size bytes in every installer of ours"
for set in $sets; do
  echo
  echo "$set set: $(files_line "$set")"
  # shellcheck disable=SC2086
  ours_time=$(median ${times[$set.ours]})
  ours_size=$(stat -c %s "$work/ours-$set.exe")
  # shellcheck disable=SC2086
  ours_peak=$(median ${peaks[$set.ours]})
  printf '  %-22s %12s %10s %10s %10s %10s %10s %10s %10s\n' method "installer" "size ratio" \
    "median (s)" "min (s)" "max (s)" "time ratio" "peak MiB" "peak ratio"
  for m in "${methods[@]}"; do
    # shellcheck disable=SC2086
    t=$(median ${times[$set.$m]})
    # shellcheck disable=SC2086
    peak=$(median ${peaks[$set.$m]})
    if [ "$m" = xcopy ]; then
      size="-"
      size_ratio="-"
    else
      size=$(stat -c %s "$work/$m-$set.exe")
      size_ratio=$(ratio "$ours_size" "$size")
    fi
    # shellcheck disable=SC2086
    printf '  %-22s %12s %10s %10s %10s %10s %10s %10s %10s\n' "${label[$m]}" "$size" "$size_ratio" \
      "$(ms "$t")" "$(ms "$(minimum ${times[$set.$m]})")" "$(ms "$(maximum ${times[$set.$m]})")" \
      "$(ratio "$ours_time" "$t")" "$(awk -v k="$peak" 'BEGIN {printf "%.1f", k / 1024}')" \
      "$(ratio "$ours_peak" "$peak")"
  done
  # The peaks against NSIS's round by round (the runs of a round are interleaved).
  echo "  peak ratio against NSIS default (zlib), per round: $(round_ratios "$set" ours nsis-zlib)"
  echo "  the same without the installer window and the progress page (as NSIS /S shows nothing):" \
    "$(round_ratios "$set" ours-silent nsis-zlib)"
  echo "  ours (window and progress page) against NSIS zlib shown (gradient and progress page):" \
    "$(round_ratios "$set" ours nsis-shown)"
  # The LZMA packing against its peer, NSIS's solid LZMA: the installers, and the installers
  # without their engines (what the packing itself decides).
  lzma_size=$(stat -c %s "$work/ours-lzma-$set.exe")
  nsis_size=$(stat -c %s "$work/nsis-lzma-$set.exe")
  # shellcheck disable=SC2086
  echo "  vantorell lzma / NSIS /SOLID lzma: size $(ratio "$lzma_size" "$nsis_size")," \
    "without our engine $(ratio $((lzma_size - engine_size)) "$nsis_size")," \
    "time $(ratio "$(median ${times[$set.ours-lzma]})" "$(median ${times[$set.nsis-lzma]})")"
done
