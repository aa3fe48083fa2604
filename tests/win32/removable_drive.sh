#!/usr/bin/env bash
# The drive questions of the root shortcut's USB test on a removable drive: the scenario's prefix
# gets a drive U: of Wine's floppy type (a folder of its own), the wineserver is restarted so
# that the mount manager sees it, and the Win32 suite's drive test runs with
# VANTORELL_REMOVABLE_DRIVE=U.
#
#   removable_drive.sh BUILD_DIR    (the win32 build folder; VANTORELL_WINE_ROOT and
#                                    VANTORELL_PREFIX set as for every Wine test)
set -euo pipefail
build=${1:?usage: removable_drive.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../harness/wine-run"
: "${VANTORELL_WINE_ROOT:?}" "${VANTORELL_PREFIX:?}"
prefix="$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX"
drive=$(mktemp -d)
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$drive"' EXIT

# The first call makes the scenario's fresh prefix; the later ones keep it.
"$run" reg add 'HKLM\Software\Wine\Drives' /v 'u:' /t REG_SZ /d floppy /f >/dev/null
ln -sfn "$drive" "$prefix/dosdevices/u:"
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
export VANTORELL_KEEP_PREFIX=1
VANTORELL_REMOVABLE_DRIVE=U "$run" "$build/tests/win32_tests.exe" \
  --gtest_filter=ShortcutsDriveWin32.*
