// The steps of the installation and the uninstallation whose own subsystems come later: the
// installer window and the wizard pages, shortcuts, registry entries, associations and the
// firewall, batches and launching, the notifications and the restore point. Each is a named call
// with the result that lets the sequence go on as if the step had nothing to do; the subsystem
// that fills one in replaces its body in later_steps_win32.cpp, or moves it to its own file.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace install {

// --- installer window and wizard pages ---
// Creates the full-screen installer window while the settings are read (unless F1 0x20000000).
void CreateInstallerWindow();
// Gives the window its title fallback (language string 0) and shows it.
void ShowInstallerWindow();
// Whether the window holds a background picture, and writes it as a BMP file (false when none).
bool HasBackgroundPicture();
bool SaveBackgroundPictureTo(const core::String& path);
// Loads "Installer Background.BMP" for the uninstaller's window.
void LoadBackgroundPicture(const core::String& path);
// The pages: each returns true when the user went on (result 1001) and false on Cancel.
bool RunLanguagePage(bool first_form);
bool RunGreetingPage();
bool RunPasswordPage();  // also in automatic mode
bool RunLicencePages();
bool RunReadmePages();
bool RunDirectoryPage();  // the user typed a directory into Options().installation_directory
bool RunStartMenuPage();
bool RunMustUninstallPage();
// The modeless progress page (F2 0x80000); uninstalling selects its uninstall texts.
void OpenProgressPage(bool uninstalling);
void CloseProgressPage();
// Closes the top-level windows that match the AutoClose entries for a moment mask (0x1 before
// installing, 0x2 and 0x4 the uninstaller's two phases) and the entries' actions.
void CloseRunningApplications(uint8_t moment, bool ask_entries);

// --- shortcuts, registry, associations, firewall ---
void CreateShortcuts();
void RefreshDesktop();
void WriteRegistryEntries();
void WriteFileAssociations();
void AddFirewallExceptions();
// The uninstaller's firewall step: removes a program's exception, or a port's (bit 1 TCP, bit 2
// UDP).
void RemoveFirewallProgram(const core::String& program);
void RemoveFirewallPort(uint32_t port, uint32_t protocols);
// Background picture, readme and licence files, after the shortcuts.
void InstallWizardFiles();

// --- batches and launching ---
// Runs a batch text (nothing for a blank text) with the working folder; flag is the settings bit
// that the batch runner reads. Returns whether it ran.
bool RunBatch(const core::String& text, const core::String& working_folder, bool flag);
// The same with the name under which the captured output goes to the step log ("Pre-Installation
// Batch" and the like); an empty name copies no output.
bool RunBatch(const core::String& text, const core::String& working_folder, bool flag,
              const char* log_name);

// The options of RunProcess.
enum : uint32_t {
  RUNPROC_WAIT = 0x1,  // wait for the process to end
  RUNPROC_NEW_CONSOLE = 0x2,
  RUNPROC_IDLE_PRIORITY = 0x4,
  RUNPROC_HIGH_PRIORITY = 0x8,
  RUNPROC_HIDDEN = 0x10,  // of 0x20, 0x40 and 0x10 the first that is set decides
  RUNPROC_MAXIMIZED = 0x20,
  RUNPROC_MINIMIZED = 0x40,
  RUNPROC_REPORT_FAILURE = 0x80,  // "Unable to create process:\r\n" and the line, caption "Error"
  RUNPROC_KEEP_RESPONSIVE = 0x100,  // while waiting, dispatch messages every 75 ms
  RUNPROC_INHERIT_HANDLES = 0x200,
};
// RunProcess results besides the process's own exit code.
constexpr uint32_t kRunProcessNotStarted = 0x80000000u;
constexpr uint32_t kRunProcessNoExitCode = 0x80000001u;  // not waited for, or unavailable
// Starts a command line (no separate program name) in working_folder (none when empty). Returns
// kRunProcessNotStarted when it cannot start (an empty line, or a fault inside the call, which
// leaves last error 1124), kRunProcessNoExitCode when not waited for, else its exit code.
uint32_t RunProcess(const core::String& command_line, uint32_t options,
                    const core::String& working_folder);
// Starts a program, not waited for, with its own folder as working folder: the folder of the
// quoted program at the start of the line, or of the shortest blank-ended start of the line that
// names an existing file as it stands or with ".exe" (as the system itself resolves an unquoted
// line). True when it started.
bool RunProcess(const core::String& command_line);
// The folder RunProcess(command_line) starts a program in; empty when no program file is found.
core::String ProgramFolderOf(const core::String& command_line);
// Asks the shell to execute a file with a verb (the default verb when empty), parameters and
// folder (none when empty); after "access denied" with no verb or "open", tries once more with
// "runas". True when the shell answered above 32.
bool ShellOpen(const core::String& file, const core::String& parameters,
               const core::String& folder, const char* verb, int show_command);
// ShellOpen with the default verb, no parameters and no folder, shown normally.
bool ShellOpen(const core::String& path);
// Starts a batch file hidden in a new console without waiting ("comspec" /c and its short path);
// when that cannot start, the shell opens it hidden. True when either started.
bool RunBatchDetached(const core::String& batch_path);
// The hand-over to an installed copy's uninstaller: writes "utrri.bat" into the temporary folder
// (the uninstall command, this installer's own command line, the batch's own deletion), starts it
// detached when written, and ends the process with ExitInstaller(1) in either case.
[[noreturn]] void HandOverToUninstaller(const core::String& uninstall_command);

// --- notifications and the restore point ---
void StartNotification(const core::String& url);
bool CreateRestorePoint();
bool CommitRestorePoint();

}  // namespace install
#endif
