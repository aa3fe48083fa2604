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
// Starts a program with its own folder as working folder; true when it started.
bool RunProcess(const core::String& command_line);
// Opens a document with the shell's default action; true when the shell accepted it.
bool ShellOpen(const core::String& path);

// --- notifications and the restore point ---
void StartNotification(const core::String& url);
bool CreateRestorePoint();
bool CommitRestorePoint();

}  // namespace install
#endif
