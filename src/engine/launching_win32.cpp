// Starting programs, batch texts and documents.
#include "engine/launching.h"

#include "core/path.h"
#include "core/win32.h"

#include <shellapi.h>

#include "core/fault_guard.h"
#include "core/file.h"
#include "core/handles_win32.h"
#include "engine/batch_text.h"
#include "engine/exit.h"
#include "engine/held_file.h"
#include "engine/message_box.h"
#include "engine/progress.h"

namespace engine {
namespace {

constexpr DWORD kWaitSliceMs = 75;
constexpr DWORD kFaultLastError = 1124;
constexpr INT_PTR kShellAccessDenied = 5;
constexpr char kHandOverBatchName[] = "utrri.bat";

// The call of CreateProcessA that runs inside the fault guard.
struct ProcessStart {
  char* command_line;
  const char* folder;
  DWORD flags;
  BOOL inherit;
  STARTUPINFOA* startup;
  PROCESS_INFORMATION* info;
  BOOL started;
};

void CreateProcessGuarded(void* context) {
  ProcessStart* start = static_cast<ProcessStart*>(context);
  start->started = CreateProcessA(nullptr, start->command_line, nullptr, nullptr, start->inherit,
                                  start->flags, nullptr, start->folder, start->startup,
                                  start->info);
}

// Whether the path names an existing file (not a folder).
bool IsFile(const core::String& path) {
  const DWORD attributes = GetFileAttributesA(path.Text());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

uint32_t RunProcess(const core::String& command_line, uint32_t options,
                    const core::String& working_folder) {
  SetLastError(0);
  if (command_line.IsEmpty()) return kRunProcessNotStarted;
  core::String line = command_line;  // CreateProcessA may write into the command line
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  if ((options & (RUNPROC_MAXIMIZED | RUNPROC_MINIMIZED | RUNPROC_HIDDEN)) != 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = (options & RUNPROC_MAXIMIZED) != 0   ? SW_SHOWMAXIMIZED
                          : (options & RUNPROC_MINIMIZED) != 0 ? SW_SHOWMINIMIZED
                                                               : SW_HIDE;
  }
  DWORD flags = 0;
  if ((options & RUNPROC_NEW_CONSOLE) != 0) flags |= CREATE_NEW_CONSOLE;
  if ((options & RUNPROC_HIGH_PRIORITY) != 0) flags |= HIGH_PRIORITY_CLASS;
  if ((options & RUNPROC_IDLE_PRIORITY) != 0) flags |= IDLE_PRIORITY_CLASS;
  PROCESS_INFORMATION info = {};
  ProcessStart start = {line.Data(),
                        working_folder.IsEmpty() ? nullptr : working_folder.Text(),
                        flags,
                        (options & RUNPROC_INHERIT_HANDLES) != 0 ? TRUE : FALSE,
                        &startup,
                        &info,
                        FALSE};
  if (!core::CallWithFaultGuard(&CreateProcessGuarded, &start)) {
    SetLastError(kFaultLastError);
    return kRunProcessNotStarted;
  }
  if (!start.started) {
    if ((options & RUNPROC_REPORT_FAILURE) != 0) {
      const DWORD error = GetLastError();
      core::String text = "Unable to create process:\r\n";
      text.Append(command_line);
      ShowMessage(text.Text(), "Error", MB_OK | MB_ICONERROR);
      SetLastError(error);
    }
    return kRunProcessNotStarted;
  }
  // Declared in this order, the thread's handle is closed before the process's.
  const core::KernelHandle process(info.hProcess);
  const core::KernelHandle thread(info.hThread);
  uint32_t result = kRunProcessNoExitCode;
  if ((options & RUNPROC_WAIT) != 0) {
    if ((options & RUNPROC_KEEP_RESPONSIVE) != 0) {
      while (WaitForSingleObject(process.Get(), kWaitSliceMs) == WAIT_TIMEOUT) PumpMessages();
    } else {
      WaitForSingleObject(process.Get(), INFINITE);
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process.Get(), &code)) result = code;
  }
  return result;
}

core::String ProgramFolderOf(const core::String& command_line) {
  const char* text = command_line.Text();
  int start = 0;
  while (text[start] == ' ' || text[start] == '\t') ++start;
  if (text[start] == '"') {
    int end = start + 1;
    while (text[end] != 0 && text[end] != '"') ++end;
    return core::DirectoryPart(core::String(text + start + 1, end - start - 1));
  }
  // Unquoted, the program is the shortest start of the line, ended by a blank or the line's end,
  // that names a file as it stands or with ".exe".
  for (int end = start;; ++end) {
    if (text[end] == ' ' || text[end] == '\t' || text[end] == 0) {
      const core::String program(text + start, end - start);
      if (!program.IsEmpty() &&
          (IsFile(program) || IsFile(program + ".exe"))) {
        return core::DirectoryPart(program);
      }
      if (text[end] == 0) break;
    }
  }
  return core::String();
}

bool RunProcess(const core::String& command_line) {
  return RunProcess(command_line, 0, ProgramFolderOf(command_line)) != kRunProcessNotStarted;
}

bool ShellOpen(const core::String& file, const core::String& parameters,
               const core::String& folder, const char* verb, int show_command) {
  SetLastError(0);
  if (file.IsEmpty()) return false;
  const bool default_verb = verb == nullptr || verb[0] == 0;
  const char* parameters_text = parameters.IsEmpty() ? nullptr : parameters.Text();
  const char* folder_text = folder.IsEmpty() ? nullptr : folder.Text();
  INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(
      nullptr, default_verb ? nullptr : verb, file.Text(), parameters_text, folder_text,
      show_command));
  // A document that needs elevation is refused with "access denied"; it is asked for once.
  if (result == kShellAccessDenied && (default_verb || lstrcmpiA(verb, "open") == 0)) {
    result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "runas", file.Text(), parameters_text, folder_text, show_command));
  }
  return result > 32;
}

bool ShellOpen(const core::String& path) {
  return ShellOpen(path, core::String(), core::String(), nullptr, SW_SHOWNORMAL);
}

bool RunBatchDetached(const core::String& batch_path) {
  // The doubled quotes survive the interpreter's removal of the outermost pair after "/c", so
  // the path stays quoted whatever it holds; no delayed expansion, so a '!' in it stays; no
  // AutoRun command from the user's registry.
  core::String command = "\"";
  command.Append(core::CommandInterpreter());
  command.Append("\" /D /V:OFF /c \"\"");
  command.Append(core::ShortPath(batch_path));
  command.Append("\"\"");
  if (RunProcess(command, RUNPROC_NEW_CONSOLE | RUNPROC_HIDDEN, core::String()) !=
      kRunProcessNotStarted) {
    return true;
  }
  const INT_PTR result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", batch_path.Text(), nullptr, nullptr, SW_HIDE));
  return result > 31;
}

void HandOverToUninstaller(const core::String& uninstall_command) {
  const core::String batch = core::JoinPath(core::TempDirectory(), kHandOverBatchName);
  BatchCodePage& code_page = SystemBatchCodePage();
  const core::String text = EncodeBatch(
      HandOverBatchText(uninstall_command, GetCommandLineA(), BatchPathName(batch, code_page)),
      code_page);
  // Held until this process ends, which it does at once: the batch waits for the uninstaller
  // before it starts this installer again.
  HeldFile held;
  if (held.Write(batch, text)) {
    RunBatchDetached(batch);
    held.KeepUntilExit();
  }
  ExitInstaller(1);
}

}  // namespace engine
