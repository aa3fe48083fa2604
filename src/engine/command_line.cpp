// The atom splitter, the atom loop and the usage text of the installer's command line.
#include "engine/command_line.h"

#include "core/fatal.h"
#include "engine/state.h"

namespace engine {

const char kUsageFormat[] =
    "%s\r\n"
    "\r\n"
    "Usage:\r\n"
    "%s [/a] [/b1:\"commands\"] [/b2:\"commands\"] [/b3:\"commands\"]"
    " [/d:\"dir\"] [/n:\"name\"] [/u:\"name\"] [/r:\"program\"]\r\n"
    "\r\n"
    "/a                  \tAutomatic mode.\r\n"
    "/d:\"dir\"        \tOverride installation directory.\r\n"
    "/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
    "/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
    "/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
    "/n:\"name\"\tOverride product name.\r\n"
    "/u:\"name\"\tUninstall product by name.\r\n"
    "/r:\"program\"\tRun the specified program after a successful installation.";
const char kUnexpectedParameter[] = "Unexpected command line parameter:\n";
const char kIllegalAtom[] = "Illegal command line atom:\n";
const char kProductNameRequired[] = "Product name required";

namespace {

bool IsAtomBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of /r: and /b1: to /b3: after its prefix (which ends with the opening quote): a final
// double quote is dropped, and every backquote stands for a double quote.
void TreatQuotedValue(core::String* value) {
  if (value->EndsWith('"')) value->DeleteLast(1);
  for (int i = 0; i < value->Length(); ++i) {
    if (value->At(i) == '`') value->SetAt(i, '"');
  }
}

// A batch addition: as the program value, then "~~" marks a line break.
void TreatBatchValue(core::String* value) {
  TreatQuotedValue(value);
  value->Replace("~~", "\r\n");
}

}  // namespace

CommandLineOptions& Options() { return CurrentState().options; }

core::String NextAtom(core::String* source) {
  core::String atom;
  source->TrimLeft(core::kTrimSet);
  const char* data = source->Text();
  const int length = source->Length();
  int pos = 0;
  while (pos < length) {
    if (data[pos] == '"') {
      // A quoted stretch: up to the next quote that is not doubled, or to the end of the source.
      atom.AppendChar('"');
      ++pos;
      while (pos < length) {
        if (data[pos] == '"') {
          if (pos + 1 < length && data[pos + 1] == '"') {
            atom.AppendChar('"');
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        int run = pos;
        while (run < length && data[run] != '"') ++run;
        atom.Append(data + pos, run - pos);
        pos = run;
      }
      atom.AppendChar('"');
      continue;
    }
    const char c = data[pos++];
    if (IsAtomBreak(c)) break;
    atom.AppendChar(c);
  }
  source->DeleteFirst(pos);
  return atom;
}

bool ParseCommandLine(const core::String& tail, CommandLineOptions* options,
                      core::String* message) {
  core::String source = tail;
  int counter = 0;
  while (!source.IsEmpty()) {
    if (++counter > kMaxAtoms) break;
    core::String atom = NextAtom(&source);
    if (atom.IsEmpty()) break;
    if (atom.At(0) != '/' && atom.At(0) != '-') {
      *message = kUnexpectedParameter + atom;
      return false;
    }
    atom.DeleteFirst(1);
    // The tests are taken in this order, ASCII case-insensitively; the first that matches wins.
    if (atom.EqualsNoCase("A")) {
      options->automatic_mode = true;
    } else if (atom.RemovePrefix("D:", true)) {
      atom.Unquote('"');
      options->installation_directory = atom;
    } else if (atom.RemovePrefix("N:", true)) {
      atom.Unquote('"');
      options->product_name = atom;
    } else if (atom.RemovePrefix("U", true)) {
      // A bare prefix: /uninstall asks for an uninstallation too, without a product name.
      options->uninstall_requested = true;
      if (atom.StartsWith(':')) {
        atom.DeleteFirst(1);
        atom.Unquote('"');
        options->product_to_uninstall = atom;
      }
    } else if (atom.RemovePrefix("R:\"", true)) {
      TreatQuotedValue(&atom);
      options->program_to_run = atom;
    } else if (atom.RemovePrefix("B1:\"", true)) {
      TreatBatchValue(&atom);
      options->pre_installation_batch = atom;
    } else if (atom.RemovePrefix("B2:\"", true)) {
      TreatBatchValue(&atom);
      options->post_installation_batch = atom;
    } else if (atom.RemovePrefix("B3:\"", true)) {
      TreatBatchValue(&atom);
      options->installation_exit_batch = atom;
    } else if (!atom.IsEmpty()) {
      *message = kIllegalAtom + atom;
      return false;
    }
    // An atom that was only a slash or a hyphen is skipped.
  }
  return true;
}

Route ChooseRoute(const CommandLineOptions& options, core::String* message) {
  if (!options.uninstall_requested) return Route::kInstall;
  if (options.product_to_uninstall.IsEmpty()) {
    *message = kProductNameRequired;
    return Route::kUsage;
  }
  return Route::kUninstall;
}

Route ReadCommandLine(const core::String& tail, const core::String& program_name,
                      CommandLineOptions* options) {
  core::String message;
  if (!ParseCommandLine(tail, options, &message)) ShowUsageFor(message.Text(), program_name);
  const Route route = ChooseRoute(*options, &message);
  if (route == Route::kUsage) ShowUsageFor(message.Text(), program_name);
  return route;
}

core::String UsageText(const char* message, const char* program_name) {
  return core::String::Formatted(kUsageFormat, message, program_name);
}

void ShowUsageFor(const char* message, const core::String& program_name) {
  core::Fatal(kUsageFormat, message, program_name.Text());
}

}  // namespace engine
