#!/usr/bin/env bash
# An installer above 1 GB: built from generated data (pseudo-random, so that it does not pack to
# nothing) by the native builder, installed unattended under Wine, every installed byte checked
# against its source by checksum, uninstalled, and everything deleted again. The archive lies in
# the file (the builder's choice above 256 MiB), the two large files span many blocks, and the
# engine reads and writes them in pieces.
#
#   large_install.sh BUILD_DIR NATIVE_BUILDER   (BUILD_DIR: the win32 build folder;
#                                                VANTORELL_WINE_ROOT and VANTORELL_PREFIX set as
#                                                for every Wine test)
# Exit code 77 (skipped) when the native builder is missing.
set -euo pipefail
build=${1:?usage: large_install.sh BUILD_DIR NATIVE_BUILDER}
builder=${2:?usage: large_install.sh BUILD_DIR NATIVE_BUILDER}
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../harness/wine-run"
: "${VANTORELL_WINE_ROOT:?}" "${VANTORELL_PREFIX:?}"
if [ ! -x "$builder" ]; then
  echo "large_install: no native builder at $builder (build the native preset); skipped"
  exit 77
fi
prefix="$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX"
# The data, the installer and the installed copy take about 3.5 GB: all of it goes at the end.
work=$(mktemp -d "$build/large-install.XXXXXX")
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$work" "$prefix/drive_c/VT"' EXIT

winpath() { printf 'Z:%s' "${1//\//\\}"; }
fail() {
  echo "large_install: $*" >&2
  exit 1
}
started=$(date +%s)

# 760 MiB and 460 MiB of mixed pseudo-random data (noise with a stretch of text in every eight
# MiB), and a small file behind them.
mkdir -p "$work/data"
python3 - "$work/data" <<'PY'
import os, random, sys
folder = sys.argv[1]
rng = random.Random(1100)
text = (b"The quick installer writes every block in its place. " * 20000)[: 1 << 20]
for name, mib in (("big.bin", 760), ("second.bin", 460)):
    with open(os.path.join(folder, name), "wb") as f:
        for i in range(mib):
            f.write(text if i % 8 == 7 else rng.randbytes(1 << 20))
        f.write(b"odd tail")
with open(os.path.join(folder, "readme.txt"), "wb") as f:
    f.write(b"a small file behind the large ones\r\n")
PY

cat >"$work/p.toml" <<'TOML'
[product]
name = "Large Data"
version = "1.0"
[folders]
install_dir = 'C:\VT\Large'
[[file]]
source = "data"
[output]
level = "fast"
TOML
"$builder" "$work/p.toml" -o "$work/setup.exe" --engine "$build/src/vantorell.exe" >/dev/null ||
  fail "the builder failed"
size=$(stat -c %s "$work/setup.exe")
[ "$size" -gt 1000000000 ] || fail "the installer has only $size bytes"
echo "installer: $size bytes, built in $(($(date +%s) - started)) s"

# A box that nobody answers would wait for ever: every run has a time limit.
set +e
timeout 600 "$run" "$(winpath "$work/setup.exe")" /a >/dev/null 2>&1
code=$?
set -e
export VANTORELL_KEEP_PREFIX=1
[ "$code" = 1 ] || fail "the installation ended with exit code $code, not 1"
installed="$prefix/drive_c/VT/Large"
for name in big.bin second.bin readme.txt; do
  [ -f "$installed/$name" ] || fail "$name was not installed"
  want=$(sha256sum <"$work/data/$name" | cut -d' ' -f1)
  got=$(sha256sum <"$installed/$name" | cut -d' ' -f1)
  [ "$want" = "$got" ] || fail "$name differs from its source after the installation"
done
echo "installed and checked in $(($(date +%s) - started)) s"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Large Data'
uninstaller=$("$run" reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *UninstallString *REG_SZ *//p')
[ -n "$uninstaller" ] || fail "the uninstall key has no UninstallString"
# The command names the uninstaller (quoted) and its /u option; unattended with /a.
program=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$uninstaller")
[ -n "$program" ] || fail "cannot read the uninstaller from \"$uninstaller\""
# Through a batch, so that the quoted product name reaches the engine as written.
printf '@"%s" /a /u:"Large Data"\r\n@exit %%ERRORLEVEL%%\r\n' "$program" >"$work/uninstall.bat"
set +e
timeout 300 "$run" cmd /c "$(winpath "$work/uninstall.bat")" >/dev/null 2>&1
code=$?
set -e
[ "$code" = 0 ] || fail "the uninstallation ended with exit code $code, not 0"
for name in big.bin second.bin readme.txt; do
  [ ! -e "$installed/$name" ] || fail "$name is still there after the uninstallation"
done
if "$run" reg query "$key" >/dev/null 2>&1; then fail "the uninstall key is still there"; fi
echo "uninstalled in $(($(date +%s) - started)) s"
