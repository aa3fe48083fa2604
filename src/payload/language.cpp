// The language table, its lookup and the text placeholders.
#include "payload/language.h"

#include <cstdint>
#include <utility>

#include "payload/payload_state.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"

namespace payload {

namespace {

// Stores texts per language and hands them out with their placeholders filled. SetLanguageString
// stores a text raw and clears its filled mark; the first LanguageString lookup expands it in
// place and sets the mark, so later lookups return it directly. Texts, marks and the current index
// share one LanguageSet, and the marks must follow the texts whenever these are replaced. A text
// starting with the UTF-16 mark takes a separate path that works on 16-bit units, because
// byte-wise searching could split characters.
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

// No bounds test here: callers keep unit below half the byte length.
char16_t UnitAt(const core::String& text, int unit) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.Text());
  return static_cast<char16_t>(bytes[2 * unit] | (bytes[2 * unit + 1] << 8));
}

void AppendUnit(core::String* out, char16_t unit) {
  const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  out->Append(bytes, 2);
}

// True when the ASCII name (lower case) starts at 16-bit character unit.
bool WideNameAt(const core::String& text, int unit, int units, const char* name, int length) {
  if (unit + length > units) return false;
  for (int k = 0; k < length; ++k) {
    const char16_t c = UnitAt(text, unit + k);
    // The test for 0x80 must precede the narrowing, or U+013C would pass as '<' (0x3C). Only the
    // text is lowered, so name has to be lower case already.
    if (c >= 0x80 || core::AsciiLower(static_cast<unsigned char>(c)) != name[k]) return false;
  }
  return true;
}

int NameLength(const char* name) {
  int length = 0;
  while (name[length] != '\0') ++length;
  return length;
}

bool ContainsWideName(const core::String& text, const char* name) {
  const int units = text.Length() / 2;
  const int length = NameLength(name);
  for (int i = 0; i < units; ++i) {
    if (WideNameAt(text, i, units, name, length)) return true;
  }
  return false;
}

// Replaces every occurrence of name (lower-case ASCII) among the 16-bit characters of text by
// value with each byte widened; the scan goes on behind each replacement.
void ReplaceWide(core::String* text, const char* name, const core::String& value) {
  // Leaves the text untouched, without building a copy, when there is nothing to replace.
  if (!ContainsWideName(*text, name)) return;
  const int length = NameLength(name);
  const int units = text->Length() / 2;
  core::String out;
  // The scan reads the old text and writes to out, so an inserted value is not searched and cannot
  // cause an endless loop.
  for (int i = 0; i < units;) {
    if (WideNameAt(*text, i, units, name, length)) {
      for (int k = 0; k < value.Length(); ++k) {
        AppendUnit(&out, static_cast<unsigned char>(value.At(k)));
      }
      i += length;
    } else {
      AppendUnit(&out, UnitAt(*text, i));
      ++i;
    }
  }
  // An odd last byte belongs to no 16-bit unit and is carried over as it is.
  if (text->Length() % 2 != 0) out.AppendChar(text->Last());
  *text = std::move(out);
}

int NormalizeWideLineBreaks(core::String* text) {
  const int units = text->Length() / 2;
  int changes = 0;
  core::String out;
  for (int i = 0; i < units;) {
    const char16_t c = UnitAt(*text, i);
    if (c != kCr && c != kLf) {
      AppendUnit(&out, c);
      ++i;
      continue;
    }
    int n = 1;
    if (i + 1 < units) {
      const char16_t d = UnitAt(*text, i + 1);
      // Two different break characters form one break, two equal ones are two: LF CR becomes one
      // CR LF, while LF LF becomes two.
      if ((d == kCr || d == kLf) && d != c) n = 2;
    }
    // A CR LF pair is already right and is not counted, so a text holding only such pairs returns
    // 0 and is not replaced.
    if (!(n == 2 && c == kCr)) ++changes;
    AppendUnit(&out, kCr);
    AppendUnit(&out, kLf);
    i += n;
  }
  if (changes == 0) return 0;
  if (text->Length() % 2 != 0) out.AppendChar(text->Last());
  *text = std::move(out);
  return changes;
}

core::Array<core::String>* CurrentColumn(bool create) {
  LanguageSet& set = Languages();
  if (set.current < 0) return nullptr;
  if (set.current >= set.texts.Count()) {
    // A lookup must not grow the table; only writers create columns. With one column and current =
    // 3, a writer appends columns 1 to 3.
    if (!create) return nullptr;
    while (set.texts.Count() <= set.current) set.texts.Append(core::Array<core::String>());
  }
  return &set.texts.At(set.current);
}

