// The self-deleting batch.
#include "uninstall/deferred_ops.h"

#include "core/file.h"
#include "core/handles_win32.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/win32.h"

#include <shellapi.h>

#include "engine/batch_text.h"
#include "engine/command_line.h"
#include "engine/held_file.h"
#include "engine/install_log.h"
#include "engine/pending_operations.h"
#include "payload/settings.h"
#include "uninstall/self_delete_batch.h"

namespace uninstall {
namespace {


core::String OwnExecutablePath() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return core::String();
  return core::String(buffer, static_cast<int>(n));
}

}  // namespace

bool StartBatchHidden(const core::String& batch_path) {
  // The doubled quotes survive the interpreter's removal of the outermost pair after "/c", so
  // the path stays quoted whatever characters it holds.
  core::String command_line;
  command_line.Append("\"");
  command_line.Append(core::CommandInterpreter());
  // No delayed expansion whatever the user's settings say (a '!' in the path stays a '!'), and no
  // AutoRun command from the user's registry, which would run elevated here.
  command_line.Append("\" /D /V:OFF /c \"\"");
  command_line.Append(batch_path);
  command_line.Append("\"\"");
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  // The batch removes folders that may be this process's current directory: it runs from the
  // folder that holds it.
  const core::String folder = core::DirectoryPart(batch_path);
  const char* working_folder = folder.IsEmpty() ? nullptr : folder.Text();
  if (!CreateProcessA(nullptr, command_line.Data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, working_folder, &startup, &process)) {
    // Without a process of its own the shell opens the batch, hidden as well.
    const INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", batch_path.Text(), nullptr, working_folder, SW_HIDE));
    return result > 31;
  }
  // The batch is not waited for: both handles are closed at once, the thread's first.
  const core::KernelHandle process_handle(process.hProcess);
  const core::KernelHandle thread_handle(process.hThread);
  return true;
}

bool StartSelfDeleteBatch() {
  const core::String executable = OwnExecutablePath();
  if (executable.IsEmpty()) return false;
  const core::String batch_path = core::JoinPath(core::TempDirectory(), kSelfDeleteBatchName);
  engine::BatchCodePage& code_page = engine::SystemBatchCodePage();
  const core::String text = engine::EncodeBatch(
      SelfDeleteBatchText(executable, engine::Options().installation_directory,
                          payload::Settings().UninstallSubdir, batch_path, &code_page),
      code_page);
  // The batch is held against change until this process ends; it waits for that end before it
  // goes on.
  engine::HeldFile held;
  if (text.IsEmpty() || !held.Write(batch_path, text)) return false;
  const bool started = StartBatchHidden(batch_path);
  held.KeepUntilExit();
  return started;
}

}  // namespace uninstall
