#!/usr/bin/env bash
# The unpack benchmark as shipped and natively, in one run: makes the corpus when it is missing
# (bench/make_corpus.sh), builds unpack_bench in the Windows build (the engine's compiler and
# flags, the mingw build of zlib) and in the native release build, packs the corpus's blocks once
# at the maximum level (natively: the same bytes as on any host, far faster than under Wine),
# then runs the Windows build under Wine in a prefix of its own and the native build beside it.
# Each prints Unpack's speed against inflate and memcpy, by kind and overall.
#
# Usage: bash bench/unpack_bench.sh [unpack_bench options, e.g. --rounds 9]
# Environment: CORPUS (default build/corpus); BENCH_WIN32 (default build/win32) and BENCH_NATIVE
# (default build/native-release) are the build folders.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
corpus=${CORPUS:-build/corpus}
win32_build=${BENCH_WIN32:-build/win32}
native_build=${BENCH_NATIVE:-build/native-release}
work=$top/build/bench-unpack
mkdir -p "$work"

[[ -f $corpus/MANIFEST ]] || bash bench/make_corpus.sh "$corpus" >&2
corpus=$(cd "$corpus" && pwd)
echo "== building unpack_bench ($win32_build, $native_build)" >&2
[ -f "$win32_build/CMakeCache.txt" ] || cmake --preset win32 -B "$win32_build" >/dev/null
cmake --build "$win32_build" --target unpack_bench >/dev/null
[ -f "$native_build/CMakeCache.txt" ] || cmake --preset native-release -B "$native_build" >/dev/null
cmake --build "$native_build" --target unpack_bench >/dev/null

blocks=$work/blocks.bin
echo "== packing the corpus at the maximum level" >&2
"$native_build/bench/unpack_bench" "$corpus" --rounds 1 --seconds 0 --save-blocks "$blocks" >/dev/null

export VANTORELL_WINE_ROOT=$work/wine
harness=$top/tests/harness
trap 'bash "$harness/wine-teardown" >/dev/null 2>&1' EXIT
bash "$harness/wine-setup" >/dev/null
# Z: is the host's root in every prefix.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
echo
VANTORELL_PREFIX=unpack bash "$harness/wine-run" "$win32_build/bench/unpack_bench.exe" \
  "$(winpath "$corpus")" --blocks "$(winpath "$blocks")" "$@" | tr -d '\r'
echo
"$native_build/bench/unpack_bench" "$corpus" --blocks "$blocks" "$@"
