# Sourced by the installation benchmarks (install_bench.sh, memory_bench.sh, window_memory.sh),
# from the top of the tree with top, win32_build and native_build set.

# bench_build_tools: brings the engine and the builder up to date and sets engine and builder to
# their paths. A build folder that exists is only brought up to date, whatever preset made it.
bench_build_tools() {
  [ -f "$win32_build/CMakeCache.txt" ] || cmake --preset win32 -B "$win32_build" >/dev/null
  cmake --build "$win32_build" --target vantorell >/dev/null
  [ -f "$native_build/CMakeCache.txt" ] || cmake --preset native-release -B "$native_build" >/dev/null
  cmake --build "$native_build" --target vantorell-build >/dev/null
  engine=$top/$win32_build/src/vantorell.exe
  builder=$top/$native_build/src/builder/vantorell-build
}

# bench_prefix: the prefix "bench" of $VANTORELL_WINE_ROOT, fresh from the pristine one, with the
# Wine environment of the harness and a wineserver kept running between the runs, so that every
# run starts the same way; sets WINEPREFIX and drive_c.
bench_prefix() {
  local harness=$top/tests/harness
  bash "$harness/wine-setup" >/dev/null
  rm -rf "$VANTORELL_WINE_ROOT/unit"
  VANTORELL_PREFIX=bench bash "$harness/wine-run" cmd /c exit 0 >/dev/null 2>&1
  ROOT=$VANTORELL_WINE_ROOT source "$harness/wine-env"
  export WINEPREFIX=$VANTORELL_WINE_ROOT/prefixes/bench
  drive_c=$WINEPREFIX/drive_c
  wineserver -w  # the server of the prefix's first run ends; then one that stays
  wineserver -p </dev/null >/dev/null 2>&1
}
