// Reading a project file and building its installer.
#include "builder/project.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_WINDOWS_COMPAT 0
#include <toml++/toml.h>

#include "builder/payload_writer.h"
#include "payload/archive.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

core::String ToString(const std::string& s) {
  return core::String(s.data(), static_cast<int>(s.size()));
}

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

// What all readers of one project file share: its name, its folder and the first error.
struct Context {
  std::string name;
  std::string directory;
  std::string error;

  bool Failed() const { return !error.empty(); }
  void Fail(int line, const std::string& key, const std::string& message) {
    if (Failed()) return;
    error = name;
    if (line > 0) error += ":" + std::to_string(line);
    error += ": " + key + ": " + message;
  }
};

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// One table of the project: typed reads of its keys, with the keys that were read remembered
// so that Finish can name the first unknown one.
class Table {
 public:
  Table(Context* context, const toml::table* table, std::string path)
      : context_(context), table_(table), path_(std::move(path)) {}

  bool Present() const { return table_ != nullptr; }
  bool Has(const char* key) const { return table_ != nullptr && table_->get(key) != nullptr; }
  std::string Key(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
  int Line() const { return table_ == nullptr ? 0 : LineOf(*table_); }
  Context* context() const { return context_; }

  // The node of key, or null; marks the key as known.
  const toml::node* Get(const char* key) {
    known_.push_back(key);
    if (table_ == nullptr || context_->Failed()) return nullptr;
    return table_->get(key);
  }

  void Fail(const toml::node* node, const char* key, const std::string& message) {
    context_->Fail(node != nullptr ? LineOf(*node) : Line(), Key(key), message);
  }
  void Expected(const toml::node& node, const char* key, const std::string& what) {
    Fail(&node, key, "expected " + what + ", found " + TypeName(node));
  }

  bool Text(const char* key, std::string* out) {
    const toml::node* node = Get(key);
    if (node == nullptr) return false;
    if (!node->is_string()) {
      Expected(*node, key, "a text");
      return false;
    }
    *out = node->as_string()->get();
    return true;
  }
  bool Text(const char* key, core::String* out) {
    std::string s;
    if (!Text(key, &s)) return false;
    *out = ToString(s);
    return true;
  }
  // A required text: missing is an error.
  bool RequiredText(const char* key, const std::string& what, core::String* out) {
    if (Text(key, out)) return true;
    if (!context_->Failed() && !Has(key))
      context_->Fail(Line(), Key(key), "missing; expected " + what);
    return false;
  }

  bool Bool(const char* key, bool* out) {
    const toml::node* node = Get(key);
    if (node == nullptr) return false;
    if (!node->is_boolean()) {
      Expected(*node, key, "true or false");
      return false;
    }
    *out = node->as_boolean()->get();
    return true;
  }

  bool Int(const char* key, int64_t min, int64_t max, int64_t* out) {
    const toml::node* node = Get(key);
    if (node == nullptr) return false;
    if (!node->is_integer()) {
      Expected(*node, key, Range(min, max));
      return false;
    }
    const int64_t v = node->as_integer()->get();
    if (v < min || v > max) {
      Fail(node, key, "expected " + Range(min, max) + ", found " + std::to_string(v));
      return false;
    }
    *out = v;
    return true;
  }
  template <typename T>
  bool Number(const char* key, int64_t min, int64_t max, T* out) {
    int64_t v = 0;
    if (!Int(key, min, max, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  }
  bool U32(const char* key, uint32_t* out) { return Number(key, 0, 0xFFFFFFFFll, out); }
  bool U8(const char* key, uint8_t* out) { return Number(key, 0, 255, out); }

  bool Double(const char* key, double* out) {
    const toml::node* node = Get(key);
    if (node == nullptr) return false;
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

  // A colour: "#RRGGBB" or a whole number holding the Windows colour value 0x00BBGGRR.
  bool Color(const char* key, uint32_t* out) {
    const toml::node* node = Get(key);
    if (node == nullptr) return false;
    if (node->is_integer()) {
      const int64_t v = node->as_integer()->get();
      if (v >= 0 && v <= 0xFFFFFF) {
        *out = static_cast<uint32_t>(v);
        return true;
      }
    } else if (node->is_string()) {
      const std::string& s = node->as_string()->get();
      if (s.size() == 7 && s[0] == '#' &&
          s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
        const uint32_t rgb = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
        *out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        return true;
      }
    }
    Fail(node, key, "expected a colour as \"#RRGGBB\" or a number from 0 to 16777215");
    return false;
  }

  // One of the names (giving its value) or a whole number in [min, max].
  template <typename T>
  bool Choice(const char* key, const std::vector<std::pair<const char*, int64_t>>& names,
              int64_t min, int64_t max, T* out) {
    const toml::node* node = Get(key);
    if (node == nullptr) return false;
    if (node->is_string()) {
      const std::string& s = node->as_string()->get();
      for (const auto& [name, value] : names) {
        if (s == name) {
          *out = static_cast<T>(value);
          return true;
        }
      }
    } else if (node->is_integer()) {
      const int64_t v = node->as_integer()->get();
      if (v >= min && v <= max) {
        *out = static_cast<T>(v);
        return true;
      }
    }
    std::string list;
    for (const auto& [name, value] : names)
      list += std::string(list.empty() ? "" : ", ") + "\"" + name + "\"";
    Fail(node, key, "expected one of " + list + " or " + Range(min, max));
    return false;
  }

  // A local date and time (or a date alone) as a file timestamp.
  bool Timestamp(const char* key, core::FileTimestamp* out) {
    const toml::node* node = Get(key);
    if (node == nullptr) return false;
    if (node->is_date_time() && !node->as_date_time()->get().offset) {
      const toml::date_time& dt = node->as_date_time()->get();
      *out = Stamp(dt.date);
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

  // The contents of the file named by the text of key (relative to the project's folder).
  bool FileContents(const char* key, core::String* out) {
    std::string name;
    if (!Text(key, &name)) return false;
    if (!ReadWholeFile((fs::path(context_->directory) / name).string(), out)) {
      Fail(Get(key), key, "cannot read the file \"" + name + "\"");
      return false;
    }
    return true;
  }

  // The sub-table key, or an absent table (when missing, or on a type error).
  Table Sub(const char* key) {
    const toml::node* node = Get(key);
    if (node == nullptr) return Table(context_, nullptr, Key(key));
    if (!node->is_table()) {
      Expected(*node, key, "a table");
      return Table(context_, nullptr, Key(key));
    }
    return Table(context_, node->as_table(), Key(key));
  }

  // The tables of the array of tables key ([[key]]).
  std::vector<Table> Tables(const char* key) {
    std::vector<Table> result;
    const toml::node* node = Get(key);
    if (node == nullptr) return result;
    if (!node->is_array_of_tables()) {
      Expected(*node, key, "tables written as [[" + Key(key) + "]]");
      return result;
    }
    int i = 0;
    for (const toml::node& item : *node->as_array()) {
      result.emplace_back(context_, item.as_table(), Key(key) + "[" + std::to_string(++i) + "]");
    }
    return result;
  }

  // Fails on the first key of the table that no read asked for.
  void Finish() {
    if (table_ == nullptr || context_->Failed()) return;
    for (const auto& [k, v] : *table_) {
      if (std::find(known_.begin(), known_.end(), k.str()) == known_.end()) {
        context_->Fail(LineOf(v), Key(std::string(k.str()).c_str()), "unknown key");
        return;
      }
    }
  }

  const toml::table* raw() const { return table_; }

 private:
  static std::string Range(int64_t min, int64_t max) {
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  }
  static core::FileTimestamp Stamp(const toml::date& d) {
    core::FileTimestamp t;
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    return t;
  }

  Context* context_;
  const toml::table* table_;
  std::string path_;
  std::vector<std::string> known_;
};

// --- option words ----------------------------------------------------------------------------

struct Switch {
  const char* name;
  int word;  // 1, 2 or 3
  uint32_t bit;
  bool on_by_default;
};

const Switch kSwitches[] = {
    {"uninstall_first", 1, payload::kF1UninstallFirst, false},
    {"start_menu_uninstall_shortcut", 1, payload::kF1StartMenuUninstallShortcut, true},
    {"uninstaller", 1, payload::kF1KeepUninstallInformation, true},
    {"ask_before_removing_fonts", 1, payload::kF1AskBeforeRemovingFonts, false},
    {"keep_log", 1, payload::kF1KeepLog, true},
    {"ask_directory", 1, payload::kF1AskForDirectory, true},
    {"single_instance", 1, payload::kF1SingleInstallation, true},
    {"silent_uninstall", 1, payload::kF1SilentUninstall, false},
    {"remove_install_folder", 1, payload::kF1DeleteInstallationFolder, false},
    {"replace_new_at_restart", 1, payload::kF1ReplaceNewAtRestart, false},
    {"autoexec_path", 1, payload::kF1EditAutoexecPath, false},
    {"restart_required", 1, payload::kF1RestartRequired, false},
    {"keep_background_picture", 1, payload::kF1KeepBackgroundPicture, false},
    {"ask_before_removing_shared", 1, payload::kF1AskBeforeRemovingShared, false},
    {"verify_writes", 1, payload::kF1VerifyWrites, false},
    {"clear_attributes", 1, payload::kF1ClearAttributes, true},
    {"log_source_names", 1, payload::kF1LogSourceNames, false},
    {"no_cancel", 1, payload::kF1NoCancel, false},
    {"no_completion_notice", 1, payload::kF1NoCompletionNotice, false},
    {"capture_pre_installation_batch", 1, payload::kF1CapturePreInstallationBatch, false},
    {"capture_post_installation_batch", 1, payload::kF1CapturePostInstallationBatch, false},
    {"capture_installation_exit_batch", 1, payload::kF1CaptureInstallationExitBatch, false},
    {"capture_uninstall_batch1", 1, payload::kF1CaptureUninstallBatch1, false},
    {"capture_uninstall_batch2", 1, payload::kF1CaptureUninstallBatch2, false},
    {"update_without_asking", 1, payload::kF1UpdateWithoutAsking, false},
    {"no_installer_window", 1, payload::kF1NoInstallerWindow, false},
    {"confirm_directory", 1, payload::kF1ConfirmDirectory, false},
    {"test_checksums", 2, payload::kF2TestChecksums, true},
    {"desktop_uninstall_shortcut", 2, payload::kF2DesktopUninstallShortcut, false},
    {"start_menu_page", 2, payload::kF2StartMenuPage, true},
    {"errors_in_automatic_mode", 2, payload::kF2ErrorsInAutomaticMode, false},
    {"compare_versions", 2, payload::kF2CompareVersions, true},
    {"local_drives_only", 2, payload::kF2LocalDrivesOnly, false},
    {"uninstall_folder_shortcut", 2, payload::kF2UninstallFolderShortcut, false},
    {"maximized_window", 2, payload::kF2MaximizedWindow, false},
    {"ask_restart", 2, payload::kF2AskRestartWhenAutomatic, true},
    {"fixed_window_title", 2, payload::kF2FixedWindowTitle, false},
    {"no_greeting", 2, payload::kF2NoGreeting, false},
    {"version_warning", 2, payload::kF2VersionWarning, false},
    {"offer_start", 2, payload::kF2RestartAfterUninstall, false},
    {"copy_readmes", 2, payload::kF2CopyReadmes, false},
    {"copy_licences", 2, payload::kF2CopyLicences, false},
    {"sixty_four_bit", 2, payload::kF2SixtyFourBit, false},
    {"quiet_status", 2, payload::kF2QuietStatus, false},
    {"grant_folder_rights", 2, payload::kF2GrantFolderRights, false},
    {"progress_page", 2, payload::kF2ProgressPage, true},
    {"dialog_icons", 2, payload::kF2DialogIcons, false},
    {"restart_marker", 2, payload::kF2RestartMarker, false},
    {"keep_log_on_uninstall", 2, payload::kF2KeepLogOnUninstall, false},
    {"no_removable_drives", 2, payload::kF2NoRemovableDrives, false},
    {"no_uninstaller_on_removable", 2, payload::kF2NoUninstallerOnRemovable, false},
    {"offer_log", 2, payload::kF2SummaryViewLog, false},
    {"bind_imports", 2, payload::kF2BindImports, false},
    {"start_menu_log_shortcut", 2, payload::kF2StartMenuLogShortcut, false},
    {"capture_upgrade_batch", 2, payload::kF2CaptureUpgradeBatch, false},
    {"capture_reinstall_batch", 2, payload::kF2CaptureReinstallBatch, false},
    {"grant_shared_folder_rights", 2, payload::kF2GrantSharedFolderRights, false},
    {"reinstall_only_same_version", 3, payload::kF3ReinstallBatchOnlySameVersion, false},
    {"restore_point", 3, payload::kF3RestorePoint, false},
    {"open_file_ticked", 3, payload::kF3ExitFileTicked, false},
    {"stripped_uninstaller", 3, payload::kF3StrippedUninstaller, true},
};

void ReadOptions(Table table, SettingsData* s) {
  uint32_t* words[4] = {nullptr, &s->F1, &s->F2, &s->F3};
  bool raw[4] = {false, false, false, false};
  raw[1] = table.U32("f1", &s->F1);
  raw[2] = table.U32("f2", &s->F2);
  raw[3] = table.U32("f3", &s->F3);
  for (const Switch& sw : kSwitches) {
    bool on = sw.on_by_default;
    const bool given = table.Bool(sw.name, &on);
    if (!given && raw[sw.word]) continue;
    if (on) {
      *words[sw.word] |= sw.bit;
    } else {
      *words[sw.word] &= ~sw.bit;
    }
  }
  table.Finish();
}

// --- texts and lists -------------------------------------------------------------------------

// [[licence]] and [[readme]]: each a file or a text.
void ReadTexts(Table& parent, const char* key, int max, std::vector<core::String>* out) {
  for (Table t : parent.Tables(key)) {
    core::String text;
    if (t.Has("file") == t.Has("text")) {
      t.context()->Fail(t.Line(), t.Key("file"), "expected exactly one of file and text");
      return;
    }
    if (!t.FileContents("file", &text)) t.Text("text", &text);
    t.Finish();
    out->push_back(text);
  }
  if (static_cast<int>(out->size()) > max && !parent.context()->Failed()) {
    parent.context()->Fail(parent.Line(), key,
                           "expected at most " + std::to_string(max) + " entries, found " +
                               std::to_string(out->size()));
  }
}

void ReadDeletions(Table& root, SettingsData* s) {
  for (Table t : root.Tables("delete")) {
    payload::FileDeletion rule;
    t.RequiredText("files", "a text naming the files to delete", &rule.file_specification);
    t.Choice("condition",
             {{"always", 0},
              {"date-equal", 1},
              {"date-from", 2},
              {"date-until", 3},
              {"size-equal", 4},
              {"size-at-least", 5},
              {"size-at-most", 6}},
             0, 255, &rule.condition);
    if (t.Has("value") && t.raw()->get("value")->is_integer()) {
      int64_t v = 0;
      t.Int("value", INT64_MIN, INT64_MAX, &v);
      rule.condition_value = ToString(std::to_string(v));
    } else {
      t.Text("value", &rule.condition_value);
    }
    t.U32("options", &rule.options);
    bool at_restart = false;
    if (t.Bool("at_restart", &at_restart) && at_restart) rule.options |= 0x2;
    t.Finish();
    s->deletion_rules.push_back(rule);
  }
  if (s->deletion_rules.size() > 1001) {
    root.context()->Fail(root.Line(), "delete", "expected at most 1001 deletion rules");
  }
}

void ReadAssociations(Table& root, SettingsData* s) {
  for (Table t : root.Tables("association")) {
    payload::FileAssociation a;
    t.U32("flags", &a.flags);
    bool default_verb = false;
    if (t.Bool("default_verb", &default_verb) && default_verb) a.flags |= 0x1;
    t.RequiredText("extension", "a text such as \".txt\"", &a.extension);
    t.Text("type", &a.file_type);
    t.Text("description", &a.description);
    t.Text("verb", &a.verb);
    t.Text("label", &a.verb_label);
    t.Text("command", &a.command);
    t.Text("language", &a.language);
    t.Text("icon", &a.icon);
    t.Finish();
    s->associations.push_back(a);
  }
}

void ReadShortcuts(Table& root, SettingsData* s) {
  for (Table t : root.Tables("shortcut")) {
    payload::ShortcutEntry e;
    t.RequiredText("target", "a text naming the shortcut's target", &e.target);
    t.Text("name", &e.name);
    t.Text("icon", &e.icon);
    t.Text("arguments", &e.arguments);
    t.Text("working_folder", &e.working_folder);
    t.Bool("desktop", &e.desktop);
    e.start_menu = true;
    t.Bool("start_menu", &e.start_menu);
    t.Bool("startup", &e.startup);
    t.Text("extra_folder", &e.extra_folder);
    t.Choice("show", {{"normal", 0}, {"minimized", 1}, {"maximized", 2}}, 0, 255, &e.show_mode);
    t.Bool("not_recorded", &e.not_recorded);
    t.Finish();
    s->shortcuts.push_back(e);
  }
}

void ReadRegistry(Table& root, SettingsData* s) {
  for (Table t : root.Tables("registry")) {
    payload::UninstallData r;
    t.RequiredText("path", "a registry path with a value name", &r.value_path);
    t.Choice("type", {{"string", 1}, {"expand", 2}, {"dword", 4}}, 0, 255, &r.type);
    if (r.type == 0) r.type = 1;
    if (t.Has("value") && t.raw()->get("value")->is_integer()) {
      uint32_t v = 0;
      t.U32("value", &v);
      r.data = ToString(std::to_string(v));
    } else {
      t.Text("value", &r.data);
    }
    t.Finish();
    s->registry_values.push_back(r);
  }
}

void ReadAutoClose(Table& root, SettingsData* s) {
  for (Table t : root.Tables("auto_close")) {
    payload::AutoCloseEntry e;
    t.Text("class", &e.window_class);
    t.Text("title", &e.window_title);
    t.Text("name", &e.display_name);
    if (e.window_class.IsEmpty() && e.window_title.IsEmpty() && !t.context()->Failed()) {
      t.context()->Fail(t.Line(), t.Key("class"), "expected a window class or a title (or both)");
    }
    t.Choice("action", {{"close", 0}, {"quit", 1}, {"ask", 2}}, 0, 255, &e.action);
    e.moments = payload::kAutoCloseDuringInstallation;
    t.Choice(
        "during",
        {{"install", payload::kAutoCloseDuringInstallation},
         {"uninstall", payload::kAutoCloseDuringUninstallation},
         {"both", payload::kAutoCloseDuringInstallation | payload::kAutoCloseDuringUninstallation}},
        0, 255, &e.moments);
    t.Finish();
    s->auto_close.push_back(e);
  }
  if (s->auto_close.size() > 1000) {
    root.context()->Fail(root.Line(), "auto_close", "expected at most 1000 entries");
  }
}

void ReadFirewall(Table& root, SettingsData* s) {
  for (Table t : root.Tables("firewall")) {
    std::string target, name;
    t.Text("target", &target);
    if (target.empty() && !t.context()->Failed()) {
      t.context()->Fail(t.Line(), t.Key("target"),
                        "missing; expected a port number or a program path");
    }
    if (!t.Text("name", &name)) name = target;
    uint32_t protocols = 0;
    const bool port =
        !target.empty() && target.find_first_not_of("0123456789") == std::string::npos;
    if (port) protocols = 1;
    t.Choice("protocols", {{"tcp", 1}, {"udp", 2}, {"both", 3}}, 0, 3, &protocols);
    bool keep = false;
    t.Bool("keep", &keep);
    t.Finish();
    if (target.find(';') != std::string::npos || name.find(';') != std::string::npos) {
      t.context()->Fail(t.Line(), t.Key("name"), "expected a text without ';'");
    }
    std::string line =
        target + ";" + name + ";" + std::to_string(protocols) + ";" + (keep ? "1" : "0") + "\r\n";
    s->firewall_list.Append(line.data(), static_cast<int>(line.size()));
  }
}

// --- languages -------------------------------------------------------------------------------

using StringTable = std::map<int, core::String>;

void ReadStrings(Table t, StringTable* out) {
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
    if (!t.Text(key.c_str(), &text)) return;
    (*out)[static_cast<int>(n)] = text;
  }
}

bool ParseLanguageFile(const std::string& text, const std::string& name, StringTable* strings,
                       std::string* language_name, std::string* error) {
  toml::parse_result parsed = toml::parse(text, name);
  Context context{name, "", ""};
  if (!parsed) {
    context.error = name + ":" + std::to_string(parsed.error().source().begin.line) +
                    ": syntax error: " + std::string(parsed.error().description());
    *error = context.error;
    return false;
  }
  Table root(&context, &parsed.table(), "");
  core::String n;
  root.RequiredText("name", "the language's name", &n);
  *language_name = std::string(n.Text(), n.Length());
  ReadStrings(root.Sub("strings"), strings);
  root.Finish();
  *error = context.error;
  return !context.Failed();
}

void ReadLanguages(Table& root, SettingsData* s) {
  Context* context = root.context();
  StringTable english;
  std::string english_name, error;
  if (!ParseLanguageFile(kEnglishLanguageTable, "english.toml", &english, &english_name, &error)) {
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
    if (t.Text("file", &file)) {
      core::String bytes;
      const std::string path = (fs::path(context->directory) / file).string();
      if (!ReadWholeFile(path, &bytes)) {
        t.Fail(t.Get("file"), "file", "cannot read the file \"" + file + "\"");
      } else {
        StringTable own;
        std::string own_name;
        if (!ParseLanguageFile(std::string(bytes.Text(), bytes.Length()), file, &own, &own_name,
                               &error)) {
          if (!context->Failed()) context->error = error;
        }
        for (auto& [n, text] : own) table[n] = text;
        if (name.empty()) name = own_name;
      }
    }
    ReadStrings(t.Sub("strings"), &table);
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
  int count = 0;
  for (const StringTable& t : tables) {
    if (!t.empty()) count = std::max(count, t.rbegin()->first + 1);
  }
  s->language_names.clear();
  for (const std::string& n : names) s->language_names.push_back(ToString(n));
  s->strings.assign(count, std::vector<core::String>(names.size()));
  for (size_t l = 0; l < tables.size(); ++l) {
    for (const auto& [n, text] : tables[l]) s->strings[n][l] = text;
  }
}

// --- files -----------------------------------------------------------------------------------

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool Matches(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*')
    return Matches(pattern + 1, name) || (*name != '\0' && Matches(pattern, name + 1));
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && Matches(pattern + 1, name + 1);
}

std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

core::FileTimestamp SourceTime(const std::string& path) {
  core::FileTimestamp t;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return t;
  const time_t when = info.st_mtime;
  const std::tm* utc = std::gmtime(&when);
  if (utc == nullptr) return t;
  t.year = utc->tm_year + 1900;
  t.month = utc->tm_mon + 1;
  t.day = utc->tm_mday;
  t.hour = utc->tm_hour;
  t.minute = utc->tm_min;
  t.second = utc->tm_sec;
  return t;
}

// The files that source names (path, name in the archive relative to the source's base).
bool ListSources(Table& t, const std::string& source, bool recursive_given, bool recursive,
                 std::vector<std::pair<std::string, std::string>>* out) {
  const fs::path full = fs::path(t.context()->directory) / source;
  const std::string leaf = full.filename().string();
  std::error_code ec;
  std::vector<std::pair<std::string, std::string>> found;
  if (HasWildcard(leaf)) {
    const fs::path base = full.parent_path();
    if (HasWildcard(base.string())) {
      t.Fail(t.Get("source"), "source", "expected wildcards only in the last part of the path");
      return false;
    }
    if (!fs::is_directory(base, ec)) {
      t.Fail(t.Get("source"), "source",
             "no such folder: \"" + fs::path(source).parent_path().string() + "\"");
      return false;
    }
    auto take = [&](const fs::directory_entry& e) {
      if (e.is_regular_file(ec) && Matches(leaf.c_str(), e.path().filename().string().c_str())) {
        found.emplace_back(e.path().string(), e.path().lexically_relative(base).generic_string());
      }
    };
    if (recursive) {
      for (const auto& e : fs::recursive_directory_iterator(base, ec)) take(e);
    } else {
      for (const auto& e : fs::directory_iterator(base, ec)) take(e);
    }
    if (found.empty()) {
      t.Fail(t.Get("source"), "source", "\"" + source + "\" matches no file");
      return false;
    }
  } else if (fs::is_directory(full, ec)) {
    if (!recursive_given) recursive = true;
    auto take = [&](const fs::directory_entry& e) {
      if (e.is_regular_file(ec)) {
        found.emplace_back(e.path().string(), e.path().lexically_relative(full).generic_string());
      }
    };
    if (recursive) {
      for (const auto& e : fs::recursive_directory_iterator(full, ec)) take(e);
    } else {
      for (const auto& e : fs::directory_iterator(full, ec)) take(e);
    }
  } else if (fs::is_regular_file(full, ec)) {
    found.emplace_back(full.string(), leaf);
  } else {
    t.Fail(t.Get("source"), "source", "no such file or folder: \"" + source + "\"");
    return false;
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

const std::vector<std::pair<const char*, int64_t>> kKinds = {
    {"plain", 0},   {"shared", 1},     {"font", 4},         {"startup", 5},
    {"system", 6},  {"com-server", 7}, {"type-library", 8}, {"versioned", 9},
    {"driver", 10}, {"package", 11},   {"applet", 12}};

void ReadFiles(Table& root, Project* project) {
  for (Table t : root.Tables("file")) {
    Context* context = t.context();
    std::string source;
    if (!t.Text("source", &source)) {
      if (!context->Failed())
        context->Fail(t.Line(), t.Key("source"), "missing; expected a file, folder or pattern");
      return;
    }
    bool recursive = false;
    const bool recursive_given = t.Bool("recursive", &recursive);
    std::string folder, rename;
    t.Text("folder", &folder);
    const bool renamed = t.Text("name", &rename);

    ArchiveFile proto;
    t.Choice("kind", kKinds, 0, 0xFFFFFFFFll, &proto.kind);
    uint32_t overwrite = 0x4;
    t.Choice("overwrite",
             {{"always", 0x4},
              {"if-exists", 0x8},
              {"if-absent", 0xC},
              {"if-not-newer", 0x10},
              {"no-test", 0}},
             0, 0x1C, &overwrite);
    proto.options = overwrite;
    uint32_t raw = 0;
    if (t.U32("options", &raw)) proto.options |= raw;
    const std::pair<const char*, uint32_t> bits[] = {{"desktop_shortcut", 0x1},
                                                     {"start_menu_shortcut", 0x2},
                                                     {"shared", 0x20},
                                                     {"to_uninstall_folder", 0x40}};
    for (const auto& [key, bit] : bits) {
      bool on = false;
      if (t.Bool(key, &on) && on) proto.options |= bit;
    }
    const toml::node* attributes = t.Get("attributes");
    if (attributes != nullptr) {
      if (attributes->is_integer()) {
        t.U32("attributes", &proto.attributes);
      } else if (attributes->is_array()) {
        proto.attributes = 0;
        for (const toml::node& a : *attributes->as_array()) {
          static const std::pair<const char*, uint32_t> kNames[] = {
              {"read-only", 0x1}, {"hidden", 0x2},      {"system", 0x4},
              {"archive", 0x20},  {"temporary", 0x100}, {"offline", 0x1000}};
          bool ok = false;
          for (const auto& [name, bit] : kNames) {
            if (a.is_string() && a.as_string()->get() == name) {
              proto.attributes |= bit;
              ok = true;
            }
          }
          if (!ok) {
            t.Fail(&a, "attributes",
                   "expected a list of \"read-only\", \"hidden\", \"system\", \"archive\", "
                   "\"temporary\", \"offline\"");
          }
        }
      } else {
        t.Expected(*attributes, "attributes", "a list of attribute names or a whole number");
      }
    }
    int texts = 0;
    for (const char* key : {"text", "version", "font_name", "applet_name", "shortcut_name"}) {
      if (t.Text(key, &proto.kind_text)) ++texts;
    }
    if (texts > 1) {
      context->Fail(t.Line(), t.Key("text"),
                    "expected only one of text, version, font_name, applet_name, shortcut_name");
    }
    t.Text("shortcut_icon", &proto.shortcut_icon);
    t.Text("shortcut_arguments", &proto.shortcut_arguments);
    t.Text("shortcut_working_folder", &proto.shortcut_working_folder);
    t.Text("destination", &proto.destination_override);
    t.U32("package_option", &proto.package_option);
    std::string time = "source";
    core::FileTimestamp fixed;
    const toml::node* time_node = t.Get("time");
    bool fixed_time = false;
    if (time_node != nullptr && time_node->is_string()) {
      t.Text("time", &time);
      if (time != "source" && time != "none") {
        t.Fail(time_node, "time", "expected \"source\", \"none\" or a local date and time");
      }
    } else if (time_node != nullptr) {
      fixed_time = t.Timestamp("time", &fixed);
    }
    t.Finish();
    if (context->Failed()) return;

    std::vector<std::pair<std::string, std::string>> found;
    if (!ListSources(t, source, recursive_given, recursive, &found)) return;
    std::error_code ec;
    if (renamed && !fs::is_regular_file(fs::path(context->directory) / source, ec)) {
      t.Fail(t.Get("name"), "name", "expected a source that is one file");
      return;
    }
    std::string prefix = Backslashed(folder);
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    for (auto& [path, relative] : found) {
      ArchiveFile file = proto;
      const std::string name = Backslashed(renamed ? rename : relative);
      file.source_name = ToString(prefix.empty() ? name : prefix + "\\" + name);
      if (!ReadWholeFile(path, &file.contents)) {
        t.Fail(t.Get("source"), "source", "cannot read the file \"" + path + "\"");
        return;
      }
      if (file.contents.Length() > payload::kMaxArchivedFileSize) {
        t.Fail(t.Get("source"), "source", "the file \"" + path + "\" is larger than 1 GiB");
        return;
      }
      if (fixed_time) {
        file.file_time = fixed;
      } else if (time == "source") {
        file.file_time = SourceTime(path);
      }
      if (file.kind == 4 && file.kind_text.IsEmpty()) {
        file.kind_text = ToString(fs::path(path).stem().string());
      }
      project->files.push_back(std::move(file));
      project->file_sources.push_back(path);
    }
  }
}

// --- the sections ----------------------------------------------------------------------------

void ReadProduct(Table t, SettingsData* s) {
  t.RequiredText("name", "the product's name as a text", &s->product_name);
  t.Text("description", &s->product_description);
  t.Text("publisher", &s->Publisher);
  t.Text("version", &s->DisplayVersion);
  if (!t.Text("taskbar_text", &s->TaskbarText)) s->TaskbarText = s->product_name;
  t.Text("uninstall_name", &s->uninstall_name);
  t.Text("registry_key", &s->ProductRegistry);
  Table master = t.Sub("master");
  if (master.Present()) {
    s->F1 |= payload::kF1AddOn;
    master.Text("uninstall_name", &s->master_uninstall_name);
    master.Text("display_name", &s->master_display_name);
    master.Finish();
  }
  t.Finish();
}

void ReadFolders(Table t, SettingsData* s) {
  t.Text("install_dir", &s->default_directory);
  t.Text("shared_path", &s->SharedPath);
  t.Choice("shared_base", {{"program-files", 0}, {"app-data", payload::kSharedBaseAppData}}, 0, 255,
           &s->shared_folder_base);
  t.Text("start_menu", &s->ProductStartMenu);
  s->UninstallSubdir = "Uninstall";
  t.Text("uninstall_subdir", &s->UninstallSubdir);
  s->uninstaller_file_name = "Uninstall.exe";
  t.Text("uninstaller_name", &s->uninstaller_file_name);
  t.Text("install_folder_value", &s->installation_folder_value);
  t.Text("desktop_folder", &s->desktop_folder_name);
  t.FileContents("desktop_folder_icon", &s->desktop_folder_icon);
  t.FileContents("uninstaller_icon", &s->uninstaller_icon);
  t.Finish();
}

void ReadInstall(Table t, SettingsData* s) {
  t.Choice("automatic_mode", {{"command-line", 0}, {"on", 1}, {"off", 2}}, 0, 255,
           &s->automatic_mode_choice);
  t.Choice("administrator", {{"none", 0}, {"required", 1}, {"recommended", 2}}, 0, 255,
           &s->administrator_requirement);
  t.U32("refused_windows", &s->refused_windows_versions);
  t.Text("password", &s->password);
  t.Text("warning_version", &s->warning_version);
  t.Text("minimum_upgradable_version", &s->minimum_upgradable_version);
  t.Number("status_delay", 0, payload::kMaxStatusDelay, &s->status_delay);
  t.U8("shortcut_mode", &s->ShortcutMode);
  t.U32("progress_position", &s->progress_position);
  const toml::node* pages = t.Get("wizard_page_options");
  if (pages != nullptr) {
    const toml::array* list = pages->as_array();
    bool ok = list != nullptr && list->size() <= payload::kWizardPageOptionCount;
    for (size_t i = 0; ok && i < list->size(); ++i) {
      const toml::node& n = *list->get(i);
      ok = n.is_integer() && n.as_integer()->get() >= 0 && n.as_integer()->get() <= 0xFFFFFFFFll;
      if (ok) s->wizard_page_options[i] = static_cast<uint32_t>(n.as_integer()->get());
    }
    if (!ok)
      t.Fail(pages, "wizard_page_options",
             "expected a list of up to 8 whole numbers from 0 to 4294967295");
  }
  core::FileTimestamp date;
  if (t.Timestamp("date", &date)) s->date_value.Set(date.month, date.day, date.year);
  t.Timestamp("uninstaller_time", &s->uninstaller_time);
  t.Text("exit_file", &s->exit_file);
  t.Text("exit_program", &s->exit_program);
  t.Text("second_exit_file", &s->second_exit_file);
  t.Text("notify_install", &s->install_notify_url);
  t.Text("notify_upgrade", &s->upgrade_notify_url);
  t.Text("notify_reinstall", &s->reinstall_notify_url);
  t.Text("notify_uninstall", &s->NotifyURL);
  t.Text("firewall", &s->firewall_list);
  t.Text("root_shortcut_target", &s->root_shortcut_target);
  t.Text("root_shortcut_name", &s->root_shortcut_name);
  t.Finish();
}

void ReadWindow(Table t, SettingsData* s) {
  t.Text("title", &s->title_text);
  s->TitleSize = 36;
  t.Double("title_size", &s->TitleSize);
  s->TitleColor = 0xFFFFFF;
  t.Color("title_color", &s->TitleColor);
  t.U8("title_shadow", &s->TitleShadow);
  t.U8("title_position", &s->TitlePosition);
  t.Text("title_font", &s->TitleFont);
  s->TopColor = 0x800000;
  s->BottomColor = 0x200000;
  t.Color("top_color", &s->TopColor);
  t.Color("bottom_color", &s->BottomColor);
  t.FileContents("background", &s->background_bitmap);
  t.Number("background_tpi", INT32_MIN, INT32_MAX, &s->BitmapTPI);
  t.Number("bitmap_size", 0, payload::kMaxBitmapSize, &s->BitmapSize);
  t.U32("stretch_mode", &s->StretchMode);
  t.U8("side_picture_frame", &s->side_picture_frame);
  t.Text("wizard_subtitle", &s->wizard_subtitle);
  Table sub = t.Sub("subtitle");
  if (sub.Present()) {
    s->subtitle_position = 1;
    sub.Number("position", 1, 255, &s->subtitle_position);
    sub.Color("color", &s->subtitle_color);
    sub.Double("size", &s->subtitle_size);
    sub.RequiredText("text", "the subtitle's text", &s->subtitle_text);
    sub.Text("font", &s->subtitle_font);
    sub.Finish();
  }
  t.Finish();
}

void ReadBatches(Table t, SettingsData* s) {
  t.Text("pre_installation", &s->pre_installation_batch);
  t.Text("post_installation", &s->post_installation_batch);
  t.Text("installation_exit", &s->installation_exit_batch);
  t.Text("uninstall1", &s->UninstallBatch1);
  t.Text("uninstall2", &s->UninstallBatch2);
  t.Text("upgrade", &s->upgrade_batch);
  t.Text("reinstall", &s->reinstall_batch);
  t.Finish();
}

void ReadOutput(Table t, Project* project) {
  OutputOptions& o = project->output;
  t.Text("file", &o.file);
  t.Text("engine", &o.engine);
  t.Bool("packed", &o.packed);
  t.Choice("level",
           {{"fast", static_cast<int64_t>(PackLevel::kFast)},
            {"maximum", static_cast<int64_t>(PackLevel::kMaximum)}},
           0, 1, &o.level);
  t.Number("block_size", 4096, payload::kMaxArchivedFileSize, &o.block_size);
  const toml::node* in_file = t.Get("archive_in_file");
  if (in_file != nullptr) {
    if (in_file->is_boolean()) {
      o.archive_in_file = in_file->as_boolean()->get() ? 1 : 0;
    } else if (!(in_file->is_string() && in_file->as_string()->get() == "auto")) {
      t.Fail(in_file, "archive_in_file", "expected true, false or \"auto\"");
    }
  }
  t.Number("volume_size", 0, INT32_MAX, &o.volume_size);
  project->settings.volume_base_name.Clear();
  t.Text("volume_base_name", &project->settings.volume_base_name);
  t.U32("first_volume_id", &project->settings.first_volume_id);
  t.Choice("order", {{"grouped", 1}, {"project", 0}}, 0, 1, &o.group_files);
  t.Finish();
}

std::string Extension(const core::String& name) {
  const std::string s(name.Text(), name.Length());
  const size_t slash = s.find_last_of('\\');
  const size_t dot = s.find_last_of('.');
  std::string e = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                      ? ""
                      : s.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

void AppendU32(core::String* out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out->Append(bytes, 4);
}

}  // namespace

bool ReadWholeFile(const std::string& path, core::String* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  *out = ToString(buffer.str());
  return true;
}

bool LoadProjectText(const std::string& text, const std::string& name, const std::string& directory,
                     Project* project, std::string* error) {
  *project = Project();
  project->path = name;
  project->directory = directory;
  Context context{name, directory, ""};
  toml::parse_result parsed = toml::parse(text, name);
  if (!parsed) {
    *error = name + ":" + std::to_string(parsed.error().source().begin.line) +
             ": syntax error: " + std::string(parsed.error().description());
    return false;
  }
  Table root(&context, &parsed.table(), "");
  SettingsData& s = project->settings;
  s.product_name.Clear();
  ReadOptions(root.Sub("options"), &s);
  ReadProduct(root.Sub("product"), &s);
  if (!root.Has("product") && !context.Failed()) {
    context.Fail(0, "product.name", "missing; expected the product's name as a text");
  }
  ReadFolders(root.Sub("folders"), &s);
  ReadInstall(root.Sub("install"), &s);
  ReadWindow(root.Sub("window"), &s);
  ReadBatches(root.Sub("batches"), &s);
  ReadTexts(root, "licence", payload::kMaxLicenceTexts, &s.licence_texts);
  ReadTexts(root, "readme", payload::kMaxReadmeTexts, &s.readme_texts);
  ReadDeletions(root, &s);
  ReadAssociations(root, &s);
  ReadShortcuts(root, &s);
  ReadRegistry(root, &s);
  ReadAutoClose(root, &s);
  ReadFirewall(root, &s);
  ReadLanguages(root, &s);
  ReadOutput(root.Sub("output"), project);
  ReadFiles(root, project);
  root.Finish();
  if (context.Failed()) {
    *error = context.error;
    return false;
  }
  if (s.first_volume_id == 0) {
    const core::String seed = s.product_name;
    s.first_volume_id = seed.Checksum() | 1;
  }
  if (project->output.packed) {
    s.F1 |= payload::kF1PackedBlocks;
  } else {
    s.F1 &= ~payload::kF1PackedBlocks;
  }
  if (project->output.group_files) {
    std::vector<size_t> order(project->files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const ArchiveFile& fa = project->files[a];
      const ArchiveFile& fb = project->files[b];
      const std::string ea = Extension(fa.source_name), eb = Extension(fb.source_name);
      if (ea != eb) return ea < eb;
      return std::string(fa.source_name.Text(), fa.source_name.Length()) <
             std::string(fb.source_name.Text(), fb.source_name.Length());
    });
    std::vector<ArchiveFile> files;
    std::vector<std::string> sources;
    for (size_t i : order) {
      files.push_back(std::move(project->files[i]));
      sources.push_back(project->file_sources[i]);
    }
    project->files = std::move(files);
    project->file_sources = std::move(sources);
  }
  return true;
}

bool LoadProject(const std::string& path, Project* project, std::string* error) {
  core::String text;
  if (!ReadWholeFile(path, &text)) {
    *error = path + ": cannot read the project file";
    return false;
  }
  std::string directory = fs::path(path).parent_path().string();
  if (directory.empty()) directory = ".";
  return LoadProjectText(std::string(text.Text(), text.Length()), path, directory, project, error);
}

bool BuildInstaller(const Project& project, const core::String& engine,
                    const std::string& base_name,
                    const std::function<void(const BuildProgress&)>& progress, BuildOutput* output,
                    std::string* error) {
  *output = BuildOutput();
  const OutputOptions& o = project.output;
  SettingsData settings = project.settings;
  if (settings.volume_base_name.IsEmpty()) settings.volume_base_name = ToString(base_name);

  // Records are grouped into blocks whole: a block holds the records that fit in block_size
  // bytes, and a record larger than that has a block of its own.
  std::vector<core::String> contents;
  std::vector<int> files_in_block;
  core::String current;
  int current_files = 0;
  BuildProgress state;
  state.files_total = static_cast<int>(project.files.size());
  for (const ArchiveFile& file : project.files) {
    const core::String record = EncodeFileRecord(file);
    const int64_t size = static_cast<int64_t>(record.Length()) + payload::kRecordLengthSize;
    if (current_files > 0 && current.Length() + size > o.block_size) {
      contents.push_back(std::move(current));
      files_in_block.push_back(current_files);
      current = core::String();
      current_files = 0;
    }
    AppendU32(&current, static_cast<uint32_t>(record.Length()));
    current.Append(record);
    ++current_files;
  }
  if (current_files > 0) {
    contents.push_back(std::move(current));
    files_in_block.push_back(current_files);
  }

  core::String archive;
  const size_t batch = std::max(1u, std::thread::hardware_concurrency());
  for (size_t first = 0; first < contents.size(); first += batch) {
    const size_t last = std::min(contents.size(), first + batch);
    std::vector<core::String> stored;
    if (o.packed) {
      std::vector<BlockSpan> spans;
      for (size_t i = first; i < last; ++i)
        spans.push_back({contents[i].Text(), contents[i].Length()});
      stored = PackBlocks(spans, o.level);
    } else {
      for (size_t i = first; i < last; ++i) stored.push_back(contents[i]);
    }
    for (size_t i = first; i < last; ++i) {
      const core::String& block = stored[i - first];
      AppendU32(&archive, static_cast<uint32_t>(block.Length()));
      AppendU32(&archive, core::Checksum(block.Text(), block.Length()));
      archive.Append(block);
      state.files_done += files_in_block[i];
      state.bytes_in += contents[i].Length();
      state.bytes_out += block.Length() + payload::kBlockHeadSize;
    }
    if (progress) progress(state);
  }
  output->totals = state;

  const bool in_file = o.archive_in_file == 1 ||
                       (o.archive_in_file < 0 && archive.Length() > kAutoArchiveInFileSize);
  settings.archive_in_file = in_file ? 1 : 0;

  ArchiveLayout layout;
  layout.kept_bytes = o.volume_size > 0 ? o.volume_size : -1;
  layout.volume_size = o.volume_size;
  layout.first_volume_identifier = settings.first_volume_id;
  ArchiveImage image;
  image.archive = archive;
  image.archive_size = archive.Length();
  image.archive_checksum = core::Checksum(archive.Text(), archive.Length());
  for (const ArchiveFile& file : project.files) image.file_sizes.Append(file.contents.Length());
  SplitArchive(archive, layout, &image);

  PayloadContents payload_contents;
  payload_contents.settings = EncodeSettings(settings);
  payload_contents.file_sizes = image.file_sizes;
  payload_contents.archive = image.kept;
  payload_contents.archive_size = image.archive_size;
  payload_contents.archive_checksum = image.archive_checksum;
  payload_contents.archive_in_file = in_file;
  core::String why;
  if (!WriteInstaller(engine, payload_contents, &output->installer, &why)) {
    *error = std::string("cannot build the installer: ") + std::string(why.Text(), why.Length());
    return false;
  }
  for (int i = 0; i < image.volumes.Count(); ++i) {
    output->volumes.push_back(image.volumes.At(i));
    const core::String name =
        payload::VolumeFileName(settings.volume_base_name, payload::kFirstVolumeNumber + i);
    output->volume_names.emplace_back(name.Text(), name.Length());
  }
  return true;
}

bool WriteBuildOutput(const BuildOutput& output, const std::string& path, std::string* error) {
  const fs::path target(path);
  std::vector<std::pair<fs::path, fs::path>> moves;  // temporary name, final name
  auto fail = [&](const std::string& message) {
    std::error_code ec;
    for (const auto& [temporary, final_name] : moves) fs::remove(temporary, ec);
    *error = message;
    return false;
  };
  auto write = [&](const fs::path& final_name, const core::String& bytes) {
    fs::path temporary = final_name;
    temporary += ".part";
    moves.emplace_back(temporary, final_name);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.Text(), bytes.Length());
    out.close();
    return static_cast<bool>(out);
  };
  if (!write(target, output.installer)) return fail(path + ": cannot write the installer");
  for (size_t i = 0; i < output.volumes.size(); ++i) {
    const fs::path name = target.parent_path() / output.volume_names[i];
    if (!write(name, output.volumes[i])) return fail(name.string() + ": cannot write the volume");
  }
  for (const auto& [temporary, final_name] : moves) {
    std::error_code ec;
    fs::rename(temporary, final_name, ec);
    if (ec) return fail(final_name.string() + ": cannot write: " + ec.message());
  }
  return true;
}

}  // namespace builder
