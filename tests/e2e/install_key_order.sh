#!/usr/bin/env bash
# The order in which an installation writes the values of the product's uninstall key. Wine's
# registry keeps a key's values sorted by name, so the order cannot be read back from the key;
# Wine's call trace of the registry writes (relay tracing limited to RegSetValueEx) shows it.
#
#   install_key_order.sh BUILD_DIR    (the win32 build folder; VANTORELL_WINE_ROOT and
#                                      VANTORELL_PREFIX set as for every Wine test)
set -euo pipefail
build=${1:?usage: install_key_order.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../harness/wine-run"
: "${VANTORELL_WINE_ROOT:?}" "${VANTORELL_PREFIX:?}"
prefix="$VANTORELL_WINE_ROOT/prefixes/$VANTORELL_PREFIX"
work=$(mktemp -d)
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$work/payload"
printf 'read me' >"$work/payload/readme.txt"
cat >"$work/p.toml" <<'EOF'
[product]
name = "Key Order"
version = "2.15"
publisher = "Vantorell Tests"
[folders]
install_dir = 'C:\VT\KeyOrder'
[[file]]
source = "payload/readme.txt"
EOF

# The first call makes the scenario's fresh prefix; the later ones keep it.
"$run" "$build/src/builder/vantorell-build.exe" "$(winpath "$work/p.toml")" \
  -o "$(winpath "$work/setup.exe")" --engine "$(winpath "$build/src/vantorell.exe")" 2>/dev/null
export VANTORELL_KEEP_PREFIX=1
"$run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'advapi32.RegSetValueExA;advapi32.RegSetValueExW' /f >/dev/null
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true

# The installation itself, traced (the harness's environment silences Wine's traces).
ROOT=$VANTORELL_WINE_ROOT source "$here/../harness/wine-env"
export WINEPREFIX="$prefix"
set +e
WINEDEBUG=+relay timeout 120 wine "$work/setup.exe" /a 2>"$work/trace" >/dev/null
code=$?
set -e

# The value names written by the thread that wrote "UninstallString", from it to "InstallDate".
names=$(sed -n 's/^\([0-9a-f]*\):Call advapi32\.RegSetValueEx[AW]([0-9a-f]*,[0-9a-f]* L\{0,1\}"\([^"]*\)".*/\1 \2/p' \
  "$work/trace")
thread=$(awk '$2 == "UninstallString" { print $1; exit }' <<<"$names")
written=$(awk -v t="$thread" '$1 == t { print $2 }' <<<"$names" |
  sed -n '/^UninstallString$/,/^InstallDate$/p' | tr '\n' ' ')
expected="UninstallString QuietUninstallString DisplayName InstallSource DisplayVersion Publisher \
VersionMajor VersionMinor ProductStartMenu SharedPath ProductFlags UninstallSubdir EstimatedSize \
DisplayTitle TitleColor TitleSize TopColor BottomColor MonoColor TitleShadow TitlePosition \
TitleFont TaskbarText InstallLocation InstallDate "

status=0
if [ "$code" != 1 ]; then
  echo "FAILED: the installation ended with exit code $code, not 1"
  status=1
fi
if [ "$written" != "$expected" ]; then
  echo "FAILED: the uninstall key's values were written in another order"
  echo "  expected: $expected"
  echo "  written:  $written"
  status=1
fi
[ "$status" = 0 ] && echo "key order scenario: all checks passed"
exit "$status"
