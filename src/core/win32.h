// The one way into <windows.h>: every Win32 source of the engine includes this header, so the
// target version and the lean/no-min-max switches are set in one place.
#pragma once

#ifndef _WIN32
#error "core/win32.h is for the Windows build only"
#endif

#ifndef WINVER
#define WINVER 0x0601
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
