// Quoting, filtering and encoding of batch texts.
#include "engine/batch_text.h"

#include <cstring>

namespace engine {
namespace {

// The bytes that start a command, a redirection or a block outside double quotes.
bool IsCommandByte(char c) { return c != 0 && std::strchr("&|<>^()", c) != nullptr; }

// Appends value for the interpreter, starting inside or outside double quotes.
void AppendEscaped(core::String* out, const core::String& value, bool inside_quotes) {
  // inside_quotes follows the interpreter's own view, in which each double quote flips the state.
  // Starting inside, a"&b becomes a"^&b, because the value's quote closes the caller's; a plain
  // a&b stays as it is, since a '^' between quotes would be read as part of the text.
  for (int i = 0; i < value.Length(); ++i) {
    const char c = value[i];
    if (c == '\r' || c == '\n' || c == 0) {
      out->AppendChar(' ');
    } else if (c == '%') {
      // Doubled in both states, as quotes do not stop a batch file from expanding '%'.
      out->Append("%%");
    } else if (c == '"') {
      out->AppendChar(c);
      inside_quotes = !inside_quotes;
    } else {
      if (!inside_quotes && IsCommandByte(c)) out->AppendChar('^');
      out->AppendChar(c);
    }
  }
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The whole line has to be the command: "@ pause " counts, while "pause >nul" and "@@pause" do
// not.
bool IsPauseLine(const core::String& line) {
  core::String text = line;
  text.Trim(" \t");
  if (text.StartsWith('@')) text.DeleteFirst(1);
  text.Trim(" \t");
  return text.EqualsNoCase("PAUSE");
}

}  // namespace

// Reporting success each time makes BatchPathName keep the path and EncodeBatch return the text
// unchanged.
bool AnsiBatchCodePage::ToOem(const core::String& ansi, core::String* oem) {
  *oem = ansi;
  return true;
}

core::String BatchQuotedContent(const core::String& value) {
  core::String out;
  AppendEscaped(&out, value, true);
  return out;
}

core::String BatchQuoted(const core::String& value) {
  core::String out = "\"";
  AppendEscaped(&out, value, true);
  out.AppendChar('"');
  return out;
}

core::String BatchCommandLine(const core::String& command_line) {
  core::String out;
  AppendEscaped(&out, command_line, false);
  return out;
}

// The name is written as it stands, so it must hold no special characters; only the value is
// escaped.
core::String BatchSetLine(const char* name, const core::String& value) {
  core::String line = "SET \"";
  line.Append(name);
  line.AppendChar('=');
  AppendEscaped(&line, value, true);
  line.Append("\"\r\n");
  return line;
}

// ToOem serves only as a test here and its output is dropped. The name returned is still ANSI,
// since EncodeBatch converts the finished batch once as a whole.
core::String BatchPathName(const core::String& path, BatchCodePage& code_page) {
  core::String oem;
  if (code_page.ToOem(path, &oem)) return path;
  const core::String short_form = code_page.ShortForm(path);
  if (code_page.ToOem(short_form, &oem)) return short_form;
  return path;
}

core::String EncodeBatch(const core::String& ansi_text, BatchCodePage& code_page) {
  core::String oem;
  code_page.ToOem(ansi_text, &oem);
  return oem;
}

core::String HandOverBatchText(const core::String& uninstall_command,
                               const core::String& installer_command_line,
                               const core::String& batch_path) {
  core::String text = BatchCommandLine(uninstall_command);
  text.Append("\r\n");
  text.Append(BatchCommandLine(installer_command_line));
  // The deletion comes last because the interpreter reads a batch file from disk as it runs; the
  // lines before it must have been read by then.
  text.Append("\r\ndel ");
  text.Append(BatchQuoted(batch_path));
  text.Append("\r\n");
  return text;
}

bool IsBlankScript(const core::String& script) {
  for (int i = 0; i < script.Length(); ++i) {
    const char c = script[i];
    if (c != ' ' && c != '\t' && !IsLineBreak(c)) return false;
  }
  return true;
}

core::String RemovePauseLines(const core::String& script) {
  core::String kept;
  bool first = true;
  int start = 0;
  const int n = script.Length();
  // The bound is <= so that an unfinished last line, or the empty rest after a final break, still
  // gets its turn; the break on last ends the loop.
  while (start <= n) {
    int end = start;
    while (end < n && !IsLineBreak(script[end])) ++end;
    const core::String line = script.Mid(start, end - start);
    // One break: CR, LF, CR-LF or LF-CR.
    int next = end;
    if (next < n) {
      const char c = script[next++];
      // Only two different break bytes form one break: CR-LF is skipped whole, but LF-LF is two
      // breaks with an empty line between them, which is kept.
      if (next < n && IsLineBreak(script[next]) && script[next] != c) ++next;
    }
    const bool last = end >= n;
    // The text after the last break is a line only when it is not empty.
    if (!(last && line.IsEmpty() && start > 0) && !IsPauseLine(line)) {
      // The break goes in front of each kept line but the first, so a dropped PAUSE leaves no gap:
      // "a", "PAUSE", "b" gives "a" and "b" joined by one CR-LF.
      if (!first) kept.Append("\r\n");
      kept.Append(line);
      first = false;
    }
    if (last) break;
    start = next;
  }
  return kept;
}

core::String WithCrLfLines(const core::String& text) {
  core::String out = text;
  // Normalizing comes before the end test; a text ending in a lone LF would otherwise gain a
  // second break. An empty text becomes a single CR-LF.
  out.NormalizeLineBreaks();
  if (!out.EndsWith("\r\n")) out.Append("\r\n");
  return out;
}

}  // namespace engine
