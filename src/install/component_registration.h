// Registration of installed components: fonts, shared-library reference counts, COM servers,
// type libraries, driver packages, installer packages, control-panel applets and the binding of
// executables.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"
#include "core/win32.h"
#include "payload/archive.h"

namespace install {

// The per-file actions of kinds 4, 10, 11 and 12 and the binding, right after a file was written.
void RegisterFileAfterWrite(const payload::FileRecord& record, const core::String& path);

// After all files, in the sequence's order: the fonts-changed broadcast; the shared-file
// reference counts (only with uninstall information); COM servers, type libraries and driver
// packages.
void NotifyFontsChanged();
void CountSharedFiles();
void RegisterComponents();

bool RegisterTypeLibraryFile(const core::String& path);
bool UnregisterTypeLibraryFile(const core::String& path);
bool BindExecutable(const core::String& path, bool keep_times);
// The Windows Installer result code (120 without Windows Installer, 1064 for an exception).
uint32_t InstallMsiPackage(const core::String& path, uint32_t ui_level, HWND owner);
void AddFont(const core::String& registry_name, const core::String& file_name);

}  // namespace install
#endif
