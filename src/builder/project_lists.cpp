// The project's lists of tables besides files and languages: licence and readme texts,
// deletion rules, associations, shortcuts, registry values, AutoClose entries, firewall entries.
#include <cstdint>
#include <string>

#include "builder/project_sections.h"
#include "payload/settings_records.h"

namespace builder {
namespace {

// A list entry's "value": a whole number from min to max, kept as its decimal text, or a text.
void ReadValueText(Table& t, int64_t min, int64_t max, core::String* out) {
  if (t.Has("value") && t.raw()->get("value")->is_integer()) {
    int64_t v = 0;
    t.Int("value", min, max, &v);
    *out = ToString(std::to_string(v));
  } else {
    t.Text("value", out);
  }
}

}  // namespace

// Reads one list of texts, each entry naming a file whose contents are taken or giving the text
// itself. The limit max comes from the caller, so licences and readmes can share this reader.
void ReadTexts(Table& parent, const char* key, int max, std::vector<core::String>* out) {
  for (Table t : parent.Tables(key)) {
    core::String text;
    // Has gives the same answer twice both when the two keys are present and when neither is, so
    // one comparison catches both faults.
    if (t.Has("file") == t.Has("text")) {
      t.context()->Fail(t.Line(), t.Key("file"), "expected exactly one of file and text");
      return;
    }
    // FileContents also returns false for a file that cannot be read, but the project has then
    // failed and Text finds nothing, so the error about the file stays.
    if (!t.FileContents("file", &text)) t.Text("text", &text);
    t.Finish();
    out->push_back(text);
  }
  // The count is checked after the loop so that the message can tell how many entries were found.
  // It covers what out already held as well.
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
    // A number from 0 to 255 is accepted in place of a name.
    t.Choice("condition",
             {{"always", 0},
              {"date-equal", 1},
              {"date-from", 2},
              {"date-until", 3},
              {"size-equal", 4},
              {"size-at-least", 5},
              {"size-at-most", 6}},
             0, 255, &rule.condition);
    // What the number means depends on the condition, so any 64-bit value passes here and is kept
    // as decimal text: 4096 becomes "4096".
    ReadValueText(t, INT64_MIN, INT64_MAX, &rule.condition_value);
    t.U32("options", &rule.options);
    bool at_restart = false;
    // The named switch only adds its bit to the raw options: options = 1 with at_restart = true
    // gives 3, while at_restart = false leaves options as given.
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
    // As with at_restart, true adds bit 0x1 to the raw flags and false takes nothing away.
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
    // Set before the read because Bool leaves its target alone when the key is absent. A shortcut
    // is therefore in the start menu unless the project says start_menu = false.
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
    // The numbers are the Windows registry types REG_SZ, REG_EXPAND_SZ and REG_DWORD.
    t.Choice("type", {{"string", 1}, {"expand", 2}, {"dword", 4}}, 0, 255, &r.type);
    // Type 0 counts as not given and becomes a string, also when the project writes the number 0
    // itself.
    if (r.type == 0) r.type = 1;
    // The whole-number range is that of an unsigned 32-bit value. The number does not choose the
    // type: value = 5 without a type is stored as the string "5".
    ReadValueText(t, 0, 0xFFFFFFFFll, &r.data);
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
    // An entry with neither text would have nothing to find a window by. The Failed test skips the
    // check when a faulty key is what left the texts empty.
    if (e.window_class.IsEmpty() && e.window_title.IsEmpty() && !t.context()->Failed()) {
      t.context()->Fail(t.Line(), t.Key("class"), "expected a window class or a title (or both)");
    }
    t.Choice("action", {{"close", 0}, {"quit", 1}, {"ask", 2}}, 0, 255, &e.action);
    // The default must be in place before Choice, which overwrites it only when "during" is given.
    // The two moments are bits, so "both" is their union.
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
    // The target must be a text even for a port: target = "8080" is read, while target = 8080
    // fails in Text as a whole number.
    if (target.empty() && !t.context()->Failed()) {
      t.context()->Fail(t.Line(), t.Key("target"),
                        "missing; expected a port number or a program path");
    }
    // Only an absent name falls back to the target; a name given as "" stays empty.
    if (!t.Text("name", &name)) name = target;
    uint32_t protocols = 0;
    // A target made of digits alone is a port, and anything else is taken as a program path.
    const bool port =
        !target.empty() && target.find_first_not_of("0123456789") == std::string::npos;
    // A port without "protocols" gets tcp, a program path keeps 0. Choice then overwrites either
    // when the key is given.
    if (port) protocols = 1;
    t.Choice("protocols", {{"tcp", 1}, {"udp", 2}, {"both", 3}}, 0, 3, &protocols);
    bool keep = false;
    t.Bool("keep", &keep);
    t.Finish();
    // The semicolon separates the four fields of a line, so one inside a text would shift the
    // fields after it.
    if (target.find(';') != std::string::npos || name.find(';') != std::string::npos) {
      t.context()->Fail(t.Line(), t.Key("name"), "expected a text without ';'");
    }
    // The target "8080" with no other keys gives "8080;8080;1;0" and a line end.
    std::string line =
        target + ";" + name + ";" + std::to_string(protocols) + ";" + (keep ? "1" : "0") + "\r\n";
    // Added to the end because ReadInstall fills the same list from the "firewall" key of
    // [install].
    s->firewall_list.Append(line.data(), static_cast<int>(line.size()));
  }
}

}  // namespace builder
