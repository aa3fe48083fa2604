#!/usr/bin/env bash
# The main job: builds the engine and the builder, turns an example project into an installer,
# installs it unattended in a fresh Wine prefix of its own (build/demo), shows what the
# installation left behind (files, Install.LOG, the uninstall key), uninstalls it and shows that
# the files and the key are gone. Exits non-zero when a step fails.
#
# Usage: bash scripts/demo.sh [PROJECT.toml]        (default examples/minimal/project.toml)
# Environment: VANTORELL_DEMO_WIN32 / VANTORELL_DEMO_NATIVE name other build folders than
# build/win32 and build/native; VANTORELL_DEMO_SKIP_BOOTSTRAP=1 skips the machine set-up and
# VANTORELL_DEMO_SKIP_BUILD=1 the builds (what is built is used); VANTORELL_DEMO_DIR is the folder
# of the demo's files and prefix (build/demo).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

project=${1:-examples/minimal/project.toml}
win32_build=${VANTORELL_DEMO_WIN32:-build/win32}
native_build=${VANTORELL_DEMO_NATIVE:-build/native}
demo=${VANTORELL_DEMO_DIR:-$top/build/demo}
case $win32_build in /*) ;; *) win32_build=$top/$win32_build ;; esac
case $native_build in /*) ;; *) native_build=$top/$native_build ;; esac
jobs=$(nproc)
run_limit=120  # seconds for one installation or uninstallation with everything it started
started=$(date +%s)

# Headings in bold, and the failure in red, on a terminal only.
bold="" red="" plain=""
if [ -t 1 ]; then bold=$'\033[1m' red=$'\033[1;31m' plain=$'\033[0m'; fi
heading() { printf '\n%s=== %s%s\n' "$bold" "$*" "$plain"; }
fail() {
  printf '\n%sdemo: FAILED: %s%s\n' "$red" "$*" "$plain" >&2
  exit 1
}
# Runs a build command with its output in a log that is shown only when it fails.
quietly() {
  local log=$demo/last-command.log
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    return 1
  fi
}

[ -f "$project" ] || fail "no project file $project"
mkdir -p "$demo"

if [ "${VANTORELL_DEMO_SKIP_BOOTSTRAP:-0}" != 1 ]; then
  heading "Setting the machine up (scripts/bootstrap.sh)"
  bash scripts/bootstrap.sh || fail "the machine set-up failed"
fi

# An example whose programs and pictures the build makes (examples/CMakeLists.txt) is staged in
# the build tree with them: the installer is made from that copy.
example_dir=$(cd "$(dirname "$project")" && pwd)
example_name=${example_dir#"$top"/examples/}
if [ "${VANTORELL_DEMO_SKIP_BUILD:-0}" != 1 ]; then
  heading "Building the engine (win32 preset, $win32_build) and the builder (native preset, $native_build)"
  quietly cmake --preset win32 -B "$win32_build" || fail "configuring the win32 build failed"
  quietly cmake --build "$win32_build" -j "$jobs" --target vantorell || fail "building the engine failed"
  quietly cmake --preset native -B "$native_build" || fail "configuring the native build failed"
  quietly cmake --build "$native_build" -j "$jobs" --target vantorell-build ||
    fail "building the builder failed"
  targets=$(cmake --build "$win32_build" --target help 2>/dev/null)  # (grep -q would end the pipe early)
  if [ "$example_name" != "$example_dir" ] && grep -q "^example_$example_name:" <<<"$targets"; then
    quietly cmake --build "$win32_build" -j "$jobs" --target "example_$example_name" ||
      fail "building the programs of examples/$example_name failed"
  fi
fi
if [ "$example_name" != "$example_dir" ] &&
   [ -f "$win32_build/examples/$example_name/$(basename "$project")" ]; then
  project=$win32_build/examples/$example_name/$(basename "$project")
fi
engine=$win32_build/src/vantorell.exe
builder=$native_build/src/builder/vantorell-build
ls -l "$engine" "$builder" | sed "s|$top/||"

heading "Building the installer from $project"
installer=$demo/setup.exe
rm -f "$installer" "$demo"/setup*.ZOV
"$builder" "$project" -o "$installer" --engine "$engine" 2>/dev/null ||
  fail "the builder refused $project"
"$builder" inspect "$installer" >"$demo/inspect.txt" || fail "the built installer does not check out"
ls -l "$installer" | sed "s|$top/||"
sed -n '1,3p;/^Files:/,$p' "$demo/inspect.txt"
setting() { sed -n "s/^  $1  *//p" "$demo/inspect.txt" | head -n1; }
uninstall_name=$(setting "uninstall name")
[ -n "$uninstall_name" ] || fail "inspect shows no uninstall name"

heading "Making a fresh Wine prefix under build/demo"
export VANTORELL_WINE_ROOT=$demo/wine
harness=$top/tests/harness
# Stops the prefix's Wine processes and the private display, whatever happens.
trap 'bash "$harness/wine-teardown" >/dev/null 2>&1' EXIT
quietly bash "$harness/wine-setup" || fail "the Wine prefix or the display could not be made"
rm -rf "$VANTORELL_WINE_ROOT/unit"  # the harness's unit-suite copy; the demo has its own prefix
export VANTORELL_PREFIX=demo
quietly bash "$harness/wine-run" cmd /c exit 0 || fail "Wine does not start in the new prefix"
export VANTORELL_KEEP_PREFIX=1
prefix=$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX
drive_c=$prefix/drive_c
ROOT=$VANTORELL_WINE_ROOT source "$harness/wine-env"
export WINEPREFIX=$prefix
echo "prefix: ${prefix#"$top"/}  display: $DISPLAY"

