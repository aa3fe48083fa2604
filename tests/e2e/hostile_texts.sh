#!/usr/bin/env bash
# The hostile-translation scenario of the wizard (HostileTextsE2E in e2e_tests), on a prefix with
# two drives that the directory page must refuse for their own reasons: R: a removable drive (a
# folder that Wine's drive list calls a floppy; the scenario's installer refuses removable
# drives), W: one too small for the installation that holds a folder and has no room for another
# file, a small tmpfs mounted in a mount namespace of the scenario (it runs through
# "unshare -m --propagation private"), seen by its processes only.
#
#   hostile_texts.sh BUILD_DIR    (the win32 build folder; VANTORELL_WINE_ROOT and
#                                  VANTORELL_PREFIX set as for every Wine test)
set -euo pipefail
build=${1:?usage: hostile_texts.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../harness/wine-run"
: "${VANTORELL_WINE_ROOT:?}" "${VANTORELL_PREFIX:?}"
prefix="$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX"
work=$(mktemp -d)
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  umount "$work/tiny" 2>/dev/null || true
  rm -f "$prefix/dosdevices/r:" "$prefix/dosdevices/w:"
  rm -rf "$work"
}
trap cleanup EXIT

# The first call makes the scenario's fresh prefix; the scenario keeps it. The drive list is read
# when the prefix's services start, so they are stopped after it is written.
"$run" reg add 'HKLM\Software\Wine\Drives' /v r: /t REG_SZ /d floppy /f >/dev/null 2>&1
export VANTORELL_KEEP_PREFIX=1
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
mkdir -p "$work/removable" "$work/tiny"
# Two inodes: the root and the folder "Full"; no file can be made beside them.
mount -t tmpfs -o size=64k,nr_inodes=2 tmpfs "$work/tiny"
mkdir "$work/tiny/Full"
ln -sfn "$work/removable" "$prefix/dosdevices/r:"
ln -sfn "$work/tiny" "$prefix/dosdevices/w:"
"$run" "$build/tests/e2e/e2e_tests.exe" --gtest_filter='HostileTextsE2E*'
