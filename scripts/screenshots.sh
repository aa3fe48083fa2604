#!/usr/bin/env bash
# Screenshots of the installer's face: builds the engine, the builder, the UI driver and
# examples/full in build trees of its own (build/shots/win32 and build/shots/native), makes an
# installer per look case from tests/e2e/fixtures/window and the installer of examples/full, runs
# each under Wine on a private Xvfb display and writes a PNG of the whole screen per case and DPI
# to build/screenshots/ (window-96-NAME.png, window-144-NAME.png; full-DPI-PAGE.png for each page
# and box of examples/full that a person passes on the way to its summary page). Every case is a
# function shot_NAME; a new case is one more function and its name in the list at the end. Then
# scripts/page_screenshots.sh pictures every page and box of each family at both DPIs under
# build/screenshots/pages/.
#
# Usage: bash scripts/screenshots.sh [CASE...]     (default: every case, then the pages)
# Environment: VANTORELL_SHOTS_DPI="96 144" picks the DPIs (Wine's LogPixels);
# VANTORELL_SHOTS_KEEP_WINE=1 keeps the pristine Wine prefix for the next run.
# The build trees are built once at the start and left alone while the shots are taken.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

out=$top/build/screenshots
work=$top/build/screenshots-work
fixture=$top/tests/e2e/fixtures/window
harness=$top/tests/harness
win32_build=${VANTORELL_SHOTS_WIN32:-$top/build/shots/win32}
native_build=${VANTORELL_SHOTS_NATIVE:-$top/build/shots/native}
jobs=4
run_limit=60

fail() {
  echo "screenshots: FAILED: $*" >&2
  exit 1
}
quietly() {
  local log=$work/last-command.log
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    return 1
  fi
}

mkdir -p "$out" "$work"
rm -f "$work/full.exe"  # made anew from this run's engine
echo "== building the engine, the UI driver, examples/full and the builder"
[ -f "$win32_build/CMakeCache.txt" ] || quietly cmake --preset win32 -B "$win32_build" ||
  fail "configuring win32"
quietly cmake --build "$win32_build" -j "$jobs" --target vantorell uidriver example_full ||
  fail "building the engine"
[ -f "$native_build/CMakeCache.txt" ] || quietly cmake --preset native -B "$native_build" ||
  fail "configuring native"
quietly cmake --build "$native_build" -j "$jobs" --target vantorell-build ||
  fail "building the builder"
engine=$win32_build/src/vantorell.exe
builder=$native_build/src/builder/vantorell-build
uidriver=$win32_build/tests/tools/uidriver.exe
[ -f "$uidriver" ] || fail "no UI driver at $uidriver"

# The pictures of the cases (Windows 3 BMPs, which the installer draws).
convert -size 160x90 gradient:'#FFB000-#8000C0' -fill '#FFFFFF' -draw 'circle 80,45 80,18' \
  BMP3:"$work/picture.bmp" || fail "ImageMagick could not make the picture"
# A tile on magenta, the colour made transparent (blue × 65536 + green × 256 + red = 0xFF00FF).
convert -size 96x96 xc:'#FF00FF' +antialias -fill '#F0D040' -draw 'circle 48,48 48,12' \
  -fill '#3070E0' -draw 'rectangle 40,40 56,56' -type TrueColor BMP3:"$work/tile.bmp" ||
  fail "ImageMagick could not make the tile"
transparent=16711935

export VANTORELL_WINE_ROOT=$work/wine
trap 'bash "$harness/wine-teardown" >/dev/null 2>&1' EXIT
quietly bash "$harness/wine-setup" || fail "the Wine prefix or the display could not be made"
ROOT=$VANTORELL_WINE_ROOT source "$harness/wine-env"
echo "display $DISPLAY"

# run_wine ARGS...: wine in the current prefix, quietly.
run_wine() { wine "$@" >/dev/null 2>&1; }
# driver ARGS...: the UI driver's JSON output.
driver() { wine "$uidriver" "$@" 2>/dev/null | tr -d '\r'; }

