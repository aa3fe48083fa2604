#!/usr/bin/env bash
# A destination drive that fills up. Drive F: of the prefix is a 1.5 MiB tmpfs that this
# scenario mounts in a mount namespace of its own (it runs through "unshare -m --propagation
# private": the mount is seen by the scenario's processes only, its wineserver included, and goes
# with them). An installation in automatic mode meets the full drive: a file of the payload does
# not fit. The failure must name the file with the system's text, nothing may count as a success,
# and the uninstaller must remove what was written. Then a drive G: too small for the uninstaller
# itself: the product must not be registered with an uninstaller that is not there.
#
#   faults_disk_full.sh BUILD_DIR    (the win32 build folder; VANTORELL_WINE_ROOT and
#                                     VANTORELL_PREFIX set as for every Wine test)
set -euo pipefail
build=${1:?usage: faults_disk_full.sh BUILD_DIR}
source "$(dirname "$0")/faults_lib.sh"
extra_cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  umount "$work/fdrive" 2>/dev/null || true
  umount "$work/gdrive" 2>/dev/null || true
  rm -f "$prefix/dosdevices/f:" "$prefix/dosdevices/g:"
}

mkdir -p "$work/full" "$work/fdrive"
printf 'the first file' >"$work/full/aaa-first.dat"
head -c 2097152 /dev/urandom >"$work/full/big.bin"
printf 'the last file' >"$work/full/zzz-last.dat"
cat >"$work/full.toml" <<'EOF'
[product]
name = "Faults Full"
version = "1.0"
uninstall_name = "FaultsFull"
[folders]
install_dir = 'F:\Full'
[options]
silent_uninstall = true
standard_exit_codes = true
[output]
order = "project"
packed = false
[[file]]
source = "full/aaa-first.dat"
[[file]]
source = "full/big.bin"
[[file]]
source = "full/zzz-last.dat"
EOF
# The first call makes the scenario's fresh prefix; the later ones keep it.
build_installer full
export VANTORELL_KEEP_PREFIX=1
mount -t tmpfs -o size=1536k tmpfs "$work/fdrive"
ln -sfn "$work/fdrive" "$prefix/dosdevices/f:"
check "drive F: is the small filesystem" \
  test "$(df --output=size -k "$work/fdrive" | tail -n 1 | tr -d ' ')" = 1536
fdir="$work/fdrive/Full"

# In automatic mode the installer asks nothing about the space: it goes on and meets the full
# drive.
set +e
timeout 120 "$run" "$work/full.exe" /a >/dev/null 2>&1
code=$?
set -e
# A Unix exit status keeps the low 8 bits of the Windows exit code: 1603 arrives as 67.
check "the installation ends as failed (1603), not as a success" test "$code" = $((1603 % 256))
log=$(tr -d '\r' <"$fdir/Uninstall/Install.LOG" 2>/dev/null || true)
failed_line='Could not write the file F:\Full\big.bin'
check "the log was written" test -n "$log"
check "the log has a failure summary" grep -q 'FAILURE SUMMARY' <<<"$log"
check "the failure names the file" grep -qxF "$failed_line" <<<"$log"
# The system's text of ERROR_DISK_FULL (112) as Wine words it.
check "the failure gives the system's text" \
  test "$(grep -A1 -xF "$failed_line" <<<"$log" | sed -n 2p)" = 'Disk full.'
check "the file that did not fit is not left half written" test ! -e "$fdir/big.bin"
check "the files after it were installed" \
  test "$(cat "$fdir/zzz-last.dat" 2>/dev/null)" = "the last file"
check "the uninstaller is there" test -s "$fdir/Uninstall/Uninstall.exe"
check "the uninstall record is there" test -s "$fdir/Uninstall/Uninstall.DAT"
check "the product is registered" uninstall_key FaultsFull

set +e
timeout 120 "$run" 'F:\Full\Uninstall\Uninstall.exe' '/u:FaultsFull' >/dev/null 2>&1
code=$?
set -e
check "the uninstallation ends with exit code 0" test "$code" = 0
check "the batch removed the installation folder" wait_for 60 ! "$fdir"
check "the self-deleting batch deleted itself" self_delete_batch_gone 60
check "nothing is left on drive F:" test -z "$(ls -A "$work/fdrive")"
check "the registration is gone" no_uninstall_key FaultsFull

# --- a drive too small for the uninstaller itself: no uninstall key may name a missing one ---
mkdir -p "$work/tiny" "$work/gdrive"
printf 'a small file' >"$work/tiny/small.txt"
cat >"$work/tiny.toml" <<'EOF'
[product]
name = "Faults Tiny"
version = "1.0"
uninstall_name = "FaultsTiny"
[folders]
install_dir = 'G:\Tiny'
[options]
silent_uninstall = true
[[file]]
source = "tiny/small.txt"
EOF
build_installer tiny
mount -t tmpfs -o size=256k tmpfs "$work/gdrive"
ln -sfn "$work/gdrive" "$prefix/dosdevices/g:"
set +e
timeout 120 "$run" "$work/tiny.exe" /a >/dev/null 2>&1
set -e
tiny_log=$(tr -d '\r' <"$work/gdrive/Tiny/Uninstall/Install.LOG" 2>/dev/null || true)
check "the small file was installed" test -e "$work/gdrive/Tiny/small.txt"
check "the uninstaller did not fit" test ! -e "$work/gdrive/Tiny/Uninstall/Uninstall.exe"
check "the log names the uninstaller's failure" \
  grep -qxF 'Could not write the file G:\Tiny\Uninstall\Uninstall.exe' <<<"$tiny_log"
check "the log says that uninstalling will not work" \
  grep -qF 'Unable to save the uninstall information to the registry.' <<<"$tiny_log"
check "no uninstall key names the missing uninstaller" no_uninstall_key FaultsTiny

if [ "$failures" -ne 0 ]; then
  echo "----- Install.LOG of Faults Tiny -----"
  printf '%s\n' "$tiny_log"
  echo "----- Install.LOG -----"
  printf "%s\n" "$log" | cat -A | tail -n 8
  echo "----- drive F: -----"
  (cd "$work/fdrive" && find . -printf '%p %s\n')
  echo "$failures failed"
  exit 1
fi
echo "disk-full scenario: all checks passed"
