// The installer's command line: the options record, the atom splitter, the atom loop and the
// usage message. Everything here is pure apart from ShowUsage, which needs the executable's path.
#pragma once

#include "core/string.h"

namespace engine {

// What the command line asked for; every field starts empty or false. The process's options
// (Options()) are read by later phases, which may overwrite them: installation_directory is the
// installation directory in use from the start of the installation on (the command line's, else
// the settings' default directory, then what the wizard or the uninstall key makes of it), and
// its only owner.
struct CommandLineOptions {
  bool automatic_mode = false;           // /a
  core::String installation_directory;   // /d:"dir"
  core::String product_name;             // /n:"name"
  bool uninstall_requested = false;      // any atom that starts with u
  core::String product_to_uninstall;     // /u:"name"
  core::String program_to_run;           // /r:"program", run after a successful installation
  core::String pre_installation_batch;   // /b1:"commands", added to the Pre-Installation Batch
  core::String post_installation_batch;  // /b2:"commands", added to the Post-Installation Batch
  core::String installation_exit_batch;  // /b3:"commands", added to the Installation-Exit Batch
};

// The process's options (a member of the state record, engine/state.h), filled by the entry and
// living until the process ends.
CommandLineOptions& Options();

// Most atoms taken from one command line; the rest of the line is ignored without a message.
constexpr int kMaxAtoms = 19;

// The usage format passed to the fatal path: the message, then the executable's file name.
extern const char kUsageFormat[];
extern const char kUnexpectedParameter[];  // "Unexpected command line parameter:\n"
extern const char kIllegalAtom[];          // "Illegal command line atom:\n"
extern const char kProductNameRequired[];  // "Product name required"

// Removes the next atom from the front of *source and returns it: leading blanks, tabs, CRs and
// LFs are dropped; an atom ends at the first of them outside a double-quoted stretch. A quoted
// stretch keeps its enclosing quotes in the atom (a missing closing quote is added), and each
// doubled quote inside it stands for one. Empty when the source holds only those blanks.
core::String NextAtom(core::String* source);

// Runs the atom loop over the command-line tail into *options. Returns true when every atom
// taken was accepted. On the first bad atom returns false with *message set to the error line
// ("Unexpected command line parameter:\n..." or "Illegal command line atom:\n..."); *options
// then keeps what the atoms before it set. A repeated option overwrites the earlier value.
bool ParseCommandLine(const core::String& tail, CommandLineOptions* options,
                      core::String* message);

// Where the process goes after the command line has been read.
enum class Route {
  kInstall,    // the installation sequence
  kUninstall,  // the uninstall driver with options.product_to_uninstall
  kUsage,      // a command-line error: the usage message ends the process
};

// The dispatch decision for parsed options: an uninstall request without a product name is a
// usage error with *message "Product name required".
Route ChooseRoute(const CommandLineOptions& options, core::String* message);

// Parses the tail and takes the dispatch decision; every command-line error ends the process
// through ShowUsageFor with program_name, so this returns only kInstall or kUninstall.
Route ReadCommandLine(const core::String& tail, const core::String& program_name,
                      CommandLineOptions* options);

// The whole usage text for a message and the executable's file name (without directory).
core::String UsageText(const char* message, const char* program_name);

// Ends the process through core::Fatal with the usage text; never returns.
[[noreturn]] void ShowUsageFor(const char* message, const core::String& program_name);

#ifdef _WIN32
// The file-name part (without directory) of the executable's own path.
core::String ProgramFileName();
// ShowUsageFor with the file-name part of the executable's own path (GetModuleFileNameA).
[[noreturn]] void ShowUsage(const char* message);
#endif

}  // namespace engine
