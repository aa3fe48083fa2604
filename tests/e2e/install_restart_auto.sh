#!/usr/bin/env bash
# A restart that the installer starts by itself: in automatic mode, with a restart required (a
# file in use is replaced at the restart) and the settings not asking for it (ask_restart off),
# the installer restarts Windows without a question. Wine's restart ends every process of the
# prefix, so this scenario runs from outside it: it builds two installers with the Windows
# builder, installs the first, keeps the file open with holdfile, runs the second and checks what
# the restart left behind.
#
#   install_restart_auto.sh BUILD_DIR    (the win32 build folder; VANTORELL_WINE_ROOT and
#                                         VANTORELL_PREFIX set as for every Wine test)
set -euo pipefail
build=${1:?usage: install_restart_auto.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../harness/wine-run"
: "${VANTORELL_WINE_ROOT:?}" "${VANTORELL_PREFIX:?}"
prefix="$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX"
work=$(mktemp -d)
holder_pid=
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# The Windows path of a host path (Wine's Z: drive).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$work/1" "$work/2"
printf 'locked, version one' >"$work/1/locked.dat"
printf 'locked, version two' >"$work/2/locked.dat"
for v in 1 2; do
  cat >"$work/p$v.toml" <<EOF
[product]
name = "Auto Restart"
version = "$v"
[folders]
install_dir = 'C:\\VT\\AutoRestart'
[options]
ask_restart = false
[[file]]
source = "$v/locked.dat"
EOF
done

# The first call makes the scenario's fresh prefix; the later ones keep it.
"$run" "$build/src/builder/vantorell-build.exe" "$(winpath "$work/p1.toml")" \
  -o "$(winpath "$work/setup1.exe")" --engine "$(winpath "$build/src/vantorell.exe")" 2>/dev/null
export VANTORELL_KEEP_PREFIX=1
"$run" "$build/src/builder/vantorell-build.exe" "$(winpath "$work/p2.toml")" \
  -o "$(winpath "$work/setup2.exe")" --engine "$(winpath "$build/src/vantorell.exe")" 2>/dev/null

dir="$prefix/drive_c/VT/AutoRestart"
set +e
timeout 120 "$run" "$work/setup1.exe" /a
code=$?
set -e
check "the first installation ends with exit code 1" test "$code" = 1
check "the first installation placed the file" \
  test "$(cat "$dir/locked.dat" 2>/dev/null)" = "locked, version one"

# A windowed program of the prefix keeps the file open until the session ends.
"$run" "$build/tests/e2e/window_holder.exe" 'C:\VT\AutoRestart\locked.dat' 'C:\VT\holder.ready' \
  >/dev/null 2>&1 &
holder_pid=$!
for _ in $(seq 1 300); do
  [ -e "$prefix/drive_c/VT/holder.ready" ] && break
  sleep 0.1
done
check "the window holder holds the file" test -e "$prefix/drive_c/VT/holder.ready"

# The second installation must restart by itself: a question would keep it waiting until the
# timeout.
set +e
timeout 120 "$run" "$work/setup2.exe" /a
code=$?
set -e
check "the second installation ended by itself (no question was asked)" test "$code" != 124
timeout 60 env WINEPREFIX="$prefix" wineserver -w || true
for _ in $(seq 1 100); do
  kill -0 "$holder_pid" 2>/dev/null || break
  sleep 0.1
done
check "the restart ended the program that held the file" bash -c "! kill -0 $holder_pid 2>/dev/null"

log=$(tr -d '\r' <"$dir/Uninstall/Install.LOG" 2>/dev/null || true)
check "the log tells of the replacement at the restart" \
  grep -q '^"C:\\VT\\AutoRestart\\locked.dat" was successfully registered for replacement.$' \
  <<<"$log"
check "the log says a reboot is required" grep -q '^Reboot will be required.$' <<<"$log"
check "the restart replaced the file in use" \
  test "$(cat "$dir/locked.dat" 2>/dev/null)" = "locked, version two"
# The temporary file lies beside the destination (the log may name it by its short path).
temp=$(sed -n 's/^Temporary file is ".*\\\([^\\]*\)"$/\1/p' <<<"$log")
check "the temporary file was named" test -n "$temp"
check "the temporary file is gone" test ! -e "$dir/$temp"
pending=$("$run" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  /v PendingFileRenameOperations 2>/dev/null | tr -d '\r' || true)
check "no pending operation is left" bash -c "! grep -qi locked.dat <<<\"\$1\"" _ "$pending"

if [ "$failures" -ne 0 ]; then
  echo "----- Install.LOG -----"
  printf '%s\n' "$log"
  echo "$failures failed"
  exit 1
fi
echo "restart scenario: all checks passed"
