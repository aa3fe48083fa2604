// The pure parts of the shortcut step: preparing an entry, the link file's name and fields, the
// names of the text copies and the USB decision.
#include "install/shortcuts.h"

#include <cstring>

#include "core/path.h"
#include "core/text_fill.h"

namespace install {
namespace {

constexpr int kShowMinimizedNoActivate = 7;  // SW_SHOWMINNOACTIVE
constexpr int kShowMaximizedCommand = 3;     // SW_SHOWMAXIMIZED

// The storage-device descriptor: its bus type is the 32-bit value at byte 28; 7 is USB.
constexpr int kBusTypeOffset = 28;
// The 4-byte bus type starts at byte 28, so 28 + 4 = 32 bytes must be present before it can be
// read.
constexpr int kMinimumDescriptorLength = 32;
constexpr uint32_t kBusTypeUsb = 7;

}  // namespace

int LinkShowCommand(unsigned flags) {
  if ((flags & kLinkMinimized) != 0) return kShowMinimizedNoActivate;
  if ((flags & kLinkMaximized) != 0) return kShowMaximizedCommand;
  return 0;
}

// An entry has one show mode, so the minimized and maximized flags are never set together here.
// Any other mode sets neither, which LinkShowCommand turns into 0.
unsigned LinkFlags(uint8_t shortcut_mode, uint8_t show_mode) {
  unsigned flags = 0;
  if (shortcut_mode == kShortcutModeAllUsers) flags |= kLinkAllUsers;
  if (show_mode == kShowMinimized) flags |= kLinkMinimized;
  if (show_mode == kShowMaximized) flags |= kLinkMaximized;
  return flags;
}

core::String LinkWorkingFolder(const core::String& folder) {
  core::String result = folder;
  result.Trim();
  if (result.EndsWith('\\')) result.DeleteLast(1);
  if (result.Length() == 2 && core::IsLetter(static_cast<unsigned char>(result[0])) &&
      result[1] == ':') {
    result.AppendChar('\\');
  }
  return result;
}

core::String LinkFilePath(const core::String& path) {
  core::String result = path;
  if (!result.ContainsNoCase(".lnk")) result.Append(".LNK");
  return result;
}

bool SplitQuotedTarget(core::String* arguments, core::String* target) {
  // This is a reference to the caller's string, not a copy. Both outputs are therefore assigned
  // only after the last read from it.
  const core::String& text = *arguments;
  if (text.Length() < 2 || text[0] != '~' || text[1] != '"') return false;
  core::String quoted;
  int i = 2;
  for (; i < text.Length(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // For ~"a""b" /s the pair at 3 and 4 adds one quote and the scan resumes at 5. The quote at
      // 6 has no partner, so it closes the target a"b and the rest starts at 7.
      if (i + 1 < text.Length() && text[i + 1] == '"') {
        quoted.AppendChar('"');
        ++i;
        continue;
      }
      ++i;  // the closing quote
      break;
    }
    quoted.AppendChar(c);
  }
  // With an unclosed quote the loop ends at i == Length(), so the rest is empty.
  core::String rest = text.Mid(i);
  rest.TrimLeft();
  // Doubled quotes can leave the target wrapped in a pair of its own: ~"""C:\x""" yields "C:\x"
  // with quotes, which are removed here.
  quoted.TrimUnquote();
  *target = quoted;
  *arguments = rest;
  return true;
}

PreparedShortcut PrepareShortcut(const payload::ShortcutEntry& entry, uint8_t shortcut_mode,
                                 ShortcutContext& context) {
  PreparedShortcut out;
  const core::String installation_folder = context.InstallationFolder();

  out.arguments = entry.arguments;
  // This must precede SplitQuotedTarget, because a target cut out of the arguments is not expanded
  // again afterwards.
  context.ExpandPathVariables(&out.arguments);
  out.working_folder = entry.working_folder;
  context.ExpandPathVariables(&out.working_folder);
  out.working_folder.Trim();
  // Quotes go before the folder is looked up, and after expansion, so that quotes brought in by a
  // variable's value are removed too.
  out.working_folder.Unquote('"');
  if (out.working_folder.IsEmpty() || !context.DirectoryExists(out.working_folder)) {
    out.working_folder = installation_folder;
  }

  // A target given in the arguments was expanded with them; the settings' own target is
  // expanded here.
  if (!SplitQuotedTarget(&out.arguments, &out.target)) {
    out.target = entry.target;
    if (entry.expand_target) context.ExpandPathVariables(&out.target);
  }
  // A colon anywhere marks the target as complete, so "tool.exe" is placed under the installation
  // folder while "C:\tool.exe" stays as it is.
  if (out.target.FindChar(':') < 0) core::MakeAbsolute(&out.target, installation_folder, false);

  out.name = entry.name;
  if (out.name.IsEmpty()) {
    // The default name is built from the settled target, so this has to stay after the target
    // steps above.
    const core::String file_name = core::FileNamePart(out.target);
    out.name = core::FillText(context.DefaultNameFormat(), {core::FillValue::Text(file_name)});
  }

  out.icon = entry.icon;
  if (!out.icon.IsEmpty()) core::MakeAbsolute(&out.icon, context.UninstallDataFolder(), false);

  out.flags = LinkFlags(shortcut_mode, entry.show_mode);
  return out;
}

core::Array<core::String> TextCopyNames(const core::Array<core::String>& texts,
                                        const char* base) {
  // The count is needed before the first name is built, because a single text gets no number.
  // Numbers follow the non-empty texts, not list positions: {"", "a", "b"} with base "readme"
  // gives readme1.txt and readme2.txt.
  int count = 0;
  for (const core::String& text : texts) {
    if (!text.IsEmpty()) ++count;
  }
  core::Array<core::String> names;
  for (int n = 1; n <= count; ++n) {
    core::String name(base);
    if (count > 1) name.AppendInt(n);
    name.Append(".txt");
    names.Append(name);
  }
  return names;
}

core::String RootShortcutPath(char drive, const core::String& name) {
  core::String path;
  path.AppendChar(drive);
  path.Append(":\\");
  path.Append(name);
  path.Append(".lnk");
  return path;
}

bool IsUsbInstallationDrive(const DriveAnswers& answers) {
  if (!core::IsLetter(static_cast<unsigned char>(answers.letter))) return false;
  // Bits outside the mask are ignored: kind 0x14 gives 0x4 and passes, while 0x6 stays 0x6 and
  // fails.
  if ((answers.kind & kUsbDriveKindMask) != kUsbDriveKind) return false;
  if (!answers.device_opened) {
    const unsigned char upper = core::AsciiUpper(static_cast<unsigned char>(answers.letter));
    return upper != 'A' && upper != 'B';
  }
  // An opened device whose query failed has an empty descriptor and is refused here. The
  // drive-letter rule above is no fallback for it.
  if (answers.descriptor.Length() < kMinimumDescriptorLength) return false;
  uint32_t bus_type = 0;
  // Copying the bytes avoids reading a 32-bit value through a character pointer that may not be
  // aligned for it.
  memcpy(&bus_type, answers.descriptor.Text() + kBusTypeOffset, sizeof(bus_type));
  return bus_type == kBusTypeUsb;
}

}  // namespace install
