# Cross toolchain for the 32-bit Windows engine (mingw-w64). The win32-threads flavour: the
# engine needs no POSIX threads, and with this flavour nothing links libwinpthread into it (the
# builder's threads are Win32 threads of its own, builder/parallel_win32.cpp).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-win32 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres REQUIRED)
# The archiver and indexer that understand link-time-optimisation objects (the engine's
# libraries carry them).
find_program(CMAKE_AR NAMES ${triple}-gcc-ar-win32 REQUIRED)
find_program(CMAKE_RANLIB NAMES ${triple}-gcc-ranlib-win32 REQUIRED)
# The target's headers and libraries lie in the toolchain's own folder beside its bin/ (for
# Debian's mingw-w64, /usr/i686-w64-mingw32).
get_filename_component(toolchain_bin "${CMAKE_C_COMPILER}" DIRECTORY)
get_filename_component(toolchain_prefix "${toolchain_bin}" DIRECTORY)
set(CMAKE_FIND_ROOT_PATH ${toolchain_prefix}/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests built for Windows run under Wine through this wrapper (it picks the run's prefix and display).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/harness/wine-run)
