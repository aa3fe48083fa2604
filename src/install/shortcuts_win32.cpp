// The shortcut step under Windows: the shell-link object (IShellLinkW and IPersistFile), the
// places of each entry with what is recorded for the uninstaller, the desktop folder with its
// icon, the uninstaller and log shortcuts, the root shortcut of a USB drive and the text copies.
#include "install/shortcuts.h"

#include "core/win32.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winioctl.h>

#include "core/file.h"
#include "core/handles_win32.h"
#include "core/path.h"
#include "core/system_message.h"
#include "core/windows_version.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/path_variables.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "install/uninstall_registration.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace install {
namespace {

// Turns the settings' shortcut entries into shell links on disk and notes them for the
// uninstaller. InstallShortcuts first appends entries of its own to the settings' list, then has
// each entry prepared once and handed to one function per place it asks for. Those functions all
// end in CreateShellLink, the one spot that talks to COM, and then write the log line and the
// record line. ShortcutRun carries the desktop folder from entry to entry, so that it is made
// once. A failed link is reported with its path and does not stop the remaining ones.
constexpr char kDesktopIni[] = "Desktop.ini";
constexpr char kDesktopIcon[] = "Desktop Icon.ico";
constexpr char kShellClassInfo[] = ".ShellClassInfo";

// The storage-device property query: the buffer starts at 4,096 bytes and grows by as much up to
// 81,920 while the system reports that it is too small.
constexpr DWORD kDescriptorStep = 4096;
// Stepping from 4,096 to 81,920 in steps of 4,096 gives at most 20 attempts.
constexpr DWORD kDescriptorLimit = 81920;

// A path as the wide calls take it (ANSI code page); false when it does not fit in MAX_PATH
// characters, with ERROR_FILENAME_EXCED_RANGE as the last error, so that no shortened path is
// ever written.
bool WidePath(const core::String& path, wchar_t (&out)[MAX_PATH]) {
  // The length passed includes the closing zero, so the result is zero-ended and the longest path
  // that fits has MAX_PATH - 1 = 259 characters.
  const int count =
      MultiByteToWideChar(CP_ACP, 0, path.Text(), path.Length() + 1, out, MAX_PATH);
  if (count == 0) {
    // Replaces the conversion's own error code, which would speak of a buffer and not of the path.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

// Any text as a zero-ended wide text.
core::String WideText(const core::String& text) {
  // The wide characters live in the bytes of a String, so its length counts bytes: "abc" gives
  // count 3 and (3 + 1) * 2 = 8 bytes. Use the result through AsWide, not as text.
  core::String wide;
  // The first call only measures. For an empty text it returns 0, the second call is skipped and
  // the result is just the closing zero.
  const int count = MultiByteToWideChar(CP_ACP, 0, text.Text(), text.Length(), nullptr, 0);
  wide.SetLength((count + 1) * 2);
  if (count > 0) {
    MultiByteToWideChar(CP_ACP, 0, text.Text(), text.Length(),
                        reinterpret_cast<wchar_t*>(wide.Data()), count);
  }
  reinterpret_cast<wchar_t*>(wide.Data())[count] = L'\0';
  return wide;
}
// The pointer is into the given String and dies with it. Passing AsWide(WideText(x)) straight to a
// call works because the temporary lives until the end of that full expression; storing the
// pointer would leave it dangling.
const wchar_t* AsWide(const core::String& wide) {
  return reinterpret_cast<const wchar_t*>(wide.Text());
}

// A failed COM call's result as the thread's last error: the Win32 code it carries, else the
// result itself (the system's message table knows most of them).
void SetLastErrorFromResult(HRESULT result) {
  // 0x80070005 has the Win32 facility and becomes 5, access denied; 0x80040154 has another
  // facility and is stored whole.
  SetLastError(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                          : static_cast<DWORD>(result));
}

core::String String(int n) { return payload::LanguageString(n); }

// Decides between the common and the per-user folder where this code asks for a system folder
// itself; CreateDesktopShortcut and CreateProgramsShortcut go by kLinkAllUsers in their flags
// instead.
bool AllUsers() { return payload::Settings().ShortcutMode == kShortcutModeAllUsers; }

bool LogsShortcuts() { return (payload::Settings().F1 & payload::kF1LogSourceNames) != 0; }

// Preparation answered by the running system and the installation.
class SystemShortcutContext : public ShortcutContext {
 public:
  void ExpandPathVariables(core::String* text) override { engine::ExpandPathVariables(text); }
  bool DirectoryExists(const core::String& path) override { return core::DirectoryExists(path); }
  core::String InstallationFolder() override { return engine::Options().installation_directory; }
  core::String UninstallDataFolder() override { return engine::UninstallDataFolder(); }
  core::String DefaultNameFormat() override {
    return String(payload::kStringDefaultShortcutName);
  }
};

// The state of one run of the step.
struct ShortcutRun {
  core::String desktop_folder;  // made at the first entry that goes into it
};

// Adds a path to the uninstall record unless the entry opts out. The empty path is accepted so
// that callers can pass an optional second link without testing it.
void Record(const payload::ShortcutEntry& entry, const core::String& path, int kind) {
  if (!entry.not_recorded && !path.IsEmpty()) engine::AddRecordLine(path, kind);
}

// The step-log line "<place>(<name>) >>> <link>" of a placed shortcut, when F1 asks for them.
void LogPlaced(const char* place, const core::String& name, const core::String& link) {
  if (LogsShortcuts()) engine::WritePieces(place, "(", name, ") >>> ", link, "\r\n");
}

// The desktop folder, made and recorded once: with a folder icon in the settings the icon is
// written to the uninstall-data folder and named in the folder's Desktop.ini.
void MakeDesktopFolder(const payload::ShortcutEntry& entry, ShortcutRun& run) {
  const payload::InstallSettings& settings = payload::Settings();
  const core::String desktop = engine::FolderPath(AllUsers() ? engine::SystemFolder::DesktopAll
                                                             : engine::SystemFolder::Desktop);
  // Set before the folder is created: a non-empty value is what tells PlaceOnDesktop that this
  // function has run, so a failed creation is reported once and not again for each entry.
  run.desktop_folder = core::JoinPath(desktop, settings.desktop_folder_name);
  const core::String& folder = run.desktop_folder;
  // A failure is reported but does not end the function; the links placed in the folder later
  // succeed or fail on their own account.
  if (!core::CreateDirectories(folder)) {
    // The message is fetched first, before another call can change the last error.
    const core::String reason = core::LastErrorMessage();
    engine::AddFailure("Failed to create directory %s: %s\r\n\r\n", folder.Text(),
                       reason.Text());
  }
  const core::String ini = core::JoinPath(folder, kDesktopIni);
  Record(entry, ini, engine::kRecordFile);
  Record(entry, folder, engine::kRecordFolder);
  // Without an icon the folder stays an ordinary one: no Desktop.ini is written here and no
  // attribute is changed.
  if (settings.desktop_folder_icon.IsEmpty()) return;

  const core::String icon = engine::UninstallDataPath(kDesktopIcon);
  // The icon file must exist before Desktop.ini names it. When it cannot be written, the return
  // leaves the folder with its plain look.
  if (core::SaveFile(icon, settings.desktop_folder_icon.Text(),
                     settings.desktop_folder_icon.Length()) != core::FILE_OK) {
    engine::AddFailure("Failed to create Desktop shortcut folder icon \"%s\"\r\n", icon.Text());
    return;
  }
  WritePrivateProfileStringA(kShellClassInfo, "IconFile", icon.Text(), ini.Text());
  // Index 0 is the first icon in the file.
  WritePrivateProfileStringA(kShellClassInfo, "IconIndex", "0", ini.Text());
  // The profile writer keeps the file in a cache of its own; flushing it makes the file whole
  // before its attributes change.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.Text());
  Record(entry, icon, engine::kRecordFile);
  // The shell reads Desktop.ini only in a folder that carries the system or the read-only
  // attribute, so without this the icon would not show.
  core::ChangeAttributes(folder, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM);
  core::ChangeAttributes(ini, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// A shortcut name may bring its own subfolder, as in "Tools\Editor"; the folder then has to be
// recorded beside the link.
bool NameHasFolder(const core::String& name) { return name.FindChar('\\') >= 0; }

// Places the link either in the product's desktop folder, when the settings name one, or directly
// on the desktop. Both branches fill path before they try to create the link, so the failure
// report can name it.
void PlaceOnDesktop(const payload::ShortcutEntry& entry, const PreparedShortcut& link,
                    ShortcutRun& run) {
  const payload::InstallSettings& settings = payload::Settings();
  core::String path;
  bool created = false;
  const char* place = nullptr;
  if (!settings.desktop_folder_name.IsEmpty()) {
    // The folder is made only when the first entry needs it; an installation without desktop
    // entries leaves none behind.
    if (run.desktop_folder.IsEmpty()) MakeDesktopFolder(entry, run);
    path = LinkFilePath(core::JoinPath(run.desktop_folder, link.name));
    created = CreateShellLink(path, link.target, link.arguments, link.working_folder, link.icon,
                              link.flags);
    place = "Desktop Folder Shortcut";
  } else {
    created = CreateDesktopShortcut(link.name, link.target, link.arguments, link.working_folder,
                                    link.icon, link.flags, &path);
    place = "Desktop Shortcut";
  }
  if (!created) {
    engine::AddFileFailure(path);
    return;
  }
  LogPlaced(place, link.name, path);
  Record(entry, path, engine::kRecordFile);
  // For the name "Tools\Editor" this records the Tools folder that holds the link.
  if (NameHasFolder(link.name)) Record(entry, core::DirectoryPart(path), engine::kRecordFolder);
}

// Places the link in the product's Start-menu group. CreateProgramsShortcut may write a second
// copy in the user's own Programs folder; its path comes back in second and needs record lines of
// its own, or the uninstaller would not learn of it.
void PlaceInStartMenu(const payload::ShortcutEntry& entry, const PreparedShortcut& link) {
  const core::String name = core::JoinPath(payload::Settings().ProductStartMenu, link.name);
  core::String path;
  core::String second;
  if (!CreateProgramsShortcut(name, link.target, link.arguments, link.working_folder, link.icon,
                              link.flags, &path, &second)) {
    engine::AddFileFailure(path);
    return;
  }
  LogPlaced("Start Menu Shortcut", link.name, path);
  Record(entry, path, engine::kRecordFile);
  Record(entry, second, engine::kRecordFile);
  if (NameHasFolder(link.name)) {
    Record(entry, core::DirectoryPart(path), engine::kRecordFolder);
    // The test is needed here because Record would see only the result of DirectoryPart, not that
    // second itself is empty.
    if (!second.IsEmpty()) Record(entry, core::DirectoryPart(second), engine::kRecordFolder);
  }
}

void PlaceInStartup(const payload::ShortcutEntry& entry, const PreparedShortcut& link) {
  const core::String startup = engine::FolderPath(AllUsers() ? engine::SystemFolder::StartupAll
                                                             : engine::SystemFolder::Startup);
  const core::String path = LinkFilePath(core::JoinPath(startup, link.name));
  if (!CreateShellLink(path, link.target, link.arguments, link.working_folder, link.icon,
                       link.flags)) {
    engine::AddFileFailure(path);
    return;
  }
  LogPlaced("Startup Shortcut", link.name, path);
  Record(entry, path, engine::kRecordFile);
}

void PlaceInExtraFolder(const payload::ShortcutEntry& entry, const PreparedShortcut& link) {
  // Expanded in a copy, so the entry in the settings keeps its variables.
  core::String folder = entry.extra_folder;
  engine::ExpandPathVariables(&folder);
  const core::String path = LinkFilePath(core::JoinPath(folder, link.name));
  if (!CreateShellLink(path, link.target, link.arguments, link.working_folder, link.icon,
                       link.flags)) {
    engine::AddFileFailure(path);
    return;
  }
  LogPlaced("Shortcut", link.name, path);
  Record(entry, path, engine::kRecordFile);
  // Recorded for a plain name too, since CreateShellLink may have just created the folder.
  Record(entry, core::DirectoryPart(path), engine::kRecordFolder);
}

// Prepares the entry once and uses the same result for each place, so an entry marked for both
// desktop and startup yields two links with the same target. The places are independent: a failure
// in one still lets the next be tried.
void PlaceEntry(const payload::ShortcutEntry& entry, ShortcutRun& run,
                ShortcutContext& context) {
  const PreparedShortcut link = PrepareShortcut(entry, payload::Settings().ShortcutMode, context);
  if (entry.desktop) PlaceOnDesktop(entry, link, run);
  if (entry.start_menu) PlaceInStartMenu(entry, link);
  if (entry.startup) PlaceInStartup(entry, link);
  if (!entry.extra_folder.IsEmpty()) PlaceInExtraFolder(entry, link);
}

// The uninstaller's own shortcuts, in the Start-menu group (F1 0x2) and in the uninstall-data
// folder (F2 0x40).
void PlaceUninstallerShortcuts(const core::String& uninstaller, const core::String& arguments,
                               bool list_was_empty) {
  const payload::InstallSettings& settings = payload::Settings();
  const core::String name = String(payload::kStringUninstallShortcutName);
  if ((settings.F1 & payload::kF1StartMenuUninstallShortcut) != 0) {
    core::String path;
    core::String second;
    // With the icon left empty, CreateShellLink takes the icon from the uninstaller itself.
    if (CreateProgramsShortcut(core::JoinPath(settings.ProductStartMenu, name), uninstaller,
                               arguments, core::String(), core::String(),
                               AllUsers() ? unsigned{kLinkAllUsers} : 0u, &path, &second)) {
      // Opens the block of shortcut lines in the step log. When the list had entries, the blank
      // line is left to InstallShortcuts.
      if (list_was_empty) engine::Write("\r\n");
      engine::WriteFormat("Uninstaller Shortcut >>> %s\r\n", path.Text());
      engine::AddRecordLine(path, engine::kRecordFile);
      if (!second.IsEmpty()) engine::AddRecordLine(second, engine::kRecordFile);
    } else {
      engine::AddFileFailure(path);
    }
  }
  if ((settings.F2 & payload::kF2UninstallFolderShortcut) != 0) {
    const core::String path = LinkFilePath(core::JoinPath(engine::UninstallDataFolder(), name));
    if (CreateShellLink(path, uninstaller, arguments, core::String(), core::String(), 0)) {
      engine::WriteFormat("Uninstaller Shortcut >>> %s\r\n", path.Text());
      engine::AddRecordLine(path, engine::kRecordFile);
    } else {
      engine::AddFileFailure(path);
    }
  }
}

// The storage-device descriptor of the drive's device; false when the device cannot be opened.
bool QueryDriveDescriptor(char letter, core::String* descriptor) {
  // Index 4 is the X of the pattern, so the letter E gives the device name \\.\E: without a
  // trailing backslash, which would name the root folder instead of the volume.
  char device[] = "\\\\.\\X:";
  device[4] = letter;
  // An access of 0 is enough to query properties and does not need administrator rights; the
  // sharing flags allow for others having the volume open.
  const core::FileHandle handle(CreateFileA(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle.IsValid()) return false;
  STORAGE_PROPERTY_QUERY query = {};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  for (DWORD size = kDescriptorStep; size <= kDescriptorLimit; size += kDescriptorStep) {
    descriptor->SetLength(static_cast<int>(size));
    DWORD returned = 0;
    if (DeviceIoControl(handle.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query),
                        descriptor->Data(), size, &returned, nullptr)) {
      // Cut to the bytes the system filled, so that the length tells how much of the descriptor is
      // there.
      descriptor->SetLength(static_cast<int>(returned < size ? returned : size));
      return true;
    }
    const DWORD error = GetLastError();
    // Only a buffer that is too small is worth another round; with any other error a larger one
    // would not help.
    if (error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_MORE_DATA) break;
  }
  // True with an empty descriptor means that the device opened but gave no answer, which callers
  // can tell apart from a device that did not open. The clearing drops the unused buffer.
  descriptor->Clear();
  return true;
}

// The root shortcut, inside the fault guard.
void PlaceRootShortcut(void* /*context*/) {
  const payload::InstallSettings& settings = payload::Settings();
  const core::String& folder = engine::Options().installation_directory;
  if (!IsUsbInstallationDrive(AskInstallationDrive(folder))) return;
  core::String target = settings.root_shortcut_target;
  engine::ExpandPathVariables(&target);
  // Copies are expanded, not the settings. The name takes text placeholders first and path
  // variables second; the target takes path variables only.
  core::String name = settings.root_shortcut_name;
  payload::ExpandTextPlaceholders(&name);
  engine::ExpandPathVariables(&name);
  const core::String path = RootShortcutPath(core::DriveOf(folder), name);
  if (!CreateShellLink(path, target, core::String(), core::String(), core::String(), 0)) {
    engine::AddFileFailure(path);
    return;
  }
  engine::WriteFormat("Root Shortcut(%s) >>> %s\r\n", name.Text(), path.Text());
  engine::AddRecordLine(path, engine::kRecordFile);
}

// The copies of one list of texts, named by TextCopyNames.
void CopyTexts(const core::Array<core::String>& texts, const char* base) {
  const core::Array<core::String> names = TextCopyNames(texts, base);
  const core::String& folder = engine::Options().installation_directory;
  int n = 0;
  for (const core::String& text : texts) {
    // Empty texts use up no name: for the texts "" and "A", the text "A" takes names[0].
    // TextCopyNames must therefore return one name per non-empty text, in the same order.
    if (text.IsEmpty()) continue;
    const core::String path = core::JoinPath(folder, names[n++]);
    // A text whose file cannot be saved gets no record line but still uses up its name, so the
    // names of the later ones do not shift.
    if (core::SaveFile(path, text.Text(), text.Length()) == core::FILE_OK) {
      engine::AddRecordLine(path, engine::kRecordFile);
    }
  }
}

// The texts that the wizard's pages of one kind show: the language string, then the settings'
// texts with their placeholders filled.
core::Array<core::String> WizardTexts(int first_string, const core::Array<core::String>& texts) {
  core::Array<core::String> shown;
  // Goes in as it is, without placeholder expansion, and may be empty, since CopyTexts skips empty
  // texts.
  shown.Append(String(first_string));
  for (const core::String& text : texts) {
    core::String filled = text;
    payload::ExpandTextPlaceholders(&filled);
    shown.Append(filled);
  }
  return shown;
}

}  // namespace

DriveAnswers AskInstallationDrive(const core::String& folder) {
  DriveAnswers answers;
  answers.letter = core::DriveOf(folder);
  if (answers.letter == 0) return answers;
  answers.kind = core::DriveKind(answers.letter);
  // Only a drive of the USB kind is opened and queried; for others device_opened and descriptor
  // keep their initial values.
  if ((answers.kind & kUsbDriveKindMask) == kUsbDriveKind) {
    answers.device_opened = QueryDriveDescriptor(answers.letter, &answers.descriptor);
  }
  return answers;
}

// Fills a shell-link object in memory and writes it out through its IPersistFile interface. COM
// must already be initialized on the calling thread. On false the cause is left as the thread's
// last error, so callers should report before making other system calls.
bool CreateShellLink(const core::String& link_path, const core::String& target,
                     const core::String& arguments, const core::String& working_folder,
                     const core::String& icon, unsigned flags) {
  core::ComPtr<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IShellLinkW, reinterpret_cast<void**>(link.Receive()));
  if (FAILED(result) || !link) {
    SetLastErrorFromResult(result);
    return false;
  }
  link->SetPath(AsWide(WideText(target)));
  // Without an icon of its own the link shows the first icon of its target.
  link->SetIconLocation(AsWide(WideText(icon.IsEmpty() ? target : icon)), 0);
  if (!arguments.IsEmpty()) link->SetArguments(AsWide(WideText(arguments)));
  const int show = LinkShowCommand(flags);
  // 0 stands for no wish, and the object keeps its default show command.
  if (show != 0) link->SetShowCmd(show);
  const core::String folder = LinkWorkingFolder(working_folder);
  if (!folder.IsEmpty()) link->SetWorkingDirectory(AsWide(WideText(folder)));

  core::ComPtr<IPersistFile> file;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Receive()));
  if (FAILED(result) || !file) {
    SetLastErrorFromResult(result);
    return false;
  }
  // Callers pass paths that went through LinkFilePath already, because they log and record them.
  // The two agree only as long as a second pass changes nothing.
  const core::String path = LinkFilePath(link_path);
  // The result is not looked at: if the folder is missing, the Save below fails and supplies the
  // error.
  core::CreateDirectories(core::DirectoryPart(path));
  wchar_t wide_path[MAX_PATH];
  if (!WidePath(path, wide_path)) return false;
  result = file->Save(wide_path, TRUE);
  if (FAILED(result)) {
    SetLastErrorFromResult(result);
    return false;
  }
  return true;
}

bool CreateDesktopShortcut(const core::String& name, const core::String& target,
                           const core::String& arguments, const core::String& working_folder,
                           const core::String& icon, unsigned flags, core::String* link) {
  const core::String desktop = engine::FolderPath(
      (flags & kLinkAllUsers) != 0 ? engine::SystemFolder::DesktopAll
                                   : engine::SystemFolder::Desktop);
  *link = LinkFilePath(core::JoinPath(desktop, name));
  return CreateShellLink(*link, target, arguments, working_folder, icon, flags);
}

// Returns whether the main link was created; link receives its path in either case. The second
// path is filled only when an extra copy was really written.
bool CreateProgramsShortcut(const core::String& name, const core::String& target,
                            const core::String& arguments, const core::String& working_folder,
                            const core::String& icon, unsigned flags, core::String* link,
                            core::String* second) {
  const bool all_users = (flags & kLinkAllUsers) != 0;
  const core::String programs = engine::FolderPath(all_users ? engine::SystemFolder::ProgramsAll
                                                             : engine::SystemFolder::Programs);
  *link = LinkFilePath(core::JoinPath(programs, name));
  second->Clear();
  const bool created = CreateShellLink(*link, target, arguments, working_folder, icon, flags);
  // On these systems an all-users link is also written to the current user's Programs folder.
  if (all_users && core::IsWindows95Or98()) {
    const core::String user_link = LinkFilePath(
        core::JoinPath(engine::FolderPath(engine::SystemFolder::Programs), name));
    // Both lookups can give the same folder; the link is then already in place and no second path
    // is reported.
    if (!user_link.EqualsNoCase(*link)) {
      // The extra copy is optional, and its errors must not replace the last error of the main
      // link, which the caller reports.
      core::KeepLastError keep;
      if (CreateShellLink(user_link, target, arguments, working_folder, icon, flags)) {
        *second = user_link;
      }
    }
  }
  return created;
}

// Appends to the settings' own list, not to a copy, so a second call would place the added
// shortcuts twice. The appending has to come before the count and the loop, which treat those
// entries like the configured ones.
void InstallShortcuts() {
  payload::InstallSettings& settings = payload::Settings();
  core::Vector<payload::ShortcutEntry>& list = settings.shortcuts;
  const bool keeps_uninstall_information =
      (settings.F1 & payload::kF1KeepUninstallInformation) != 0;
  core::String uninstaller;
  core::String uninstaller_arguments;
  if (keeps_uninstall_information) {
    uninstaller = UninstallerPath();
    uninstaller_arguments = UninstallerArguments(settings.uninstall_name);
    if ((settings.F2 & payload::kF2DesktopUninstallShortcut) != 0) {
      // Going in as an ordinary entry, the uninstall shortcut follows the same rules as the
      // others, including the desktop folder when the settings name one.
      payload::ShortcutEntry entry;
      entry.desktop = true;
      entry.target = uninstaller;
      entry.arguments = uninstaller_arguments;
      entry.name = String(payload::kStringUninstallShortcutName);
      list.Append(entry);
    }
  }
  if ((settings.F2 & payload::kF2StartMenuLogShortcut) != 0) {
    payload::ShortcutEntry entry;
    entry.start_menu = true;
    entry.target = engine::InstallLogPath();
    entry.name = String(payload::kStringLogShortcutName);
    list.Append(entry);
  }

  const bool list_was_empty = list.Count() == 0;
  if (!list_was_empty) {
    if (LogsShortcuts()) engine::Write("\r\n");
    SystemShortcutContext context;
    ShortcutRun run;
    // One run object serves the whole loop; a fresh one per entry would make and record the
    // desktop folder again each time.
    for (int i = 0; i < list.Count(); ++i) PlaceEntry(list[i], run, context);
  }
  if (keeps_uninstall_information) {
    PlaceUninstallerShortcuts(uninstaller, uninstaller_arguments, list_was_empty);
  }
  // A fault in the root shortcut ends only that shortcut: the guard returns false, and the crash
  // goes to the step log and the failure summary.
  if (!settings.root_shortcut_target.IsEmpty() &&
      !core::CallWithFaultGuard(&PlaceRootShortcut, nullptr)) {
    engine::Write("CRASHED!\r\n");
    engine::AddFailure("Crash while installing root shortcut.\r\n");
  }
}

// Tells the shell about the same desktop folder that MakeDesktopFolder works under.
// InstallShortcuts does not call it, so it has to be called after the links are placed.
void RefreshDesktopFolder() {
  engine::NotifyShellFolderChanged(engine::FolderPath(
      AllUsers() ? engine::SystemFolder::DesktopAll : engine::SystemFolder::Desktop));
}

void CopyTextsToInstallFolder() {
  const payload::InstallSettings& settings = payload::Settings();
  if ((settings.F2 & payload::kF2CopyReadmes) != 0) {
    CopyTexts(WizardTexts(payload::kStringFirstReadmeText, settings.readme_texts), "readme");
  }
  if ((settings.F2 & payload::kF2CopyLicences) != 0) {
    CopyTexts(WizardTexts(payload::kStringFirstLicenceText, settings.licence_texts), "eula");
  }
}

}  // namespace install
