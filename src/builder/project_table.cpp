// Typed reads of the project file's tables.
#include "builder/project_table.h"

#include "builder/code_page.h"

#include <algorithm>
#include <filesystem>

#include "builder/project.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

// The wording for whole-number limits, shared by the messages of Int and ChoiceValue: 0 and 255
// give "a whole number from 0 to 255".
std::string Range(int64_t min, int64_t max) {
  return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

// Fills the date only; the time fields keep the values that a new FileTimestamp has.
core::FileTimestamp Stamp(const toml::date& d) {
  core::FileTimestamp t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  return t;
}

}  // namespace

core::String ToString(const std::string& s) {  // the bytes as they are
  return core::String(s.data(), static_cast<int>(s.size()));
}

// The names are worded to follow "found" in the message that Expected builds.
std::string TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a text";
    case toml::node_type::integer:
      return "a whole number";
    case toml::node_type::floating_point:
      return "a number with a fraction";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date and time";
    case toml::node_type::array:
      return "a list";
    case toml::node_type::table:
      return "a table";
    default:
      return "nothing";
  }
}

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// A syntax error leaves no table to read, so this message is built without a Table, in the same
// name and line form as Context::Fail.
std::string SyntaxError(const toml::parse_error& error, const std::string& name) {
  return name + ":" + std::to_string(error.source().begin.line) +
         ": syntax error: " + std::string(error.description());
}

void Context::Fail(int line, const std::string& key, const std::string& message) {
  if (Failed()) return;
  error = name;
  if (line > 0) error += ":" + std::to_string(line);
  error += ": " + key + ": " + message;
}

// The context and the parsed table are held by pointer and not owned, so both must outlive this
// object. A null table stands for a missing one.
Table::Table(Context* context, const toml::table* table, std::string path)
    : context_(context), table_(table), path_(std::move(path)) {}

// The typed readers go through here. A null result means absent, a missing table or a project that
// has already failed; the readers then return false and leave their target untouched, so callers
// can read on without testing for a failure after each key.
const toml::node* Table::Get(const char* key) {
  // Recorded before the early return and whether or not the key exists, since Finish accepts
  // exactly the keys that were asked for.
  known_.push_back(key);
  if (table_ == nullptr || context_->Failed()) return nullptr;
  return table_->get(key);
}

// Without a node to point at, the fault is reported at the table's own line.
void Table::Fail(const toml::node* node, const char* key, const std::string& message) {
  context_->Fail(node != nullptr ? LineOf(*node) : Line(), Key(key), message);
}

void Table::Expected(const toml::node& node, const char* key, const std::string& what) {
  Fail(&node, key, "expected " + what + ", found " + TypeName(node));
}

bool Table::Text(const char* key, std::string* out) {
  const toml::node* node = Get(key);
  if (node == nullptr) return false;
  if (!node->is_string()) {
    Expected(*node, key, "a text");
    return false;
  }
  *out = node->as_string()->get();
  return true;
}

// The text is converted from UTF-8 to code page 1252, so unlike the overload above this one can
// also fail on a character.
bool Table::Text(const char* key, core::String* out) {
  std::string s;
  if (!Text(key, &s)) return false;
  uint32_t unmapped = 0;
  if (Utf8ToCp1252(s, out, &unmapped)) return true;
  // Get is asked again only to find the node's line. The second record of the key makes no
  // difference to Finish.
  Fail(Get(key), key, "holds " + CodePointName(unmapped) +
                          ", a character that the installer's code page 1252 cannot show");
  return false;
}

// Code page 1252 is tried first, and only a text with a character outside it is stored as marked
// UTF-16. A language text can thus hold what Text would refuse.
bool Table::LanguageText(const char* key, core::String* out) {
  std::string s;
  if (!Text(key, &s)) return false;
  uint32_t unmapped = 0;
  if (Utf8ToCp1252(s, out, &unmapped)) return true;
  return Utf8ToUtf16WithMark(s, out);
}

bool Table::RequiredText(const char* key, const std::string& what, core::String* out) {
  if (Text(key, out)) return true;
  // Text also returns false for a wrong type or a character that cannot be shown, and those have
  // already failed the project with a better message. Only a key that is truly absent is reported
  // as missing; an empty text counts as given.
  if (!context_->Failed() && !Has(key))
    context_->Fail(Line(), Key(key), "missing; expected " + what);
  return false;
}

bool Table::Bool(const char* key, bool* out) {
  const toml::node* node = Get(key);
  if (node == nullptr) return false;
  if (!node->is_boolean()) {
    Expected(*node, key, "true or false");
    return false;
  }
  *out = node->as_boolean()->get();
  return true;
}

bool Table::Int(const char* key, int64_t min, int64_t max, int64_t* out) {
  const toml::node* node = Get(key);
  if (node == nullptr) return false;
  if (!node->is_integer()) {
    Expected(*node, key, Range(min, max));
    return false;
  }
  const int64_t v = node->as_integer()->get();
  // A number outside the limits is a fault and is not clamped: 300 for 0 to 255 gives "expected a
  // whole number from 0 to 255, found 300".
  if (v < min || v > max) {
    Fail(node, key, "expected " + Range(min, max) + ", found " + std::to_string(v));
    return false;
  }
  *out = v;
  return true;
}

