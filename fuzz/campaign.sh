#!/usr/bin/env bash
# A fuzzing campaign: every fuzz target for SECONDS, all of them at once, each growing a corpus
# that is kept outside the repository between campaigns, and one line per target at the end with
# its executions and findings.
#
#   bash fuzz/campaign.sh SECONDS
#
# VANTORELL_FUZZ_CORPORA  where the corpora and findings live (default ~/.cache/vantorell-fuzz);
#                         each target has NAME/corpus and NAME/findings there.
# VANTORELL_FUZZ_FORKS    worker processes per target (libFuzzer's -fork; default 1).
# Builds the fuzz preset first (build/fuzz). Exit code 1 when any target found something.
set -uo pipefail
seconds=${1:?usage: campaign.sh SECONDS}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
store=${VANTORELL_FUZZ_CORPORA:-$HOME/.cache/vantorell-fuzz}
forks=${VANTORELL_FUZZ_FORKS:-1}
mkdir -p "$store"

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz --target fuzzers -j "$(nproc)" >/dev/null || exit 1

targets=()
for exe in build/fuzz/fuzz/*_fuzz; do
  [ -x "$exe" ] && targets+=("$exe")
done
[ ${#targets[@]} -gt 0 ] || { echo "campaign: no fuzz targets built" >&2; exit 1; }

pids=()
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  dir="$store/$name"
  mkdir -p "$dir/corpus" "$dir/findings"
  # The repository's seed corpus, when the target has one, is read but never written.
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  dict=()
  [ -f "fuzz/${name%_fuzz}.dict" ] && dict=(-dict="fuzz/${name%_fuzz}.dict")
  fork=()
  [ "$forks" -gt 1 ] && fork=(-fork="$forks" -ignore_crashes=1)
  "$exe" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "${dict[@]}" "${fork[@]}" \
    "$dir/corpus" "${seeds[@]}" >"$dir/last.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Executions: the final statistics of a single process, or the last progress line of a fork run.
total=0
found_any=0
printf '%-24s %14s %9s %8s\n' target executions findings corpus
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  dir="$store/$name"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/last.log" | awk '{s+=$2} END {print s+0}')
  if [ "$execs" = 0 ]; then
    execs=$(grep -oE '^#[0-9]+' "$dir/last.log" | tail -n1 | tr -d '#')
    execs=${execs:-0}
  fi
  findings=$(find "$dir/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  printf '%-24s %14d %9d %8d\n' "$name" "$execs" "$findings" "$corpus"
  total=$((total + execs))
  [ "$findings" -gt 0 ] && found_any=1
done
printf '%-24s %14d\n' total "$total"
echo "corpora and findings: $store"
exit $found_any
