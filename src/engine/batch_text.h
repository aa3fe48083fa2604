// The texts of the batch files that the engine writes: values quoted so that the command
// interpreter reads them back literally, the PAUSE filter, line breaks, and the conversion into
// the code page in which the interpreter reads a batch file.
//
// The command interpreter reads a batch file in the OEM code page while the engine's texts are
// ANSI: a path with "é" written as ANSI bytes names another file there. Every batch is therefore
// converted to the OEM code page as a whole, and a path with a character that has no OEM form is
// named by its short (8.3) form instead.
#pragma once

#include "core/string.h"

namespace engine {

// The system's conversions that a batch text needs; the Win32 form is SystemBatchCodePage().
class BatchCodePage {
 public:
  virtual ~BatchCodePage() = default;
  // *oem receives the ANSI text in the OEM code page; false when some character has no OEM form
  // (*oem then holds '_' in its place).
  virtual bool ToOem(const core::String& ansi, core::String* oem) = 0;
  // The OEM text (what the interpreter writes into a redirected output) in the ANSI code page.
  virtual core::String FromOem(const core::String& oem) = 0;
  // The short (8.3) form of a path; the path itself when the system has none.
  virtual core::String ShortForm(const core::String& path) = 0;
};

// A code page that converts nothing: every text maps as it stands.
class AnsiBatchCodePage : public BatchCodePage {
 public:
  bool ToOem(const core::String& ansi, core::String* oem) override;
  core::String FromOem(const core::String& oem) override { return oem; }
  core::String ShortForm(const core::String& path) override { return path; }
};

// The value as the command interpreter must read it inside a batch file between a pair of
// double quotes that the caller writes around it: every '%' doubled (a batch expands '%' even
// between quotes); CR, LF and NUL made blanks (a line break would end the command); and where a
// double quote inside the value leaves the rest outside quotes, each of & | < > ^ ( ) escaped with
// '^' until the next quote, so that no byte of the value can start a command or a redirection.
// The interpreter is started without delayed expansion, so '!' needs nothing.
core::String BatchQuotedContent(const core::String& value);
// "value" with BatchQuotedContent between the quotes.
core::String BatchQuoted(const core::String& value);
// A whole command line as one batch line that runs it as the system would: '%' doubled, line
// breaks made blanks, and & | < > ^ ( ) outside its double quotes escaped with '^'.
core::String BatchCommandLine(const core::String& command_line);
// The assignment line "SET \"name=value\"\r\n" (quoted with BatchQuotedContent): the variable
// receives the value exactly, whatever bytes it holds.
core::String BatchSetLine(const char* name, const core::String& value);

// The path as a batch should name it: the path itself when every character has an OEM form,
// else its short form (when that maps; otherwise the path, which then loses the characters).
core::String BatchPathName(const core::String& path, BatchCodePage& code_page);
// The whole ANSI batch text in the OEM code page; characters without an OEM form become '_'.
core::String EncodeBatch(const core::String& ansi_text, BatchCodePage& code_page);

// The text of "utrri.bat", the hand-over to an installed copy's uninstaller: the uninstall
// command, then this installer's own command line, each as a BatchCommandLine, then the batch's
// deletion of itself ("del" and the quoted path).
core::String HandOverBatchText(const core::String& uninstall_command,
                               const core::String& installer_command_line,
                               const core::String& batch_path);

// True when the script holds nothing but blanks, tabs and line breaks (or nothing).
bool IsBlankScript(const core::String& script);
// The script without its PAUSE lines: every line that, trimmed, with one leading '@' removed and
// trimmed again, equals "PAUSE" without regard to case. Lines end at CR, LF, CR-LF or LF-CR; the
// kept lines are joined with "\r\n" (no break after the last).
core::String RemovePauseLines(const core::String& script);
// The text with every line break made CR-LF and one CR-LF at its end.
core::String WithCrLfLines(const core::String& text);

#ifdef _WIN32
// The running system's code pages (MultiByteToWideChar and WideCharToMultiByte between CP_ACP
// and CP_OEMCP, without best-fit replacements) and its short paths: of the path, else of its
// folder with the last name joined, for a file that is not there yet.
BatchCodePage& SystemBatchCodePage();
#endif

}  // namespace engine
