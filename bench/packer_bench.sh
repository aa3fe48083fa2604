#!/bin/bash
# Runs the packer benchmark from a release build: makes the corpus when it is missing, builds
# packer_bench with the native-release preset and runs it on the corpus.
#
# Usage: [CORPUS=folder] bench/packer_bench.sh [build folder, default build/native-release]
#        [packer_bench options]
#   e.g. bench/packer_bench.sh build/native-release --block-size 4194304 --no-xz
set -eu
cd "$(dirname "$0")/.."
build=build/native-release
if [[ $# -gt 0 && $1 != -* ]]; then
  build=$1
  shift
fi
corpus=${CORPUS:-build/corpus}
[[ -f $corpus/MANIFEST ]] || bench/make_corpus.sh "$corpus"
cmake --preset native-release -B "$build" > /dev/null
cmake --build "$build" --target packer_bench > /dev/null
exec "$build/bench/packer_bench" "$corpus" "$@"