// The filled marks of the current language, at least count long.
core::Vector<uint8_t>& FilledMarks(int count) {
  // Needs a current index of 0 or more; the callers have already obtained a column, which implies
  // that.
  LanguageSet& set = Languages();
  while (set.filled.Count() <= set.current) set.filled.Append(core::Vector<uint8_t>());
  core::Vector<uint8_t>& marks = set.filled.At(set.current);
  if (marks.Count() < count) {
    const int old = marks.Count();
    marks.SetCount(count);
    // New marks are set to 0 explicitly, so texts added since the last call count as not yet
    // filled.
    for (int i = old; i < count; ++i) marks.At(i) = 0;
  }
  return marks;
}

}  // namespace

LanguageSet& Languages() { return CurrentPayloadState().languages; }

void ClearLanguages() {
  LanguageSet& set = Languages();
  set.names.Clear();
  set.texts.Clear();
  // The marks go together with the texts; a mark left at 1 would keep a new text at the same place
  // from being expanded.
  set.filled.Clear();
  set.current = 0;
}

int CurrentLanguage() { return Languages().current; }

void SetCurrentLanguage(int index) {
  // Keeping the index from going negative is what lets LanguageTable and SetLanguageString
  // dereference CurrentColumn(true) without a test.
  if (index < 0) return;
  Languages().current = index;
}

// Writing through this reference does not touch the filled marks, unlike SetLanguageString.
core::Vector<core::String>& LanguageTable() { return *CurrentColumn(true); }

void SetLanguageString(int n, const core::String& text) {
  if (n < 0 || n >= kMaxLanguageStrings) return;
  core::Array<core::String>& column = *CurrentColumn(true);
  while (column.Count() <= n) column.Append(core::String());
  column.At(n) = text;
  core::Vector<uint8_t>& marks = FilledMarks(n + 1);
  // The new text may hold placeholders even if the old one was already filled.
  marks.At(n) = 0;
}

core::String LanguageString(int n) {
  core::Array<core::String>* column = CurrentColumn(false);
  if (column == nullptr || n < 0 || n >= column->Count()) return core::String();
  core::String& text = column->At(n);
  // Sized to the whole column, so n, checked just above, is a valid index into the marks as well.
  core::Vector<uint8_t>& marks = FilledMarks(column->Count());
  if (marks.At(n) == 0) {
    ExpandTextPlaceholders(&text);
    marks.At(n) = 1;
  }
  return text;
}

bool IsWideText(const core::String& text) {
  // The casts are needed where char is signed: 0xFF would compare as -1.
  return text.Length() >= 2 && static_cast<unsigned char>(text.At(0)) == 0xFF &&
         static_cast<unsigned char>(text.At(1)) == 0xFE;
}

void ExpandTextPlaceholders(core::String* text, const PlaceholderValues& values) {
  if (text->IsEmpty()) return;
  if (IsWideText(*text)) {
    // The order shows in the result: a product name holding "<os>" gets that part replaced by the
    // later step.
    ReplaceWide(text, "<product>", values.product);
    ReplaceWide(text, "<description>", values.description);
    if (ContainsWideName(*text, "<os>")) {
      ReplaceWide(text, "<os>",
                  values.windows_directory != nullptr ? values.windows_directory() : values.windows);
    }
    return;
  }
  text->Replace("<product>", values.product.Text(), core::FIND_NOCASE);
  text->Replace("<description>", values.description.Text(), core::FIND_NOCASE);
  if (text->ContainsNoCase("<os>")) {
    const core::String windows =
        values.windows_directory != nullptr ? values.windows_directory() : values.windows;
    text->Replace("<os>", windows.Text(), core::FIND_NOCASE);
  }
}

void ExpandTextPlaceholders(core::String* text) {
  if (text->IsEmpty()) return;
  const InstallSettings& settings = Settings();
  PlaceholderValues values;
  values.product = settings.product_name;
  values.description = settings.product_description;
  // Only the hook is set and values.windows stays empty, so without a hook "<os>" is replaced by
  // nothing.
  values.windows_directory = ActiveSettingsHooks().windows_directory;
  ExpandTextPlaceholders(text, values);
}

int NormalizeLanguageText(core::String* text) {
  // In UTF-16 a byte 0x0D may be half of another character, such as U+010D, so breaks are looked
  // for in whole units.
  if (IsWideText(*text)) return NormalizeWideLineBreaks(text);
  return text->NormalizeLineBreaks();
}

}  // namespace payload
