#!/usr/bin/env bash
# Takes a fresh Debian 12 machine (as root) to one that builds and tests everything.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev llvm
  googletest libgtest-dev libgmock-dev
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 libz-mingw-w64-dev
  wine wine32:i386 wine64 libwine xvfb x11-utils xdotool imagemagick fonts-wine
  zlib1g-dev xz-utils gzip osslsigncode openssl msitools libtomlplusplus-dev
  lzma-dev liblzma-dev
  python3 python3-pefile
  nsis wixl
  fonts-dejavu-core
)

need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$need_i386" = 1 ] || [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "bootstrap: missing packages (${missing[*]}); run as root" >&2
    exit 1
  fi
  [ "$need_i386" = 1 ] && dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# mingw-w64 ships two threading flavours; the posix one has std::thread and friends and is the
# default of the plain tool names. The engine's build names the win32 flavour itself
# (cmake/mingw-i686.cmake).
for tool in gcc g++; do
  cur=$(readlink -f "/usr/bin/i686-w64-mingw32-$tool" || true)
  case "$cur" in
    *posix) ;;
    *) update-alternatives --set "i686-w64-mingw32-$tool" "/usr/bin/i686-w64-mingw32-$tool-posix" >/dev/null 2>&1 || true ;;
  esac
done
echo "bootstrap: ready"