# A fresh prefix for one DPI: the pristine copy with Wine's LogPixels set.
prepare_prefix() {
  local dpi=$1
  export VANTORELL_PREFIX=shots-$dpi
  unset VANTORELL_KEEP_PREFIX
  quietly bash "$harness/wine-run" cmd /c exit 0 || fail "Wine does not start"
  export VANTORELL_KEEP_PREFIX=1
  export WINEPREFIX=$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX
  run_wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
  run_wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$dpi" /f
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
}

# make_installer NAME WINDOW_TOML [OPTIONS_TOML]: builds $work/NAME.exe from the fixture with the
# case's [window] section; the case gets an uninstall name and a folder of its own.
make_installer() {
  local name=$1 window=$2 options=${3:-}
  {
    printf '[product]\nname = "Vantorell Demo"\nversion = "2.0"\n'
    printf 'taskbar_text = "Vantorell Demo Setup (%s)"\nuninstall_name = "vt-shot-%s"\n' "$name" "$name"
    printf '[folders]\ninstall_dir = "%%ProgramFiles%%\\\\Vantorell Shots\\\\%s"\n' "$name"
    sed "s|^\[options\]|[options]\n$options|" "$fixture/base.toml"
    printf '%s\n' "$window"
  } >"$work/$name.toml"
  cp -r "$fixture/payload" "$work/" 2>/dev/null
  "$builder" "$work/$name.toml" -o "$work/$name.exe" --engine "$engine" >"$work/$name.build.log" 2>&1 ||
    { cat "$work/$name.build.log" >&2; fail "the builder refused case $name"; }
}

# The Windows process id of a running program, by its file name.
windows_pid() {
  local name=$1 pid _
  for _ in $(seq 1 100); do
    pid=$(driver pids "$name" | sed -n 's/.*"pid":\([0-9]*\).*/\1/p' | head -n1)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.1
  done
  return 1
}

# capture FILE: the whole screen as a PNG.
capture() {
  sleep 0.7  # let the uncovered window repaint
  import -display "$DISPLAY" -window root "$1" || fail "import could not take $1"
}

