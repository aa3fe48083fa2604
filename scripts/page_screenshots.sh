#!/usr/bin/env bash
# Pictures of the wizard pages: every page in each family (plain, side picture, header band) and
# the language page at 96 and at 144 DPI, the must-uninstall page and the uninstaller's progress
# page. Runs the wizard scenarios of the win32 build with
# VANTORELL_PAGE_SHOTS set, so that each scenario saves what the screen shows of every page it
# checks, and writes them as PNG files under build/screenshots/pages/.
# Builds what it needs in the win32 build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win32
out=$root/build/screenshots/pages
[ -d "$build" ] || cmake --preset win32 >/dev/null
cmake --build "$build" --target e2e_tests -j6 >/dev/null || { echo "page_screenshots: build failed" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
export VANTORELL_WINE_ROOT=$build/wine
# Called from screenshots.sh, whose window cases keep their own prefixes: the scenarios here get
# a fresh copy of the pristine prefix, as under ctest.
unset VANTORELL_KEEP_PREFIX WINEPREFIX VANTORELL_PREFIX VANTORELL_DISPLAY
"$root/tests/harness/wine-setup"
windows_out="Z:$(printf '%s' "$out" | tr '/' '\\')"
status=0
VANTORELL_PREFIX=page-shots VANTORELL_PAGE_SHOTS=$windows_out \
  "$root/tests/harness/wine-scenario" "$root/tests/harness/wine-run" \
  "$build/tests/e2e/e2e_tests.exe" \
  "--gtest_filter=Families/WizardE2E*:Dpi/WizardLanguageE2E*:WizardRoadE2E.AMust*:WizardRoadE2E.TheUninstaller*" \
  >"$out/scenarios.log" 2>&1 </dev/null || status=$?
"$root/tests/harness/wine-teardown" >/dev/null 2>&1 || true
for picture in "$out"/*.bmp; do
  [ -e "$picture" ] || continue
  convert "$picture" "${picture%.bmp}.png" && rm -f "$picture"
done
ls "$out"
[ "$status" = 0 ] || echo "page_screenshots: a scenario failed (see $out/scenarios.log)" >&2
exit "$status"