bool Table::Double(const char* key, double* out) {
  const toml::node* node = Get(key);
  if (node == nullptr) return false;
  // TOML keeps 1 and 1.0 apart as types, so both are accepted and a size can be written either
  // way.
  if (node->is_floating_point()) {
    *out = node->as_floating_point()->get();
  } else if (node->is_integer()) {
    *out = static_cast<double>(node->as_integer()->get());
  } else {
    Expected(*node, key, "a number");
    return false;
  }
  return true;
}

bool Table::Color(const char* key, uint32_t* out) {
  const toml::node* node = Get(key);
  if (node == nullptr) return false;
  if (node->is_integer()) {
    const int64_t v = node->as_integer()->get();
    // A number is stored as it stands, already with red in the lowest byte; only the text form is
    // reordered.
    if (v >= 0 && v <= 0xFFFFFF) {
      *out = static_cast<uint32_t>(v);
      return true;
    }
  } else if (node->is_string()) {
    const std::string& s = node->as_string()->get();
    // With exactly six hex digits checked here, stoul below can neither throw nor exceed 24 bits.
    if (s.size() == 7 && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      // The text has red first and the result has it last, so the outer bytes trade places and
      // green stays: "#FF8000" is read as 0xFF8000 and stored as 0x0080FF.
      const uint32_t rgb = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
      *out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
      return true;
    }
  }
  Fail(node, key, "expected a colour as \"#RRGGBB\" or a number from 0 to 16777215");
  return false;
}

// Accepts one of the names, matched exactly and with case, or a raw number from min to max. The
// limits apply only to the number; the value paired with a name is stored unchecked.
bool Table::ChoiceValue(const char* key, const std::vector<std::pair<const char*, int64_t>>& names,
                        int64_t min, int64_t max, int64_t* out) {
  const toml::node* node = Get(key);
  if (node == nullptr) return false;
  if (node->is_string()) {
    const std::string& s = node->as_string()->get();
    for (const auto& [name, value] : names) {
      if (s == name) {
        *out = value;
        return true;
      }
    }
  } else if (node->is_integer()) {
    const int64_t v = node->as_integer()->get();
    if (v >= min && v <= max) {
      *out = v;
      return true;
    }
  }
  // Reached for an unknown name, a number outside the limits and any other type alike, so the
  // message lists all that would be accepted.
  std::string list;
  for (const auto& [name, value] : names)
    list += std::string(list.empty() ? "" : ", ") + "\"" + name + "\"";
  Fail(node, key, "expected one of " + list + " or " + Range(min, max));
  return false;
}

bool Table::Timestamp(const char* key, core::FileTimestamp* out) {
  const toml::node* node = Get(key);
  if (node == nullptr) return false;
  // A time with an offset, such as 2024-05-01T12:00:00Z, is refused, because the result has no
  // place for the offset.
  if (node->is_date_time() && !node->as_date_time()->get().offset) {
    const toml::date_time& dt = node->as_date_time()->get();
    *out = Stamp(dt.date);
    // Stamp has just replaced the whole value, so the time must be filled in after it. Fractions
    // of a second are dropped.
    out->hour = dt.time.hour;
    out->minute = dt.time.minute;
    out->second = dt.time.second;
    return true;
  }
  if (node->is_date()) {
    *out = Stamp(node->as_date()->get());
    return true;
  }
  Fail(node, key, "expected a local date and time such as 2024-05-01T12:00:00");
  return false;
}

bool Table::FileContents(const char* key, core::String* out) {
  std::string name;
  if (!Text(key, &name)) return false;
  // The name is relative to the project's folder; an absolute path replaces that folder, as the
  // path operator / does.
  if (!ReadWholeFile((fs::path(context_->directory) / name).string(), out)) {
    Fail(Get(key), key, "cannot read the file \"" + name + "\"");
    return false;
  }
  return true;
}

// Returns a table object in any case. When the key is absent or not a table it wraps null, so its
// reads all come back as absent and the caller's defaults stand; only the wrong type fails the
// project.
Table Table::Sub(const char* key) {
  const toml::node* node = Get(key);
  if (node == nullptr) return Table(context_, nullptr, Key(key));
  if (!node->is_table()) {
    Expected(*node, key, "a table");
    return Table(context_, nullptr, Key(key));
  }
  return Table(context_, node->as_table(), Key(key));
}

std::vector<Table> Table::Tables(const char* key) {
  std::vector<Table> result;
  const toml::node* node = Get(key);
  if (node == nullptr) return result;
  // This check lets the loop below take each item as a table without testing for null.
  if (!node->is_array_of_tables()) {
    Expected(*node, key, "tables written as [[" + Key(key) + "]]");
    return result;
  }
  // Entries are numbered from 1 in messages, so the path of the first one ends in "[1]".
  int i = 0;
  for (const toml::node& item : *node->as_array()) {
    result.emplace_back(context_, item.as_table(), Key(key) + "[" + std::to_string(++i) + "]");
  }
  return result;
}

// Call this after the last read of the table, since a key not yet asked for would be reported as
// unknown. Only direct keys are checked, so tables from Sub and Tables each need their own call. A
// missing table has nothing to check, and after a failure the first error is kept.
void Table::Finish() {
  if (table_ == nullptr || context_->Failed()) return;
  for (const auto& [k, v] : *table_) {
    if (std::find(known_.begin(), known_.end(), k.str()) == known_.end()) {
      context_->Fail(LineOf(v), Key(std::string(k.str()).c_str()), "unknown key");
      return;
    }
  }
}

}  // namespace builder
