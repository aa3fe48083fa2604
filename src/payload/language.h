// The language table: the language names, every language's texts by string number, the current
// language, and LanguageString, the text lookup of every message the user sees.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

namespace payload {

constexpr int kMaxLanguages = 200;          // code 30 above this (and for none)
constexpr int kMaxLanguageStrings = 10000;  // code 31 above this (and for none)

// The whole table. texts[l] holds language l's texts by string number; a column may be shorter
// than another (missing texts are empty).
struct LanguageSet {
  core::Array<core::String> names;
  core::Vector<core::Array<core::String>> texts;
  // filled[l][n] is 1 once LanguageString has filled the placeholders of texts[l][n]; shorter
  // than texts[l] where texts were added since.
  core::Vector<core::Vector<uint8_t>> filled;
  int current = 0;
};

// The process-wide table (a member of payload's record, payload/payload_state.h); empty until the
// settings reader fills it, alive until the process ends.
LanguageSet& Languages();

// Empties the table and makes language 0 current.
void ClearLanguages();

// The current language's index (may name a language the table does not hold).
int CurrentLanguage();
// Makes language index current; LanguageString reads that column from now on.
void SetCurrentLanguage(int index);

// The texts of the current language, by string number; the column is created (empty) when the
// table does not hold it yet.
core::Vector<core::String>& LanguageTable();

// Sets text n of the current language, growing its column with empty texts as needed; n < 0 or
// n >= kMaxLanguageStrings is ignored. The text's placeholders are filled at its next lookup.
void SetLanguageString(int n, const core::String& text);

// Text n of the current language: empty when the table has no such row or column. Before it is
// returned the stored text gets its placeholders filled in place (ExpandTextPlaceholders), once:
// a filled text is not scanned again, so a value that holds a placeholder name stays as it is.
core::String LanguageString(int n);

// The 8-bit texts that replace the placeholders.
struct PlaceholderValues {
  core::String product;      // "<product>"
  core::String description;  // "<description>"
  core::String windows;      // "<os>", unless windows_directory is set
  // When set, asked for the value of "<os>" instead, and only when the text holds "<os>".
  core::String (*windows_directory)() = nullptr;
};

// Replaces every "<product>", "<description>" and "<os>" (ASCII case-insensitive, in this order)
// by its value; the text is searched for each name after the earlier ones were replaced, a value
// is never searched for its own name. A text that begins with the UTF-16 byte-order mark FF FE is
// UTF-16: the names are matched as 16-bit characters and each value byte is widened to one 16-bit
// character (0x80 becomes U+0080, no code page is applied).
void ExpandTextPlaceholders(core::String* text, const PlaceholderValues& values);

// ExpandTextPlaceholders with the settings' product name and product description (as they are)
// and the Windows directory of the settings hooks.
void ExpandTextPlaceholders(core::String* text);

// True when the text begins with the UTF-16 byte-order mark FF FE.
bool IsWideText(const core::String& text);

// Makes every lone CR, lone LF and LF-CR pair a CR-LF (NormalizeLineBreaks); a UTF-16 text is
// normalised by 16-bit characters, so that its characters stay aligned. Returns the changes.
int NormalizeLanguageText(core::String* text);

}  // namespace payload
