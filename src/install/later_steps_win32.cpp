// The steps whose subsystems come later, each in the form that lets the sequence go on as if the
// step had nothing to do; and the two launching calls, which are whole already.
#include "install/later_steps.h"

#include "core/path.h"
#include "core/win32.h"

#include <shellapi.h>

#include "install/uninstall_registration.h"

namespace install {
namespace {

// The program part of a command line: the quoted stretch at its start, or the text up to the
// first blank.
core::String ProgramOf(const core::String& command_line) {
  const char* text = command_line.Text();
  int start = 0;
  while (text[start] == ' ' || text[start] == '\t') ++start;
  if (text[start] == '"') {
    int end = start + 1;
    while (text[end] != 0 && text[end] != '"') ++end;
    return core::String(text + start + 1, end - start - 1);
  }
  int end = start;
  while (text[end] != 0 && text[end] != ' ' && text[end] != '\t') ++end;
  return core::String(text + start, end - start);
}

}  // namespace

void CreateInstallerWindow() {}
void ShowInstallerWindow() {}
bool HasBackgroundPicture() { return false; }
bool SaveBackgroundPictureTo(const core::String& path) { return false; }
void LoadBackgroundPicture(const core::String& path) {}

bool RunLanguagePage(bool first_form) { return true; }
bool RunGreetingPage() { return true; }
bool RunPasswordPage() { return true; }
bool RunLicencePages() { return true; }
bool RunReadmePages() { return true; }
bool RunDirectoryPage() { return true; }
bool RunStartMenuPage() { return true; }
bool RunMustUninstallPage() { return true; }
void OpenProgressPage(bool uninstalling) {}
void CloseProgressPage() {}
void CloseRunningApplications(uint8_t moment, bool ask_entries) {}

void CreateShortcuts() {}
void RefreshDesktop() {}
void WriteRegistryEntries() {}
void WriteFileAssociations() {}
void AddFirewallExceptions() {}
void RemoveFirewallProgram(const core::String& program) {}
void RemoveFirewallPort(uint32_t port, uint32_t protocols) {}
// The background picture is written by the uninstall registration; the readme and licence files
// join it once the wizard pages exist.
void InstallWizardFiles() { SaveBackgroundPicture(); }

bool RunBatch(const core::String& text, const core::String& working_folder, bool flag) {
  return false;
}

bool RunProcess(const core::String& command_line) {
  SetLastError(0);
  if (command_line.IsBlank()) return false;
  const core::String folder = core::DirectoryPart(ProgramOf(command_line));
  core::String line = command_line;  // CreateProcessA may write into the command line
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, line.Data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.IsEmpty() ? nullptr : folder.Text(), &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool ShellOpen(const core::String& path) {
  SetLastError(0);
  if (path.IsBlank()) return false;
  INT_PTR result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", path.Text(), nullptr, nullptr, SW_SHOWNORMAL));
  // A document that needs elevation is refused with "access denied"; it is asked for once.
  if (result == SE_ERR_ACCESSDENIED) {
    result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "runas", path.Text(), nullptr, nullptr, SW_SHOWNORMAL));
  }
  return result > 32;
}

void StartNotification(const core::String& url) {}
// Until restore points exist, none is made: the step log says so.
bool CreateRestorePoint() { return false; }
bool CommitRestorePoint() { return false; }

}  // namespace install
