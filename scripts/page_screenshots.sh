#!/usr/bin/env bash
# Pictures of the wizard pages and their boxes: every page of each family (plain, side picture,
# header band) at 96 and at 144 DPI with the greeting box of the plain family, the wrong-password
# box and a refused folder's box; the language page in English and in a longer translation; the
# must-uninstall page, the existing-installation question, the cancelled installation's box and
# the uninstaller's question, progress page and end message. Runs the wizard scenarios with
# VANTORELL_PAGE_SHOTS set, so that each scenario saves what the screen shows of every page and
# box it checks (each page must be the active window there), and writes them as PNG files named
# GROUP-DPI-PAGE.png (family0-144-licence.png, road-96-must-uninstall.png) under
# build/screenshots/pages/.
#
# Usage: bash scripts/page_screenshots.sh
# Environment: VANTORELL_SHOTS_WIN32 is the win32 build tree to use (default build/shots/win32,
# a tree of the screenshots' own, configured from the win32 preset when missing). The script
# builds the scenarios there first and then leaves the tree alone while they run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTORELL_SHOTS_WIN32:-$root/build/shots/win32}
out=$root/build/screenshots/pages
jobs=4
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset win32 -B "$build" >/dev/null) ||
    { echo "page_screenshots: configuring $build failed" >&2; exit 1; }
fi
cmake --build "$build" --target e2e_tests -j "$jobs" >/dev/null ||
  { echo "page_screenshots: build failed" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
export VANTORELL_WINE_ROOT=$build/wine
# Called from screenshots.sh, whose window cases keep their own prefixes: the scenarios here get
# a fresh copy of the pristine prefix, as under ctest.
unset VANTORELL_KEEP_PREFIX WINEPREFIX VANTORELL_PREFIX VANTORELL_DISPLAY
"$root/tests/harness/wine-setup" >/dev/null
windows_out="Z:$(printf '%s' "$out" | tr '/' '\\')"
status=0
VANTORELL_PREFIX=page-shots VANTORELL_PAGE_SHOTS=$windows_out \
  "$root/tests/harness/wine-scenario" "$root/tests/harness/wine-run" \
  "$build/tests/e2e/e2e_tests.exe" \
  "--gtest_filter=Families/WizardE2E*:Dpi/WizardLanguageE2E*:Dpi/WizardRoadAtDpiE2E*" \
  >"$out/scenarios.log" 2>&1 </dev/null || status=$?
"$root/tests/harness/wine-teardown" >/dev/null 2>&1 || true
for picture in "$out"/*.bmp; do
  [ -e "$picture" ] || continue
  convert "$picture" "${picture%.bmp}.png" && rm -f "$picture"
done
# How many pictures each group has at each DPI.
(cd "$out" && ls -- *.png 2>/dev/null | sed 's/^\([a-z0-9]*-[0-9]*\)-.*/\1/' | sort | uniq -c)
[ "$status" = 0 ] || echo "page_screenshots: a scenario failed (see $out/scenarios.log)" >&2
exit "$status"
