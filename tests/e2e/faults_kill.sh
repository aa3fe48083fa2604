#!/usr/bin/env bash
# Hard kills, run from outside the prefix: the engine's Wine process is ended with SIGKILL (kill
# -9 on its Unix process), which no code of the process sees (no handler, no clean-up), as a
# power cut or a task manager's kill would end it. TerminateProcess under Wine is not that: the
# wineserver asks the process's own threads to end themselves.
#   1. an installation killed while it writes files, then run again, then uninstalled;
#   2. an uninstallation killed half-way (at its shared-file question, after it has started
#      removing), then run again.
# Each ends by comparing a listing of drive_c and an export of the registry with the ones taken
# before the installation.
#
#   faults_kill.sh BUILD_DIR    (the win32 build folder; VANTORELL_WINE_ROOT and VANTORELL_PREFIX
#                                set as for every Wine test)
set -euo pipefail
build=${1:?usage: faults_kill.sh BUILD_DIR}
source "$(dirname "$0")/faults_lib.sh"

# The self-deleting batch removes the installation folder and then itself, in the user's
# temporary folder: a snapshot taken between the two would find the batch. True once it is gone
# (at most 60 seconds).
batch_gone() {
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    if ! compgen -G "$prefix/drive_c/users/*/Temp/delunins.bat" >/dev/null; then return 0; fi
    sleep 0.01
  done
  return 1
}

# --- the payload: a marker file first, then enough data that the kill finds the writer busy ---
mkdir -p "$work/kill/big"
printf 'the first file' >"$work/kill/aaa-first.dat"
for i in $(seq -w 1 40); do head -c 1048576 /dev/urandom >"$work/kill/big/part$i.bin"; done
printf 'the last file' >"$work/kill/zzz-last.dat"
cat >"$work/kill.toml" <<'EOF'
[product]
name = "Faults Kill"
version = "1.0"
publisher = "Vantorell Tests"
registry_key = "VT Tests\\Faults Kill"
uninstall_name = "FaultsKill"
[folders]
install_dir = 'C:\VT\Faults Kill'
[options]
silent_uninstall = true
[output]
order = "project"
packed = false
[[file]]
source = "kill/aaa-first.dat"
[[file]]
source = "kill/big"
folder = "big"
[[file]]
source = "kill/zzz-last.dat"
EOF

# The first call makes the scenario's fresh prefix; the later ones keep it.
build_installer kill
export VANTORELL_KEEP_PREFIX=1
# Windows always has the SharedDLLs key; a fresh Wine prefix does not.
"$run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs' /f >/dev/null 2>&1
# The products install into C:\VT, a folder that exists already (an uninstallation removes the
# folders it made below the installation folder, and the installation folder itself, but never
# that folder's parents).
mkdir -p "$prefix/drive_c/VT"
snapshot "$work/before"
check "the snapshot read the prefix" test "$(wc -l <"$work/before")" -gt 1000

# --- 1. the installation killed while it writes files ---
dir="$prefix/drive_c/VT/Faults Kill"
"$run" "$work/kill.exe" /a >/dev/null 2>&1 &
engine_pid=$!
check "the installation started writing files" wait_for 120 "$dir/aaa-first.dat"
kill -9 "$engine_pid"
wait "$engine_pid" 2>/dev/null || true
engine_pid=
check "the kill came before the last file" test ! -e "$dir/zzz-last.dat"
check "the kill came before the uninstall record" test ! -e "$dir/Uninstall/Uninstall.DAT"
check "the kill came before the uninstall registration" no_uninstall_key FaultsKill

set +e
timeout 120 "$run" "$work/kill.exe" /a >/dev/null 2>&1
code=$?
set -e
check "the second installation ends with exit code 1" test "$code" = 1
check "the second installation placed the last file" \
  test "$(cat "$dir/zzz-last.dat" 2>/dev/null)" = "the last file"
check "the second installation registered the product" uninstall_key FaultsKill
check "the second installation reports no failure" \
  bash -c '! grep -q "FAILURE SUMMARY" "$1"' _ "$dir/Uninstall/Install.LOG"
