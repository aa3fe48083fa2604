// The texts of component registration.
#include "install/component_texts.h"

#include "core/path.h"

namespace install {

namespace {

// Doubling inner quotes keeps the item's end recognizable: the name My "Big" Font becomes "My
// ""Big"" Font".
void AppendQuoted(core::String* text, const core::String& item) {
  text->AppendChar('"');
  for (int i = 0; i < item.Length(); ++i) {
    if (item[i] == '"') text->AppendChar('"');
    text->AppendChar(item[i]);
  }
  text->AppendChar('"');
}

}  // namespace

const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char kCplsKeyPath[] =
    "\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls";

const char* FontsKeyPath(bool windows_nt) {
  return windows_nt ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                    : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

// Each pair ends in a blank, so the next can be appended without testing for an empty text.
void AppendProductFont(core::String* product_fonts, const core::String& registry_name,
                       const core::String& file_name) {
  AppendQuoted(product_fonts, registry_name);
  product_fonts->AppendChar(' ');
  AppendQuoted(product_fonts, file_name);
  product_fonts->AppendChar(' ');
}

bool ProductFontsName(const core::String& product_fonts, const core::String& file_name) {
  // An empty name would become two bare quotes, which also match a doubled quote inside some
  // font's name.
  if (file_name.IsEmpty()) return false;
  core::String quoted;
  AppendQuoted(&quoted, file_name);
  return product_fonts.Find(quoted, 0, core::FIND_NOCASE) >= 0;
}

// The tests run from the outermost flag inward, so a.dll followed by a blank and ^ gives a.dll. In
// the reverse order only the blank goes and the ^ stays.
core::String SharedEntryPath(const core::String& entry) {
  core::String path(entry);
  if (path.Last() == kSharedUnregisterServer) path.DeleteLast(1);
  if (path.Last() == kSharedNeverDelete) path.DeleteLast(1);
  if (path.Last() == kSharedUnregisterTypeLibrary) path.DeleteLast(1);
  return path;
}

// Must build the same quoted form as AppendSharedFile. The quotes prevent partial hits: b.dll does
// not match "ab.dll".
bool SharedFilesListed(const core::String& shared_files, const core::String& entry) {
  core::String quoted;
  quoted.AppendChar('"');
  quoted.Append(entry);
  quoted.AppendChar('"');
  return shared_files.Find(quoted, 0, core::FIND_NOCASE) >= 0;
}

// Two entries give "C:\a.dll";"C:\b.dll^", with the flag byte inside the quotes.
void AppendSharedFile(core::String* shared_files, const core::String& entry) {
  if (!shared_files->IsEmpty()) shared_files->AppendChar(';');
  shared_files->AppendChar('"');
  shared_files->Append(entry);
  shared_files->AppendChar('"');
}

bool IsExecutablePath(const core::String& path) {
  return core::Extension(path).EqualsNoCase("exe");
}

core::String MsiStartText(const core::String& path) {
  core::String text("Installing MSI package \"");
  text.Append(path);
  text.Append("\"...");
  return text;
}

core::String MsiResultText(uint32_t result, const core::String& message) {
  if (result == 0) return core::String("OK\r\n");
  core::String text;
  text.Format("FAILED code %u: ", static_cast<unsigned>(result));
  text.Append(message);
  text.Append("\r\n");
  return text;
}

core::String AppletRegistryLine(const core::String& value_name) {
  core::String line(kCplsKeyPath);
  line.AppendChar('\\');
  line.Append(value_name);
  line.Append("\r\n");
  return line;
}

}  // namespace install