# shoot_box NAME DPI PROGRAM ARGS...: runs the program, waits for its first message box, moves the
# box out of the way (so the window behind repaints), takes the shot, answers the box with its
# default button and waits for the program's end.
shoot_box() {
  local name=$1 dpi=$2 program=$3
  shift 3
  local exe=${program##*\\}
  timeout "$run_limit" wine "$program" "$@" >/dev/null 2>&1 &
  local runner=$!
  local pid
  pid=$(windows_pid "$exe") || fail "$name: $exe did not start"
  driver wait "$pid" '#32770' 30000 >"$work/$name-$dpi.box.json" ||
    fail "$name: no message box appeared"
  driver list "$pid" >"$work/$name-$dpi.windows.json"
  driver move "$pid" '#32770' -2000 -2000 >/dev/null || fail "$name: the box would not move"
  capture "$out/window-$dpi-$name.png"
  driver press "$pid" 1 '#32770' >/dev/null || driver press "$pid" 7 '#32770' >/dev/null ||
    driver press "$pid" 2 '#32770' >/dev/null
  wait "$runner"
  echo "  window-$dpi-$name.png"
}

# shot_window NAME DPI WINDOW_TOML [OPTIONS]: an installation of a case, shot at its end box.
shot_window() {
  local name=$1 dpi=$2 window=$3 options=${4:-}
  make_installer "$name" "$window" "$options"
  cp "$work/$name.exe" "$WINEPREFIX/drive_c/$name.exe"
  shoot_box "$name" "$dpi" "C:\\$name.exe"
}

# --- the cases -----------------------------------------------------------------------------------

shot_gradient() {
  shot_window gradient "$1" '[window]
top_color = "#102A70"
bottom_color = "#02040C"
title_position = 4
title_shadow = 2
[window.subtitle]
position = 3
text = "Gradient background, title bottom left, subtitle top right"
color = "#C0D0FF"'
}

shot_solid() {
  shot_window solid "$1" '[window]
top_color = "#204020"
bottom_color = "#204020"
title_position = 2
title_color = "#F0F0C0"
title = "Solid colour\r\ntitle top centred"'
}

picture_case() {
  local name=$1 dpi=$2 mode=$3 size=$4 caption=$5
  shot_window "$name" "$dpi" "[window]
top_color = \"#303030\"
bottom_color = \"#000000\"
title_position = 1
title = \"$caption\"
background = \"picture.bmp\"
bitmap_size = $size
stretch_mode = $mode"
}
shot_stretch_fill() { picture_case stretch-fill "$1" 0 50 "Stretch mode 0: fill 50%"; }
shot_stretch_aspect() { picture_case stretch-aspect "$1" 1 70 "Stretch mode 1: aspect 70%"; }
shot_stretch_multiple() { picture_case stretch-multiple "$1" 2 80 "Stretch mode 2: whole multiple 80%"; }

shot_tile_transparent() {
  shot_window tile-transparent "$1" "[window]
top_color = \"#600000\"
bottom_color = \"#000040\"
title_position = 2
title_shadow = 3
title = \"Stretch mode 3: tiles, magenta transparent\"
background = \"tile.bmp\"
background_tpi = $transparent
bitmap_size = 100
stretch_mode = 3"
}

shot_positions() {
  local dpi=$1 code
  for code in 1 2 3 4 5 6; do
    shot_window "position-$code" "$dpi" "[window]
top_color = \"#1A3A5A\"
bottom_color = \"#000000\"
title_position = $code
title_shadow = 3
title = \"Title position $code\"
[window.subtitle]
position = $(( code > 3 ? code - 3 : code + 3 ))
text = \"subtitle opposite\""
  done
}

shot_long_title() {
  shot_window long-title "$1" '[window]
top_color = "#402060"
bottom_color = "#100818"
title_position = 2
title_size = 40
title = "A title far too wide for the window at forty times its size, shrunk until it fits"'
}

shot_maximised() {
  shot_window maximised "$1" '[window]
top_color = "#005050"
bottom_color = "#001010"
title_position = 5
title = "Maximised window"' 'maximized_window = true'
}

# The uninstaller of the stretch-fill case: its window from the uninstall key and the saved
# picture, shot at the confirmation question (answered No).
shot_uninstaller() {
  local dpi=$1
  [ -f "$WINEPREFIX/drive_c/stretch-fill.exe" ] || shot_stretch_fill "$dpi" >/dev/null
  local uninstaller="C:\\Program Files\\Vantorell Shots\\stretch-fill\\Uninstall\\Uninstall.exe"
  shoot_box uninstaller "$dpi" "$uninstaller" '/u:vt-shot-stretch-fill'
}

# --- examples/full: its window and every page and box on the way to its summary page -------------

# The window of process pid that has a control of the id (an alternation such as 1025|1 for one
# of several), once one is visible: its handle.
window_with_control() {
  local pid=$1 id=$2 limit=$3 handle _
  for _ in $(seq 1 $((limit * 5))); do
    handle=$(driver list "$pid" | awk -v id="$id" '
      /^\{"window":/ { visible = index($0, "\"visible\":true") > 0; next }
      /^\{"control":/ && visible && match($0, "\"id\":(" id "),") > 0 {
        match($0, /"window":"[^"]*"/); print substr($0, RSTART + 10, RLENGTH - 11); exit }')
    [ -n "$handle" ] && { echo "$handle"; return 0; }
    sleep 0.2
  done
  return 1
}

# full_step DPI NAME ID [PRESS]: waits (up to $full_limit seconds, else 120) for the window
# with control ID, shoots the screen as full-DPI-NAME.png, presses PRESS (when given) and waits
# until that window is gone.
full_step() {
  local dpi=$1 name=$2 id=$3 press=${4:-} handle _
  handle=$(window_with_control "$full_pid" "$id" "${full_limit:-120}") || {
    echo "  full: no $name (control $id) came; the rest of examples/full is left out" >&2
    return 1
  }
  capture "$out/full-$dpi-$name.png"
  if ! driver list "$full_pid" | grep -q "\"window\":\"$handle\""; then
    rm -f "$out/full-$dpi-$name.png"  # the next page's picture, not this one's
    echo "  full: $name went before its picture was taken" >&2
    return 0
  fi
  echo "  full-$dpi-$name.png"
  [ -n "$press" ] || return 0
  driver press "$full_pid" "$press" >/dev/null || fail "full: $name would not take button $press"
  for _ in $(seq 1 100); do
    driver list "$full_pid" | grep -q "\"window\":\"$handle\"" || return 0
    sleep 0.2
  done
  fail "full: $name did not go"
}

# The installer of examples/full (family 0 on every page, two languages), interactively: the
# language page, the greeting box, the licence and the readme, the directory page and its
# confirmation, the Start-menu page and the summary with its four boxes. Its progress page goes
# by faster than the driver can find it; the page scenarios picture the progress pages.
shot_full() {
  local dpi=$1 project=$win32_build/examples/full/project.toml
  [ -f "$project" ] || fail "examples/full is not staged in $win32_build (ImageMagick, msitools?)"
  if [ ! -f "$work/full.exe" ]; then
    "$builder" "$project" -o "$work/full.exe" --engine "$engine" >"$work/full.build.log" 2>&1 ||
      { cat "$work/full.build.log" >&2; fail "the builder refused examples/full"; }
  fi
  cp "$work/full.exe" "$WINEPREFIX/drive_c/full.exe"
  timeout 300 wine 'C:\full.exe' >/dev/null 2>&1 &
  local runner=$!
  full_pid=$(windows_pid full.exe) || fail "full: the installer did not start"
  # An installation with failures ends with a box instead of the summary: told, not pictured.
  full_step "$dpi" language 1017 1001 &&
    full_step "$dpi" greeting-box 2 1 &&
    full_step "$dpi" licence 1005 1001 &&
    full_step "$dpi" readme 1005 1001 &&
    full_step "$dpi" directory 1036 1001 &&
    full_step "$dpi" directory-confirm-box 6 6 &&
    full_step "$dpi" start-menu 1015 1001 &&
    full_step "$dpi" summary 1025
  # The shots are taken: the installation's prefix goes with its processes.
  wineserver -k 2>/dev/null
  wait "$runner" 2>/dev/null
}

cases=(gradient solid stretch_fill stretch_aspect stretch_multiple tile_transparent positions
       long_title maximised uninstaller full)
[ $# -gt 0 ] && cases=("$@")
for dpi in ${VANTORELL_SHOTS_DPI:-96 144}; do
  echo "== $dpi DPI"
  prepare_prefix "$dpi"
  for c in "${cases[@]}"; do
    "shot_${c//-/_}" "$dpi"
  done
  wineserver -k 2>/dev/null
done
bash "$harness/wine-teardown" >/dev/null 2>&1
# The prefixes and the pristine copy take hundreds of megabytes: kept only when asked.
if [ "${VANTORELL_SHOTS_KEEP_WINE:-0}" = 1 ]; then
  rm -rf "$VANTORELL_WINE_ROOT/prefixes"
else
  rm -rf "$VANTORELL_WINE_ROOT"
fi
# The wizard pages of every family at 96 and 144 DPI, from the wizard scenarios.
if [ $# -eq 0 ]; then
  echo "== the wizard pages"
  VANTORELL_SHOTS_WIN32=$win32_build bash "$top/scripts/page_screenshots.sh" ||
    fail "the wizard pages (scripts/page_screenshots.sh)"
fi
echo "== screenshots in ${out#"$top"/}"
