#!/usr/bin/env bash
# Memory benchmark: the builder's peak resident set against makensis's on the same files, for a
# small and a larger project (the builder's should stay flat: bounded by its block size and
# threads, not by the project), and the installation's peak working set under Wine for a 20 MiB
# installer and a large one (by default 1400 MiB of data: one 1 GiB file, the largest the format allows,
# and others), which should be the same. Then the same for a ~2 GB installer (1 GiB + 0.85 GiB
# files and smaller ones of incompressible data, an archive just below the 2^31 bytes that its
# size field holds), once
# with the archive behind the section and once continued in volumes; both built at the fast
# level, and compared with a 20 MiB installer built the same way. Peaks come from
# bench/install/peak_rss.py (the resident high-water mark, which is Wine's PeakWorkingSetSize).
# Prints min/median/max of the runs and the ratios. Not run by CI (the 2 GB part needs about
# 8 GB of disk for a few minutes); the installers are made in the build tree and deleted after.
#
# Usage: bash bench/memory_bench.sh
# Environment: BENCH_ROUNDS (default 5); BENCH_PARTS (default "builder install huge") the parts
# to run; BENCH_BUILD_MIB (default "128 256", both above what one batch of blocks holds) the
# builder's project sizes; BENCH_LARGE_MIB (default 1400) the large installer's size;
# BENCH_HUGE_MIB (default 1980) the ~2 GB installers' data; BENCH_VOLUME_MIB (default 400) their
# volume size; BENCH_WIN32 (default build/win32), BENCH_NATIVE (default build/native-release).
# The builder's packing memory budget is set by VANTORELL_BUILD_MEMORY_MIB (see
# src/builder/pack_budget.h): a large value there measures the builder without the cap.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
rounds=${BENCH_ROUNDS:-5}
build_sizes=${BENCH_BUILD_MIB:-128 256}
large_mib=${BENCH_LARGE_MIB:-1400}
huge_mib=${BENCH_HUGE_MIB:-1980}
volume_mib=${BENCH_VOLUME_MIB:-400}
parts=" ${BENCH_PARTS:-builder install huge} "
win32_build=${BENCH_WIN32:-build/win32}
native_build=${BENCH_NATIVE:-build/native-release}
work=$top/build/bench-memory
peak=$top/bench/install/peak_rss.py
command -v makensis >/dev/null || { echo "memory_bench: makensis is missing (bash scripts/bootstrap.sh)" >&2; exit 1; }
source "$top/bench/install/bench_common.sh"
bench_build_tools
rm -rf "$work"
mkdir -p "$work"
export VANTORELL_WINE_ROOT=$work/wine
harness=$top/tests/harness
trap 'bash "$harness/wine-teardown" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# Mixed pseudo-random data: noise with a stretch of text in every four MiB (only noise when the
# third argument is "noise"); files of at most 1 GiB.
make_data() {
  python3 - "$1" "$2" "${3:-mixed}" <<'PY'
import os, random, sys
folder, mib, noise = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "noise"
os.makedirs(folder, exist_ok=True)
rng = random.Random(mib)
text = (b"Every block of the archive goes to its place in the file. " * 20000)[: 1 << 20]
sizes = [min(mib - 4, 1024)] if mib > 8 else []
if mib > 1900:
    sizes.append(870)  # a second file near 1 GiB
left = mib - sum(sizes)
while left > 0:
    sizes.append(min(left, 64))
    left -= sizes[-1]
for n, size in enumerate(sizes):
    with open(os.path.join(folder, "data%d.bin" % n), "wb") as f:
        for i in range(size):
            f.write(text if i % 4 == 3 and not noise else rng.randbytes(1 << 20))
PY
}

stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {printf "%s %s %s", v[1], v[int((NR + 1) / 2)], v[NR]}'; }
median() { stats "$@" | cut -d' ' -f2; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
show() {  # label, KiB values...
  local label=$1
  shift
  read -r lo mid hi <<<"$(stats "$@")"
  printf '  %-34s min %8s  median %8s  max %8s MiB\n' "$label" "$(mib "$lo")" "$(mib "$mid")" "$(mib "$hi")"
}

declare -A ours nsis install
[[ $parts == *" builder "* ]] || build_sizes=""
[ -z "$build_sizes" ] || echo "== the builder" >&2
for size in $build_sizes; do
  make_data "$work/build-$size" "$size"
  printf '[product]\nname = "Bench"\nversion = "1.0"\n\n[[file]]\nsource = "build-%s"\n' "$size" \
    >"$work/build-$size.toml"
  printf 'Name "Bench"\nOutFile "%s"\nInstallDir "$PROGRAMFILES\\Bench"\nSection\nSetOutPath "$INSTDIR"\nFile /r "%s/*"\nSectionEnd\n' \
    "$work/nsis-$size.exe" "$work/build-$size" >"$work/build-$size.nsi"
  for ((r = 1; r <= rounds; r++)); do
    read -r _ k <<<"$(python3 "$peak" "$builder" "$work/build-$size.toml" -o "$work/ours-$size.exe" --engine "$engine")"
    ours[$size]+=" $k"
    read -r _ k <<<"$(python3 "$peak" makensis -V1 "$work/build-$size.nsi")"
    nsis[$size]+=" $k"
  done
  rm -f "$work/ours-$size.exe" "$work/nsis-$size.exe"
done

sets=""
if [[ $parts == *" install "* ]]; then
  echo "== the installation" >&2
  make_data "$work/small" 20
  make_data "$work/large" "$large_mib"
  for set in small large; do
    printf '[product]\nname = "Bench"\nversion = "1.0"\n\n[[file]]\nsource = "%s"\n' "$set" \
      >"$work/$set.toml"
    "$builder" "$work/$set.toml" -o "$work/setup-$set.exe" --engine "$engine" 2>/dev/null
    rm -rf "${work:?}/$set"
  done
  sets="small large"
fi
if [[ $parts == *" huge "* ]]; then
  echo "== the ~2 GB installers" >&2
  make_data "$work/fast" 20 noise
  make_data "$work/huge" "$huge_mib" noise
  # The same files, the archive behind the section (chosen above 256 MiB) or continued in
  # volumes; each volume layout in a folder of its own, since the engine looks beside itself.
  mkdir -p "$work/vol"
  for set in fast huge huge-volumes; do
    data=${set%-volumes}
    extra=""
    [ "$set" = huge-volumes ] && extra="volume_size = $((volume_mib << 20))\nvolume_base_name = \"bench\"\n"
    printf '[product]\nname = "Bench"\nversion = "1.0"\n\n[output]\nlevel = "fast"\n%b\n[[file]]\nsource = "%s"\n' \
      "$extra" "$work/$data" >"$work/$set.toml"
    out=$work/setup-$set.exe
    [ "$set" = huge-volumes ] && out=$work/vol/setup-$set.exe
    "$builder" "$work/$set.toml" -o "$out" --engine "$engine" 2>/dev/null
  done
  rm -rf "${work:?}/fast" "${work:?}/huge"
  sets="$sets fast huge huge-volumes"
fi
bench_prefix
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench'
for ((r = 1; r <= rounds; r++)); do
  for set in $sets; do
    rm -rf "$drive_c/bench-out"
    wine reg delete "$key" /f >/dev/null 2>&1 || true
    exe=$work/setup-$set.exe
    [ "$set" = huge-volumes ] && exe=$work/vol/setup-$set.exe
    read -r _ k <<<"$(python3 "$peak" wine "Z:${exe//\//\\}" /a "/d:C:\\bench-out")"
    [ -n "$(ls "$drive_c/bench-out" 2>/dev/null)" ] || { echo "memory_bench: the $set installer installed nothing" >&2; exit 1; }
    install[$set]+=" $k"
  done
done
rm -rf "$drive_c/bench-out"

echo
echo "Peak resident set, $rounds runs each (ratios of the medians)"
if [ -n "$build_sizes" ]; then
  echo "The builder (vantorell-build, $(nproc) processors) and makensis (zlib) on the same files:"
  for size in $build_sizes; do
    # shellcheck disable=SC2086
    show "vantorell-build, $size MiB project" ${ours[$size]}
    # shellcheck disable=SC2086
    show "makensis, $size MiB project" ${nsis[$size]}
    # shellcheck disable=SC2086
    printf '  ours / makensis: %s; ours / project size: %s\n' \
      "$(ratio "$(median ${ours[$size]})" "$(median ${nsis[$size]})")" \
      "$(ratio "$(median ${ours[$size]})" "$((size * 1024))")"
  done
  first=${build_sizes%% *}
  last=${build_sizes##* }
  # shellcheck disable=SC2086
  echo "  builder peak, $last MiB / $first MiB project: $(ratio "$(median ${ours[$last]})" "$(median ${ours[$first]})")"
fi
[ -n "$sets" ] && echo "The installation under Wine $(wine --version | sed 's/^wine-//') (unattended, /a):"
if [[ $parts == *" install "* ]]; then
  large_size=$(stat -c %s "$work/setup-large.exe")
  # shellcheck disable=SC2086
  show "20 MiB installer" ${install[small]}
  # shellcheck disable=SC2086
  show "$large_size-byte installer" ${install[large]}
  # shellcheck disable=SC2086
  echo "  large / 20 MiB: $(ratio "$(median ${install[large]})" "$(median ${install[small]})")"
fi
if [[ $parts == *" huge "* ]]; then
  huge_size=$(stat -c %s "$work/setup-huge.exe")
  volumes_size=$(du -cb "$work"/vol/* | tail -1 | cut -f1)
  echo " fast level, 8 MiB blocks:"
  # shellcheck disable=SC2086
  show "20 MiB installer" ${install[fast]}
  # shellcheck disable=SC2086
  show "$huge_size-byte installer" ${install[huge]}
  # shellcheck disable=SC2086
  show "$volumes_size bytes in volumes" ${install[huge-volumes]}
  # shellcheck disable=SC2086
  echo "  ~2 GB / 20 MiB: $(ratio "$(median ${install[huge]})" "$(median ${install[fast]})"); in volumes / 20 MiB: $(ratio "$(median ${install[huge-volumes]})" "$(median ${install[fast]})")"
fi
