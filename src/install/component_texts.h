// The texts of component registration: the "ProductFonts" and "SharedFiles" texts that the
// uninstall key keeps, the shared-file entries with their flag bytes, and the step-log lines of
// installer packages and control-panel applets. Pure code; the registration itself is in
// component_registration_win32.cpp.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace install {

// The fonts key below HKEY_LOCAL_MACHINE: the Windows NT one or the Windows 95 family's.
const char* FontsKeyPath(bool windows_nt);
// HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion\SharedDLLs".
extern const char kSharedDllsKey[];
// The control-panel applets key in the bracketed form of OpenFullPath.
extern const char kCplsKeyPath[];

// The flag bytes that may end a shared-file entry.
constexpr char kSharedNeverDelete = ' ';
constexpr char kSharedUnregisterServer = '^';
constexpr char kSharedUnregisterTypeLibrary = static_cast<char>(0xA9);

// Appends one font to a ProductFonts text: "\"name\" \"file\" ". A double quote inside either
// text is doubled, as the uninstaller reads a doubled quote as one.
void AppendProductFont(core::String* product_fonts, const core::String& registry_name,
                       const core::String& file_name);

// Whether a ProductFonts text names the font file (its quoted file name, ASCII case ignored).
bool ProductFontsName(const core::String& product_fonts, const core::String& file_name);

// The path of a shared-file entry: a trailing '^', then a trailing blank, then a trailing 0xA9
// byte removed (each at most once, in that order).
core::String SharedEntryPath(const core::String& entry);
// Whether the SharedFiles text already holds the entry in double quotes, ASCII letters compared
// without regard to case: the earlier installation (or this one) already counted it.
bool SharedFilesListed(const core::String& shared_files, const core::String& entry);
// Appends "\"entry\"" to the SharedFiles text, after a ';' when the text is not empty.
void AppendSharedFile(core::String* shared_files, const core::String& entry);

// Whether the path's extension is "exe" in any case (the files that binding applies to).
bool IsExecutablePath(const core::String& path);

// "Installing MSI package \"path\"...".
core::String MsiStartText(const core::String& path);
// "OK\r\n" for the result 0; otherwise "FAILED code N: message\r\n".
core::String MsiResultText(uint32_t result, const core::String& message);

// The "[Registry]" line of an applet value: the Cpls key, a backslash, the name and "\r\n".
core::String AppletRegistryLine(const core::String& value_name);

}  // namespace install
