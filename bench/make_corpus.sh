#!/bin/bash
# Builds the packer benchmark's corpus from this machine's own packages: a mix of what installers
# carry, in six folders of fixed byte budgets.
#   text   licence texts, English manual pages (unpacked), package copyright files
#   elf    x86 ELF executables from /usr/bin
#   pe     32-bit PE libraries and programs of the Wine (or mingw-w64) packages
#   pe64   64-bit PE libraries and programs of the same packages
#   image  icons: PNG, SVG and XPM from /usr/share/icons and /usr/share/pixmaps
#   font   TrueType and OpenType fonts from /usr/share/fonts
# File lists are sorted byte-wise and each folder is filled in that order up to its budget, the
# last file cut to fit, so that the same packages give the same corpus. Files above a size cap
# are passed over, so that no single file fills a folder. MANIFEST lists what was taken.
#
# Usage: bench/make_corpus.sh [folder, default build/corpus]
# No pipefail: a folder that fills up stops reading its list early, which is no failure.
set -eu
export LC_ALL=C

out=${1:-build/corpus}
mib=$((1024 * 1024))
rm -rf "$out"
mkdir -p "$out"
: > "$out/MANIFEST"

# take FOLDER BUDGET CAP MAGIC: copies the files listed on standard input (size, tab, path), in
# order, into $out/FOLDER until BUDGET bytes are there. Files above CAP bytes, empty files and
# (with MAGIC) files that do not begin with those bytes are passed over; .gz files are unpacked.
take() {
  local folder=$1 budget=$2 cap=$3 magic=$4
  local dir=$out/$folder used=0 count=0 f size name
  mkdir -p "$dir"
  while IFS=$'\t' read -r size f; do
    ((used < budget)) || break
    ((size > 0 && size <= cap)) && [[ -r $f ]] || continue
    if [[ -n $magic && "$(head -c ${#magic} "$f" | tr -d '\0')" != "$magic" ]]; then continue; fi
    count=$((count + 1))
    name=$(printf '%05d-%s' "$count" "${f##*/}")
    if [[ $f == *.gz ]]; then
      name=${name%.gz}
      gzip -dc "$f" > "$dir/$name" 2>/dev/null || { rm -f "$dir/$name"; count=$((count - 1)); continue; }
      size=$(stat -c %s "$dir/$name")
    else
      cp "$f" "$dir/$name"
    fi
    if ((used + size > budget)); then
      size=$((budget - used))
      truncate -s "$size" "$dir/$name"
    fi
    used=$((used + size))
    printf '%s\t%d\t%s\n' "$folder/$name" "$size" "$f" >> "$out/MANIFEST"
  done
  printf '%-6s %5d files %10d bytes' "$folder" "$count" "$used"
  if ((used < budget)); then printf '  (short of %d: this machine lacks the packages)' "$budget"; fi
  printf '\n'
}

# Regular files (not links) under the given folders whose paths match the extended pattern, as
# size, tab, path, sorted by path.
files() {
  local pattern=$1
  shift
  for root in "$@"; do
    if [[ -d $root ]]; then
      find "$root" -type f -regextype posix-extended -regex "$pattern" -printf '%s\t%p\n' 2>/dev/null
    fi
  done | sort -t $'\t' -k 2
}

{
  files '.*' /usr/share/common-licenses
  files '.*\.[0-9][a-z]*\.gz' /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man5 \
    /usr/share/man/man7 /usr/share/man/man8
  files '.*/copyright' /usr/share/doc
} | take text $((12 * mib)) $((2 * mib)) ''

files '.*' /usr/bin | take elf $((10 * mib)) $((4 * mib)) $'\x7fELF'

files '.*\.(dll|exe|drv|ocx|cpl|sys)' /usr/lib/i386-linux-gnu/wine/i386-windows \
  /usr/i686-w64-mingw32/lib /usr/lib/gcc/i686-w64-mingw32 | take pe $((12 * mib)) $((4 * mib)) MZ

files '.*\.(dll|exe|drv|ocx|cpl|sys)' /usr/lib/x86_64-linux-gnu/wine/x86_64-windows \
  /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32 | take pe64 $((8 * mib)) $((4 * mib)) MZ

files '.*\.(png|svg|xpm|bmp|ico)' /usr/share/icons /usr/share/pixmaps |
  take image $((5 * mib)) $((1 * mib)) ''

files '.*\.(ttf|otf)' /usr/share/fonts | take font $((6 * mib)) $((4 * mib)) ''

awk -F '\t' -v out="$out" '{ total += $2 } END { printf "corpus %16d bytes in %s\n", total, out }' \
  "$out/MANIFEST"
