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

// The per-file actions right after a file was written to path: kind 4 registers the font (kind
// text = registry name, AddFont) and, without record option 0x20, adds it to ProductFonts;
// kind 10 puts path on the driver list; kind 11 installs the package with the record's package
// option as user-interface level; kind 12 registers the applet under the Cpls key (kind text =
// value name) with its "[Registry]" line. With F2 0x4000000 a path ending in ".exe" is bound.
// Outcomes go to the step log; package failures also to the failure summary.
void RegisterFileAfterWrite(const payload::FileRecord& record, const core::String& path);

// After all files, in the sequence's order:
// Posts WM_FONTCHANGE to all top-level windows when a font was added.
void NotifyFontsChanged();
// With F1 0x4: adds one to the SharedDLLs count of every shared-file entry that the SharedFiles
// text does not hold yet, and appends the entry to that text. A missing SharedDLLs key is a
// failure-summary block and counts nothing.
void CountSharedFiles();
// Registers the COM servers, the type libraries and the driver packages of Installation(), each
// inside the fault guard ("CRASHED!\r\n"); copied INF paths go to the "[INF]" text.
void RegisterComponents();

// BindImageEx of the file (imagehlp from the system folder), restoring its times when keep_times
// and they could be read; false with the system's error as the last error (a fault gives 1064).
bool BindExecutable(const core::String& path, bool keep_times);
// MsiSetInternalUI(ui_level, owner) when present, then MsiInstallProductA(path, ""): the Windows
// Installer result code (120 without Windows Installer, 1064 for a fault inside it).
uint32_t InstallMsiPackage(const core::String& path, uint32_t ui_level, HWND owner);
// Writes the REG_SZ value registry_name = file_name into the fonts key, calls AddFontResourceA
// with file_name and remembers that a font was added. Reports nothing.
void AddFont(const core::String& registry_name, const core::String& file_name);

}  // namespace install
#endif