set +e
timeout 120 "$run" 'C:\VT\Faults Kill\Uninstall\Uninstall.exe' '/u:FaultsKill' >/dev/null 2>&1
code=$?
set -e
check "the uninstallation ends with exit code 0" test "$code" = 0
# The self-deleting batch removes the uninstaller and the folders once the process has ended.
check "the batch removed the installation folder" wait_for 60 ! "$dir"
check "the batch deleted itself" batch_gone
check "killed, installed again and uninstalled: the prefix is as it was" same_as_before kill

# --- 2. the uninstallation killed half-way ---
mkdir -p "$work/half/payload/sub"
printf 'one' >"$work/half/payload/one.txt"
printf 'two' >"$work/half/payload/sub/two.txt"
printf 'shared' >"$work/half/common.dat"
cat >"$work/half.toml" <<'EOF'
[product]
name = "Faults Half"
version = "1.0"
publisher = "Vantorell Tests"
registry_key = "VT Tests\\Faults Half"
uninstall_name = "FaultsHalf"
[folders]
install_dir = 'C:\VT\Faults Half'
[options]
silent_uninstall = false
ask_before_removing_shared = true
[[file]]
source = "half/payload"
[[file]]
source = "half/common.dat"
kind = "shared"
destination = 'C:\Program Files\Common Files\vt-faults-half.dat'
EOF
build_installer half
dir="$prefix/drive_c/VT/Faults Half"
shared="$prefix/drive_c/Program Files/Common Files/vt-faults-half.dat"
shared_dlls='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
set +e
timeout 120 "$run" "$work/half.exe" /a >/dev/null 2>&1
set -e
check "the shared file was installed" test -e "$shared"
shared_count() {  # shared_count: the SharedDLLs line of the shared file
  reg_export "$shared_dlls" | grep -F 'vt-faults-half.dat'
}
check "the shared file was counted once" test "$(shared_count)" = \
  '"C:\\Program Files\\Common Files\\vt-faults-half.dat"=dword:00000001'

# Runs the uninstaller up to its shared-file question: confirms the removal, waits for the
# question; the uninstaller's Unix process id is in $engine_pid, its Windows one in $wpid.
uninstall_to_question() {
  # A killed run's process may still be listed until the wineserver has seen it end.
  local gone=$((SECONDS + 30))
  while [ -n "$(windows_pid Uninstall.exe)" ] && [ $SECONDS -lt $gone ]; do sleep 0.1; done
  "$run" 'C:\VT\Faults Half\Uninstall\Uninstall.exe' '/u:FaultsHalf' >/dev/null 2>&1 &
  engine_pid=$!
  wpid=
  local end=$((SECONDS + 60))
  while [ -z "$wpid" ] && [ $SECONDS -lt $end ]; do wpid=$(windows_pid Uninstall.exe); done
  uidriver wait "$wpid" "Uninstalling Faults Half" 60000 >/dev/null &&
    uidriver press "$wpid" Yes "Uninstalling Faults Half" >/dev/null &&
    uidriver wait "$wpid" "Remove Shared File" 60000 >/dev/null
}
check "the uninstallation came to the shared file's question" uninstall_to_question
kill -9 "$engine_pid"
wait "$engine_pid" 2>/dev/null || true
engine_pid=
check "the killed uninstallation left the product registered" uninstall_key FaultsHalf
check "the killed uninstallation left the shared file" test -e "$shared"
check "the killed uninstallation left the shared file's count" test "$(shared_count)" = \
  '"C:\\Program Files\\Common Files\\vt-faults-half.dat"=dword:00000001'

check "the second uninstallation came to the shared file's question" uninstall_to_question
check "the shared file's removal is confirmed" uidriver press "$wpid" Yes "Remove Shared File"
check "the second uninstallation tells of its success" \
  uidriver wait "$wpid" "Uninstallation Complete" 60000
uidriver press "$wpid" OK "Uninstallation Complete" >/dev/null || true
set +e
timeout 120 bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 0.1; done' _ "$engine_pid"
set -e
engine_pid=
check "the second uninstallation removed the shared file" test ! -e "$shared"
check "the second uninstallation removed the registration" no_uninstall_key FaultsHalf
check "the batch removed the installation folder" wait_for 60 ! "$dir"
check "the batch deleted itself" batch_gone
check "killed half-way and uninstalled again: the prefix is as it was" same_as_before half

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "kill scenarios: all checks passed"
