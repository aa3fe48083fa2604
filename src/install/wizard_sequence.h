// The order of the wizard pages during an installation and the decisions between them: the
// first part (greeting, password, licences, readmes) and the second part (existing installation,
// directory from the registry, the directory loop, the Start-menu page, the progress page).
#pragma once

#ifdef _WIN32
namespace install {

// Unless in automatic mode, tells the user that the installation was cancelled (language string
// 98, caption 65, exclamation icon); then ends the process with ExitInstaller(1).
[[noreturn]] void CancelInstallation();

// Greeting, password (also in automatic mode), licence and readme pages. A page left with
// Cancel ends the process with ExitInstaller(1) without a further box.
void RunWizardFirstPart();

// The existing-installation question or the must-uninstall hand-over (an installed copy's folder
// becomes the installation directory), then, without an installed copy, the directory from the
// registry and the directory loop (in automatic mode only the creation of the folder); a
// directory given on the command line (directory_given) replaces both and is only created. Then
// the Start-menu page and the progress page; in automatic mode the summary page's preset choices
// go into engine::Installation(). Leaves the installation directory in
// engine::Options().installation_directory; a Cancel or a refused check ends the process.
void RunWizardSecondPart(bool directory_given);

}  // namespace install
#endif
