// The CSV lines of the uninstall record's "[AutoClose]" section: quoting of fields on the way out
// and splitting with quote protection on the way in. Pure code.
#pragma once

#include "core/string.h"
#include "core/vector.h"

namespace engine {

// True when the field must be written in double quotes: it holds a comma, a double quote, a tab,
// a CR, an LF, ';' or '|', or it begins or ends with a blank.
bool CsvNeedsQuotes(const core::String& field);

// Appends one field to *line: every double quote doubled, the whole put in double quotes when
// CsvNeedsQuotes says so.
void AppendCsvField(core::String* line, const core::String& field);

// The fields separated by "," and the line ended with "\r\n".
core::String FormatCsvLine(const core::Array<core::String>& fields);

// Splits a line at the commas outside double-quoted stretches into *fields (replacing them):
// each field trimmed of blanks, tabs, CRs and LFs, one pair of enclosing quotes removed, doubled
// quotes made single; empty fields are kept, so "a,,b" gives three fields. Returns the count.
int SplitCsvLine(const core::String& line, core::Array<core::String>* fields);

}  // namespace engine
