/*
 * Writes and reads comma-separated lines. On the way out each field is checked for characters that
 * need quoting, and its quotes are doubled. On the way in a single pass finds the commas outside
 * quotes, and each raw piece is then cleaned.
 */
#include "engine/csv.h"

namespace engine {

// The empty case goes first because the checks of the first and last character need one to look
// at.
bool CsvNeedsQuotes(const core::String& field) {
  if (field.IsEmpty()) return false;
  if (field.FindAnyOf(",\"\t\r\n;|") >= 0) return true;
  return field.At(0) == ' ' || field.Last() == ' ';
}

void AppendCsvField(core::String* line, const core::String& field) {
  const bool quoted = CsvNeedsQuotes(field);
  if (quoted) line->AppendChar('"');
  for (int i = 0; i < field.Length(); ++i) {
    const char c = field.At(i);
    if (c == '"') line->AppendChar('"');
    line->AppendChar(c);
  }
  if (quoted) line->AppendChar('"');
}

core::String FormatCsvLine(const core::Array<core::String>& fields) {
  core::String line;
  for (int i = 0; i < fields.Count(); ++i) {
    if (i > 0) line.AppendChar(',');
    AppendCsvField(&line, fields[i]);
  }
  line.Append("\r\n");
  return line;
}

namespace {

// A raw field (quotes still in place) trimmed, unquoted and with doubled quotes made single.
core::String CleanField(const core::String& raw) {
  core::String field = raw;
  field.Trim();
  field.Unquote('"');
  field.Replace("\"\"", "\"");
  return field;
}

}  // namespace

int SplitCsvLine(const core::String& line, core::Array<core::String>* fields) {
  fields->Clear();
  bool in_quotes = false;
  int start = 0;
  // Runs one step past the last character so that the final field is appended too; an empty line
  // thus gives one empty field.
  for (int i = 0; i <= line.Length(); ++i) {
    if (i == line.Length() || (!in_quotes && line.At(i) == ',')) {
      fields->Append(CleanField(line.Mid(start, i - start)));
      start = i + 1;
      continue;
    }
    // A doubled quote flips the state twice and leaves it as it was, so "a"",b" stays one field,
    // cleaned to a",b.
    if (line.At(i) == '"') in_quotes = !in_quotes;
  }
  return fields->Count();
}

}  // namespace engine
