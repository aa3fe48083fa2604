// The [[language]] tables: the language names and their string tables over the built-in
// English one.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "builder/code_page.h"
#include "builder/project_sections.h"
#include "builder/toml_text.h"
#include "core/text_fill.h"
#include "payload/language.h"
#include "payload/language_ids.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

using StringTable = std::map<int, core::String>;

bool IsFilledString(int n) {
  for (int filled : payload::kFilledStrings) {
    if (filled == n) return true;
  }
  return false;
}

// The conversions of a text as a translator wrote them: "%d %c", or "none".
std::string ConversionList(const core::String& text) {
  const core::String letters = core::ConversionsOf(text);
  if (letters.IsEmpty()) return "none";
  std::string list;
  for (int i = 0; i < letters.Length(); ++i) {
    if (i > 0) list += ' ';
    list += '%';
    list += letters[i];
  }
  return list;
}

// Reads the [language.strings] table into *out. With english, a string that the engine fills
// must hold the English text's conversions in the same order, or the project fails at its line.
void ReadStrings(Table t, StringTable* out, const StringTable* english) {
  if (!t.Present()) return;
  for (const auto& [k, v] : *t.raw()) {
    const std::string key(k.str());
    char* end = nullptr;
    const long n = std::strtol(key.c_str(), &end, 10);
    if (key.empty() || *end != '\0' || n < 0 || n >= payload::kMaxLanguageStrings) {
      t.context()->Fail(LineOf(v), t.Key(key.c_str()), "expected a string number from 0 to 9999");
      return;
    }
    core::String text;
    if (!t.LanguageText(key.c_str(), &text)) return;
    if (english != nullptr && IsFilledString(static_cast<int>(n))) {
      const auto original = english->find(static_cast<int>(n));
      if (original != english->end() &&
          !core::ConversionsOf(text).Equals(core::ConversionsOf(original->second))) {
        t.context()->Fail(LineOf(v), t.Key(key.c_str()),
                          "expected the conversions of the English text (" +
                              ConversionList(original->second) + "), found " +
                              ConversionList(text));
        return;
      }
    }
    (*out)[static_cast<int>(n)] = text;
  }
}

bool ParseLanguageFile(const std::string& text, const std::string& name,
                       const StringTable* english, StringTable* strings,
                       std::string* language_name, std::string* error) {
  std::string ascii;
  if (!AsciiTomlText(text, name, &ascii, error)) return false;
  toml::parse_result parsed = toml::parse(ascii, name);
  Context context{name, "", ""};
  if (!parsed) {
    context.error = SyntaxError(parsed.error(), name);
    *error = context.error;
    return false;
  }
  Table root(&context, &parsed.table(), "");
  core::String n;
  root.RequiredText("name", "the language's name", &n);
  *language_name = std::string(n.Text(), n.Length());
  ReadStrings(root.Sub("strings"), strings, english);
  root.Finish();
  *error = context.error;
  return !context.Failed();
}

// Overlays *table with the strings of the language file named file (relative to the project's
// folder), and takes the file's language name when *name is empty. A file that cannot be read or
// parsed fails the project.
void OverlayLanguageFile(Table& t, const std::string& file, const StringTable& english,
                         StringTable* table, std::string* name) {
  Context* context = t.context();
  core::String bytes;
  const std::string path = (fs::path(context->directory) / file).string();
  if (!ReadWholeFile(path, &bytes)) {
    t.Fail(t.Get("file"), "file", "cannot read the file \"" + file + "\"");
    return;
  }
  StringTable own;
  std::string own_name, error;
  if (!ParseLanguageFile(std::string(bytes.Text(), bytes.Length()), file, &english, &own,
                         &own_name, &error)) {
    if (!context->Failed()) context->error = error;
  }
  for (auto& [n, text] : own) (*table)[n] = text;
  if (name->empty()) *name = own_name;
}

// Stores the languages into the settings: their names, and a string table with one row per
// string number up to the highest one used and one column per language.
void StoreLanguages(const std::vector<std::string>& names, const std::vector<StringTable>& tables,
                    SettingsData* s) {
  int count = 0;
  for (const StringTable& t : tables) {
    if (!t.empty()) count = std::max(count, t.rbegin()->first + 1);
  }
  s->language_names.clear();
  for (const std::string& n : names) {
    // A name that code page 1252 cannot show is kept as UTF-16, as the language texts are.
    core::String name;
    uint32_t unmapped = 0;
    if (!Utf8ToCp1252(n, &name, &unmapped) && !Utf8ToUtf16WithMark(n, &name)) name = ToString(n);
    s->language_names.push_back(name);
  }
  s->strings.assign(count, std::vector<core::String>(names.size()));
  for (size_t l = 0; l < tables.size(); ++l) {
    for (const auto& [n, text] : tables[l]) s->strings[n][l] = text;
  }
}

}  // namespace

void ReadLanguages(Table& root, SettingsData* s) {
  Context* context = root.context();
  StringTable english;
  std::string english_name, error;
  if (!ParseLanguageFile(kEnglishLanguageTable, "english.toml", nullptr, &english, &english_name,
                         &error)) {
    context->error = error;
    return;
  }
  std::vector<std::string> names;
  std::vector<StringTable> tables;
  for (Table t : root.Tables("language")) {
    std::string name;
    t.Text("name", &name);
    StringTable table = english;
    std::string file;
    if (t.Text("file", &file)) OverlayLanguageFile(t, file, english, &table, &name);
    ReadStrings(t.Sub("strings"), &table, &english);
    t.Finish();
    if (name.empty() && !context->Failed()) {
      context->Fail(t.Line(), t.Key("name"), "missing; expected the language's name");
    }
    names.push_back(name);
    tables.push_back(std::move(table));
  }
  if (names.empty()) {
    names.push_back(english_name);
    tables.push_back(english);
  }
  if (names.size() > static_cast<size_t>(payload::kMaxLanguages)) {
    context->Fail(root.Line(), "language", "expected at most 200 languages");
    return;
  }
  StoreLanguages(names, tables, s);
}

}  // namespace builder
