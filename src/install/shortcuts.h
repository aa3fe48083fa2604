// The product's shell shortcuts: each entry of the shortcut list prepared (target, name, icon,
// arguments and working folder settled) and placed on the desktop or in a desktop folder, in the
// Start-menu group, in the Startup folder, in an extra folder; the uninstaller and log
// shortcuts, the root shortcut of a USB installation drive, and the readme and licence copies.
//
// What can be decided without the system is pure code here (the preparation over a
// ShortcutContext, the link file's name and fields, the copies' names, the USB decision); the
// shell-link object, the folders and the step itself are in shortcuts_win32.cpp.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"
#include "payload/settings_records.h"

namespace install {

// The link flags of one shortcut.
enum : unsigned {
  kLinkAllUsers = 0x1,   // the shortcut mode is 1: the all-users folders
  kLinkMinimized = 0x2,  // SW_SHOWMINNOACTIVE
  kLinkMaximized = 0x4,  // SW_SHOWMAXIMIZED
};
// The shortcut mode that puts shortcuts into the all-users folders.
constexpr uint8_t kShortcutModeAllUsers = 1;
// The show modes of an entry.
enum : uint8_t { kShowNormal = 0, kShowMinimized = 1, kShowMaximized = 2 };

// The show command the link gets for the flags: 7 (minimised, not activated) with
// kLinkMinimized, else 3 (maximised) with kLinkMaximized, else 0 (the shell-link's default is
// left alone).
int LinkShowCommand(unsigned flags);

// The link flags for the shortcut mode and the entry's show mode.
unsigned LinkFlags(uint8_t shortcut_mode, uint8_t show_mode);

// The working folder as the link stores it: trimmed, one trailing backslash removed, and a bare
// drive ("C:") given its backslash back ("C:\"). Empty stays empty (no working folder is set).
core::String LinkWorkingFolder(const core::String& folder);

// The link file's path: ".LNK" appended unless the path holds ".lnk" anywhere, compared without
// regard to case ("Notes.lnk.Viewer" gets none either).
core::String LinkFilePath(const core::String& path);

// Arguments that begin with '~' and a double quote carry the target: the quoted text (a doubled
// quote inside stands for one) is cut out and returned in *target (trimmed, one pair of
// surrounding quotes removed), and *arguments keeps the rest with its front trimmed; true then.
// Otherwise nothing changes and the result is false. An unclosed quote takes the whole rest.
bool SplitQuotedTarget(core::String* arguments, core::String* target);

// What preparing an entry asks of the system and the installation.
class ShortcutContext {
 public:
  virtual ~ShortcutContext() = default;
  // The path variables of the text expanded in place.
  virtual void ExpandPathVariables(core::String* text) = 0;
  virtual bool DirectoryExists(const core::String& path) = 0;
  virtual core::String InstallationFolder() = 0;
  virtual core::String UninstallDataFolder() = 0;
  // The default name's format (language string 38, one "%s" for the target's file name).
  virtual core::String DefaultNameFormat() = 0;
};

// One entry ready to be placed.
struct PreparedShortcut {
  core::String target;
  core::String name;
  core::String icon;  // absolute, or empty for the target's own icon
  core::String arguments;
  core::String working_folder;  // an existing folder, else the installation folder
  unsigned flags = 0;           // the kLink flags
};

// Settles an entry of the shortcut list: arguments and working folder expanded (the folder
// trimmed and unquoted; an empty or missing one becomes the installation folder), a quoted target
// taken out of the arguments (SplitQuotedTarget), the target expanded when the entry asks for it
// and made absolute against the installation folder when it holds no ':', the default name (the
// format filled with the target's file name by the safe filler), the icon made absolute against
// the uninstall-data folder, and the link flags.
PreparedShortcut PrepareShortcut(const payload::ShortcutEntry& entry, uint8_t shortcut_mode,
                                 ShortcutContext& context);

// The names of the copied texts, one per non-empty text of the list, in order: base + ".txt"
// when there is one, else base + "1.txt", base + "2.txt", ... ("readme", "eula").
core::Array<core::String> TextCopyNames(const core::Array<core::String>& texts,
                                        const char* base);

// The root shortcut's link: "%c:\%s.lnk" with the drive letter and the name.
core::String RootShortcutPath(char drive, const core::String& name);

// The drive-kind bits (core::DriveKind) that the USB test looks at, and the answer it wants:
// removable media, and neither fixed media, a CD-ROM, a RAM disk nor a network drive.
constexpr int kUsbDriveKindMask = 0x2E;
constexpr int kUsbDriveKind = 0x4;

// What the system answered about the installation drive for the USB test.
struct DriveAnswers {
  char letter = 0;          // the installation folder's drive letter, 0 when it has none
  int kind = 0;             // core::DriveKind of the drive
  bool device_opened = false;
  // The storage-device descriptor the property query returned (empty when the query failed).
  core::String descriptor;
};
// The USB test of the root shortcut: a drive letter; the drive kind masked with 0x2E exactly 4
// (removable, not a CD-ROM, RAM disk or network drive); then, when the device could be opened, a
// descriptor longer than 31 bytes whose bus type (the 32-bit value at byte 28) is 7 (USB), or,
// when it could not be opened, any letter but A and B.
bool IsUsbInstallationDrive(const DriveAnswers& answers);

#ifdef _WIN32
// --- the shell-link object and the step (shortcuts_win32.cpp) ---

// Writes one shell link through the system's shell-link object: the target, its icon (the icon,
// else the target itself, index 0), the arguments when not empty, the show command of the flags
// (LinkShowCommand) and the working folder (LinkWorkingFolder, when not empty), saved at
// LinkFilePath(link_path) after its folder and missing parents were made. False when the object
// is missing or the link cannot be saved, with the reason in the thread's last error.
bool CreateShellLink(const core::String& link_path, const core::String& target,
                     const core::String& arguments, const core::String& working_folder,
                     const core::String& icon, unsigned flags);
// The link named name in the all-users desktop (kLinkAllUsers) or the user's; *link receives its
// path (with its extension) in either case.
bool CreateDesktopShortcut(const core::String& name, const core::String& target,
                           const core::String& arguments, const core::String& working_folder,
                           const core::String& icon, unsigned flags, core::String* link);
// The link named name in the all-users Programs folder (kLinkAllUsers) or the user's. On Windows
// 95 and 98 an all-users link is also written into the user's Programs folder when that differs;
// *second then receives its path, else it is empty. The result is that of the first link.
bool CreateProgramsShortcut(const core::String& name, const core::String& target,
                            const core::String& arguments, const core::String& working_folder,
                            const core::String& icon, unsigned flags, core::String* link,
                            core::String* second);

// The running system's answers for the USB test of the folder's drive: its letter and kind and,
// for a removable drive only, whether its device opened and the storage-device descriptor that
// the property query returned (the buffer grown by 4,096 bytes up to 81,920 while too small).
DriveAnswers AskInstallationDrive(const core::String& folder);

// The whole shortcut step of the installation: the uninstaller and log entries added to the
// settings' list, every entry prepared and placed, the uninstaller shortcuts and the root
// shortcut. Every created file and folder is recorded unless its entry says otherwise; every
// failure is a block of the failure summary.
void InstallShortcuts();
// Tells the shell that the desktop (the all-users one in shortcut mode 1) changed.
void RefreshDesktopFolder();
// The readme (F2 0x4000) and licence (F2 0x8000) texts written into the installation folder
// and recorded; a failure is ignored.
void CopyTextsToInstallFolder();
#endif

}  // namespace install
