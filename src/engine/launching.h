// Starting programs, batch texts and documents, and the hand-over to an installed copy's
// uninstaller.
#pragma once


#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace engine {

// Runs a batch text as "SETUPBAT.BAT" in working_folder (batch_runner_win32.cpp): the preamble
// of SET lines (engine/batch_preamble.h), the text without its PAUSE lines when flag (the
// batch's capture bit of the settings) is set or in automatic mode, the whole in the OEM code
// page, held against change while the command interpreter runs it (hidden when flag is set) and
// waited for; the batch file is deleted afterwards. A blank text runs nothing and gives true.
// False when the batch could not be written or started (with an error box unless in automatic
// mode). The batch's own exit code is not looked at.
bool RunBatch(const core::String& text, const core::String& working_folder, bool flag);
// The same with the name under which the output goes to the step log ("Pre-Installation Batch"
// and the like) when flag is set: "\r\nRunning <name>...\r\n", the output and "\r\n", nothing
// for an empty output; an empty name copies no output.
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
// Starts a batch file hidden in a new console without waiting ("comspec" /D /V:OFF /c and its
// quoted short path); when that cannot start, the shell opens it hidden. True when either
// started.
bool RunBatchDetached(const core::String& batch_path);
// The hand-over to an installed copy's uninstaller: writes "utrri.bat" into the temporary folder
// (engine/batch_text.h HandOverBatchText, in the OEM code page), holds it against change until
// this process ends, starts it detached when written, and ends the process with
// ExitInstaller(1) in either case.
[[noreturn]] void HandOverToUninstaller(const core::String& uninstall_command);

}  // namespace engine
#endif