# Host path of a Windows path on drive C: (Wine keeps the names' case on disk).
host_path() {
  local p=${1#[cC]:}
  p=${p//\\//}
  local out=$drive_c part
  IFS=/ read -ra parts <<<"${p#/}"
  for part in "${parts[@]}"; do
    local match
    match=$(find "$out" -maxdepth 1 -iname "$part" -print -quit 2>/dev/null)
    out=${match:-$out/$part}
  done
  printf '%s\n' "$out"
}
# Runs one Windows command line exactly as written (through a batch file, so that its quotes
# reach the program unchanged) and returns the program's exit code.
run_windows() {
  local name=$1 line=$2
  mkdir -p "$drive_c/demo"
  printf '@%s\r\n@exit %%ERRORLEVEL%%\r\n' "$line" >"$drive_c/demo/$name.bat"
  echo "> $line"
  timeout "$run_limit" wine cmd /c "C:\\demo\\$name.bat"
}
# Waits for every process of the prefix (such as batches an installer left running) to end.
settle() {
  timeout "$run_limit" wineserver -w ||
    fail "Wine processes still running after $run_limit s (a message box may be waiting)"
}
# Closes, as a person would, the windows of the programs and documents that the installation
# opened at its end (the product's program, a readme in Notepad): each window's Wine process is
# asked to close its windows (taskkill without /f sends WM_CLOSE).
close_opened_windows() {
  local window pid image
  for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    pid=$(xdotool getwindowpid "$window" 2>/dev/null) || continue
    image=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n1)
    image=${image##*[\\/]}
    [ -n "$image" ] || continue
    echo "  closing \"$(xdotool getwindowname "$window")\" ($image), opened by the installation"
    wine taskkill /im "$image" >/dev/null 2>&1
  done
}
# Everything under drive_c but Windows' own folder and the demo's batch files.
listing() { (cd "$drive_c" && find . \( -path ./windows -o -path ./demo \) -prune -o -print | sort); }
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$uninstall_name"

listing >"$demo/before.txt"
cp "$installer" "$drive_c/demo-setup.exe"
echo "./demo-setup.exe" >>"$demo/before.txt"
for volume in "$demo"/setup*.ZOV; do  # continuation volumes go beside the installer
  [ -f "$volume" ] || continue
  cp "$volume" "$drive_c/"
  echo "./${volume##*/}" >>"$demo/before.txt"
done
sort -o "$demo/before.txt" "$demo/before.txt"

heading "Installing unattended: C:\\demo-setup.exe /a"
run_windows install 'C:\demo-setup.exe /a'
code=$?
[ "$code" = 124 ] && fail "the installer did not end within $run_limit s (a message box may be waiting)"
if ! timeout 10 wineserver -w; then
  close_opened_windows
fi
settle
echo "exit code $code (an installation always ends with 1)"
[ "$code" = 1 ] || fail "the installer ended with $code"

heading "Installed files (new under drive_c)"
listing >"$demo/after-install.txt"
comm -13 "$demo/before.txt" "$demo/after-install.txt" >"$demo/added.txt"
(cd "$drive_c" && while read -r p; do
  if [ -d "$p" ]; then printf '  %s/\n' "${p#./}"; else printf '  %-60s %8d bytes\n' "${p#./}" "$(stat -c %s "$p")"; fi
done <"$demo/added.txt")
[ -s "$demo/added.txt" ] || fail "the installation added no file"

heading "Install.LOG"
log=$(cd "$drive_c" && grep -i '/Install\.LOG$' "$demo/added.txt" | head -n1)
[ -n "$log" ] || fail "no Install.LOG was written"
tr -d '\r' <"$drive_c/${log#./}"

heading "The uninstall key: $uninstall_key"
# Shown as `wine reg export` writes it: `wine reg query` prints leftovers of its buffer for the
# empty texts, which the engine stores without a terminating zero.
wine reg export "$uninstall_key" 'C:\demo\key.reg' /y >/dev/null 2>&1 ||
  fail "the uninstall key is missing"
iconv -f UTF-16 -t UTF-8 "$drive_c/demo/key.reg" | tr -d '\r' | sed '/^Windows Registry Editor/d;/^$/d'
quiet=$(wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *UninstallString *REG_SZ *//p')
[ -n "$quiet" ] || fail "the uninstall key has no UninstallString"
install_dir=$(wine reg query "$uninstall_key" /v InstallLocation 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *InstallLocation *REG_SZ *//p')
[ -d "$(host_path "$install_dir")" ] || fail "the installation folder \"$install_dir\" is missing"
echo "installation folder: $install_dir"

heading "Uninstalling unattended"
uninstaller=${quiet%%\" *}
uninstaller=${uninstaller#\"}
run_windows uninstall "\"$uninstaller\" /a /u:\"$uninstall_name\""
code=$?
[ "$code" = 124 ] && fail "the uninstaller did not end within $run_limit s (a message box may be waiting)"
# The uninstaller removes itself through a batch that runs after it: wait for every process.
settle
echo "exit code $code (an uninstallation ends with 0)"
[ "$code" = 0 ] || fail "the uninstaller ended with $code"

heading "After the uninstallation"
listing >"$demo/after-uninstall.txt"
comm -13 "$demo/before.txt" "$demo/after-uninstall.txt" >"$demo/left.txt"
if [ -s "$demo/left.txt" ]; then
  echo "left under drive_c:"
  sed 's/^/  /' "$demo/left.txt"
  fail "the uninstallation left files behind"
fi
echo "files: none of the installed files or folders is left"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then
  fail "the uninstall key is still there"
fi
echo "registry: the uninstall key is gone"

heading "Done in $(($(date +%s) - started)) s"
