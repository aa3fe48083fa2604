# Helpers of the fault scenarios that run from outside the prefix (sourced by faults_*.sh after
# they set $build): the scenario's prefix and scratch folder, checks that count failures, the
# builder, snapshots of drive_c and the registry, registry exports and waits.
# A scenario may define extra_cleanup, which runs first at the exit.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run="$here/../harness/wine-run"
: "${VANTORELL_WINE_ROOT:?}" "${VANTORELL_PREFIX:?}"
prefix="$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX"
work=$(mktemp -d)
engine_pid=
cleanup() {
  if [ -n "$engine_pid" ]; then kill -9 "$engine_pid" 2>/dev/null || true; fi
  if declare -F extra_cleanup >/dev/null; then extra_cleanup; fi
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

uidriver() { "$run" "$build/tests/tools/uidriver.exe" "$@" 2>/dev/null | tr -d '\r'; }

build_installer() {  # build_installer NAME: $work/NAME.toml -> $work/NAME.exe
  "$run" "$build/src/builder/vantorell-build.exe" "$(winpath "$work/$1.toml")" \
    -o "$(winpath "$work/$1.exe")" --engine "$(winpath "$build/src/vantorell.exe")" >/dev/null 2>&1
}

# What a person would compare: every file and folder of drive_c (files with their sizes), and the
# registry's Software keys of the machine and the user, one line per key and per value; without
# what Wine changes by itself (the window code's system parameters).
snapshot() {  # snapshot OUT
  local out=$1
  (cd "$prefix/drive_c" && find . -mindepth 1 \( -type f -printf 'f %p %s\n' \) -o \
     \( -type d -printf 'd %p\n' \) -o \( -type l -printf 'l %p\n' \)) | LC_ALL=C sort >"$out"
  local root
  for root in 'HKLM\Software' 'HKCU\Software'; do
    rm -f "$work/export.reg"
    "$run" reg export "$root" "$(winpath "$work/export.reg")" /y >/dev/null 2>&1
    iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' | awk '
      /^\[/ { heading = $0 }
      heading ~ /Temporary System Parameters/ { next }
      { print heading " " $0 }' | LC_ALL=C sort >>"$out"
  done
}

same_as_before() {  # same_as_before LABEL: compares a new snapshot with $work/before
  snapshot "$work/after-$1"
  if diff "$work/before" "$work/after-$1" >"$work/diff-$1"; then
    return 0
  fi
  echo "----- $1: '<' taken away, '>' left behind -----"
  cat "$work/diff-$1"
  return 1
}

# Waits until the host path exists (or is gone, with "!"), at most SECONDS.
# self_delete_batch_gone SECONDS: waits until the uninstaller's self-deleting batch has deleted
# itself (its last line), so that a snapshot after an uninstallation sees the prefix at rest:
# the batch removes the installation folder a moment before it removes its own file.
self_delete_batch_gone() {
  local end=$((SECONDS + $1)) batch
  while [ $SECONDS -lt $end ]; do
    batch=$(find "$prefix/drive_c/users" -maxdepth 3 -iname delunins.bat -print -quit 2>/dev/null)
    [ -z "$batch" ] && return 0
    sleep 0.05
  done
  return 1
}

wait_for() {  # wait_for SECONDS [!] PATH
  local seconds=$1 negate=
  shift
  if [ "$1" = "!" ]; then negate=1; shift; fi
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    if [ -z "$negate" ] && [ -e "$1" ]; then return 0; fi
    if [ -n "$negate" ] && [ ! -e "$1" ]; then return 0; fi
    sleep 0.01
  done
  return 1
}

# The export of a registry key as UTF-8 text; fails when the key is missing. (The system's reg
# tool is used for exports only: its query of the uninstall key's texts, which are stored without
# a terminating zero, ends in a crash under Wine.)
reg_export() {  # reg_export KEY
  rm -f "$work/key.reg"
  "$run" reg export "$1" "$(winpath "$work/key.reg")" /y >/dev/null 2>&1 &&
    iconv -f UTF-16LE -t UTF-8 "$work/key.reg" | tr -d '\r'
}
uninstall_key() {  # uninstall_key NAME: true when the product's uninstall key exists
  reg_export "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" >/dev/null
}
no_uninstall_key() { ! uninstall_key "$1"; }

# The Windows process id of the running program named NAME (the first one).
windows_pid() {  # windows_pid NAME
  uidriver pids "$1" | sed -n 's/[^0-9]*\([0-9][0-9]*\).*/\1/p' | head -n 1
}

