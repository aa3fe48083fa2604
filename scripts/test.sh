#!/usr/bin/env bash
# Runs every test: sets the machine up, builds both presets, runs the host suite (sanitizers) and
# the Windows suites under Wine, and ends with one summary line over both.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/bootstrap.sh || exit 1

jobs=$(nproc)
status=0
passed=0
failed=0

run_preset() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" >"build/$preset.log" 2>&1 || { cat "build/$preset.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs" >>"build/$preset.log" 2>&1 || { tail -n 60 "build/$preset.log"; return 1; }
  rm -f "build/$preset.log"
  echo "== $preset: test"
  local out
  out=$(mktemp)
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$out"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n1)
  if [ -n "$line" ]; then
    local total fail
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    fail=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - fail))
    failed=$((failed + fail))
  fi
  rm -f "$out"
  return "$rc"
}

mkdir -p build
run_preset native || status=1
run_preset win32 || status=1
run_preset fuzz || status=1
# Counted by the suites' own reports: gtest cases under Wine run in one process per suite.
echo "all presets: $passed passed, $failed failed"
exit $status
