// The batch runner: a script with the preamble of environment variables, written as
// "SETUPBAT.BAT" into the batch's folder, run by the command interpreter and, when asked, its
// output copied into the step log.
#include "engine/launching.h"

#include "core/file.h"
#include "core/path.h"
#include "core/system_message.h"
#include "core/win32.h"
#include "engine/batch_preamble.h"
#include "engine/batch_text.h"
#include "engine/command_line.h"
#include "engine/held_file.h"
#include "engine/install_log.h"
#include "engine/message_box.h"

namespace engine {
namespace {

constexpr char kBatchName[] = "SETUPBAT.BAT";
constexpr char kOutputName[] = "vl_batch.log";
constexpr int kEnvironmentSize = 10000;

// "Unable to <verb> batch file "<path>"." and the system's message, in an error box.
void ShowBatchError(const char* verb, const core::String& path, DWORD error) {
  const core::String text = core::String::Formatted(
      "Unable to %s batch file \"%s\".\r\n\r\n%s", verb, path.Text(),
      core::SystemMessage(error).Text());
  ShowMessage(text.Text(), "Error", MB_OK | MB_ICONERROR);
}

// How the command names a file of the batch's folder. The interpreter runs in that folder, so a
// relative name keeps the folder's bytes ('%', '&', letters beyond ASCII) out of the command
// line; a network folder cannot be the interpreter's folder, so there it is the quoted short path.
core::String CommandName(const core::String& folder, const char* name) {
  if (folder.StartsWith("\\\\")) {
    core::String quoted = "\"";
    quoted.Append(core::ShortPath(core::JoinPath(folder, name)));
    quoted.AppendChar('"');
    return quoted;
  }
  core::String relative = ".\\";
  relative.Append(name);
  return relative;
}

}  // namespace

bool RunBatch(const core::String& text, const core::String& working_folder, bool flag) {
  return RunBatch(text, working_folder, flag, "");
}

bool RunBatch(const core::String& text, const core::String& working_folder, bool flag,
              const char* log_name) {
  if (IsBlankScript(text)) return true;
  const bool capture = flag;
  const bool copy_output = capture && log_name != nullptr && log_name[0] != 0;
  const bool automatic = Options().automatic_mode;
  BatchCodePage& code_page = SystemBatchCodePage();

  core::String batch = BatchPreamble(working_folder, SystemPathVariables(), code_page);
  batch.Append(automatic || capture ? RemovePauseLines(text) : text);
  batch = WithCrLfLines(batch);

  const core::String batch_path = core::JoinPath(working_folder, kBatchName);
  HeldFile held;
  if (!held.Write(batch_path, EncodeBatch(batch, code_page))) {
    const DWORD error = GetLastError();
    if (!automatic) ShowBatchError("create", batch_path, error);
    return false;
  }

  core::String command = CommandName(working_folder, kBatchName);
  const core::String output_path = core::JoinPath(working_folder, kOutputName);
  if (copy_output) {
    core::SaveFile(output_path, "", 0);
    command.Append(" > ");
    command.Append(CommandName(working_folder, kOutputName));
  }
  core::String line = "\"";
  line.Append(core::CommandInterpreter());
  // No delayed expansion whatever the user's settings say (a '!' in a value stays a '!'), and no
  // AutoRun command: the user's own registry names that, and it would run elevated here.
  line.AppendFormat("\" /e:%d /D /V:OFF /c ", kEnvironmentSize);
  if (command.StartsWith('"')) {
    // The interpreter takes the outermost pair of quotes off a line after "/c" that holds more
    // than two: this pair goes, the paths' own stay.
    command.Insert(0, "\"");
    command.AppendChar('"');
  }
  line.Append(command);
  uint32_t options = RUNPROC_WAIT | RUNPROC_KEEP_RESPONSIVE;
  if (capture) options |= RUNPROC_HIDDEN;
  const bool started = RunProcess(line, options, working_folder) != kRunProcessNotStarted;
  const DWORD error = GetLastError();

  if (copy_output) {
    if (started) {
      core::String output;
      core::LoadFile(output_path, &output);
      output = code_page.FromOem(output);
      output.TrimRight();
      if (!output.IsEmpty()) {
        output.NormalizeLineBreaks();
        WritePieces("\r\nRunning ", log_name, "...\r\n", output, "\r\n");
      }
    }
    core::DeleteFile(output_path, 0);
  }
  if (!started && !automatic) {
    ShowBatchError("launch", batch_path, error);
  }
  held.Release();
  core::DeleteFile(batch_path, 0);
  return started;
}

}  // namespace engine
