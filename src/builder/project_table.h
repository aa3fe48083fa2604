// The project file's tables as the readers see them: typed reads of a TOML table's keys whose
// faults become the one error of the project, in the form "FILE:LINE: KEY: what was expected".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_WINDOWS_COMPAT 0
#include <toml++/toml.h>

#include "core/date.h"
#include "core/string.h"

namespace builder {

// The std::string's bytes as a core::String.
core::String ToString(const std::string& s);

// How a message names the kind of a value: "a text", "a whole number", "a list", ...
std::string TypeName(const toml::node& node);

// The line of the project file on which the node starts.
int LineOf(const toml::node& node);

// The message of a file (named name) that is not TOML: "NAME:LINE: syntax error: ...".
std::string SyntaxError(const toml::parse_error& error, const std::string& name);

// What all readers of one project file share: its name, its folder and the first error.
struct Context {
  std::string name;
  std::string directory;
  std::string error;

  bool Failed() const { return !error.empty(); }
  // Sets the error "NAME:LINE: KEY: message" (without ":LINE" when line is 0) unless one is set.
  void Fail(int line, const std::string& key, const std::string& message);
};

// One table of the project: typed reads of its keys, with the keys that were read remembered
// so that Finish can name the first unknown one. Every read returns true when the key was there
// with a value of its type and stored it in *out; a value of the wrong type (or out of range) is
// the project's error and leaves *out alone, a missing key just returns false. Once the project
// has failed, every read returns false.
class Table {
 public:
  // table may be null: an absent table, whose reads find nothing. path names the table in
  // messages ("" for the root, "file[2]" for the second [[file]]).
  Table(Context* context, const toml::table* table, std::string path);

  bool Present() const { return table_ != nullptr; }
  bool Has(const char* key) const { return table_ != nullptr && table_->get(key) != nullptr; }
  // The key with the table's path in front ("install.password").
  std::string Key(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
  // The line of the table's header, 0 for an absent table.
  int Line() const { return table_ == nullptr ? 0 : LineOf(*table_); }
  Context* context() const { return context_; }

  // The node of key, or null; marks the key as known.
  const toml::node* Get(const char* key);

  // Fails the project at node's line (the table's line when node is null) for key.
  void Fail(const toml::node* node, const char* key, const std::string& message);
  // Fails with "expected WHAT, found " and the node's kind.
  void Expected(const toml::node& node, const char* key, const std::string& what);

  // A text as the project file holds it (UTF-8): for host paths.
  bool Text(const char* key, std::string* out);
  // A text for the installer, in code page 1252; one with a character that code page 1252 cannot
  // show fails the project at its line.
  bool Text(const char* key, core::String* out);
  // A language text: in code page 1252 when it can be, otherwise in UTF-16 behind its byte-order
  // mark (the engine shows such texts with the wide calls).
  bool LanguageText(const char* key, core::String* out);
  // A required text: missing is an error ("missing; expected WHAT").
  bool RequiredText(const char* key, const std::string& what, core::String* out);
  bool Bool(const char* key, bool* out);
  // A whole number in [min, max].
  bool Int(const char* key, int64_t min, int64_t max, int64_t* out);
  template <typename T>
  bool Number(const char* key, int64_t min, int64_t max, T* out) {
    int64_t v = 0;
    if (!Int(key, min, max, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  }
  bool U32(const char* key, uint32_t* out) { return Number(key, 0, 0xFFFFFFFFll, out); }
  bool U8(const char* key, uint8_t* out) { return Number(key, 0, 255, out); }
  // A number with or without a fraction.
  bool Double(const char* key, double* out);
  // A colour: "#RRGGBB" or a whole number holding the Windows colour value 0x00BBGGRR.
  bool Color(const char* key, uint32_t* out);

  // One of the names (giving its value) or a whole number in [min, max].
  template <typename T>
  bool Choice(const char* key, const std::vector<std::pair<const char*, int64_t>>& names,
              int64_t min, int64_t max, T* out) {
    int64_t v = 0;
    if (!ChoiceValue(key, names, min, max, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  }

  // A local date and time (or a date alone) as a file timestamp.
  bool Timestamp(const char* key, core::FileTimestamp* out);

  // The contents of the file named by the text of key (relative to the project's folder); a
  // file that cannot be read is an error that names it.
  bool FileContents(const char* key, core::String* out);

  // The sub-table key, or an absent table (when missing, or on a type error).
  Table Sub(const char* key);

  // The tables of the array of tables key ([[key]]), named "key[1]", "key[2]", ...
  std::vector<Table> Tables(const char* key);

  // Fails on the first key of the table that no read asked for.
  void Finish();

  const toml::table* raw() const { return table_; }

 private:
  bool ChoiceValue(const char* key, const std::vector<std::pair<const char*, int64_t>>& names,
                   int64_t min, int64_t max, int64_t* out);

  Context* context_;
  const toml::table* table_;
  std::string path_;
  std::vector<std::string> known_;
};

}  // namespace builder
