// The project's single tables: [product], [folders], [install], [window], [batches] and
// [output].
#include <cstdint>
#include <utility>

#include "builder/project_sections.h"
#include "payload/archive.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace builder {
namespace {

// wizard_page_options: a list of up to kWizardPageOptionCount numbers, the first options in
// order (the numbers before a faulty one are kept).
void ReadWizardPageOptions(Table& t, SettingsData* s) {
  // Taken as a bare node, since the list needs its own checks. Get also marks the key as known for
  // Finish.
  const toml::node* pages = t.Get("wizard_page_options");
  if (pages == nullptr) return;
  const toml::array* list = pages->as_array();
  // The length is settled before anything is stored, so the index below stays under
  // kWizardPageOptionCount and a list that is too long stores nothing.
  bool ok = list != nullptr && list->size() <= payload::kWizardPageOptionCount;
  for (size_t i = 0; ok && i < list->size(); ++i) {
    const toml::node& n = *list->get(i);
    // The type test must come first, because as_integer gives a null pointer for any other kind of
    // node.
    ok = n.is_integer() && n.as_integer()->get() >= 0 && n.as_integer()->get() <= 0xFFFFFFFFll;
    if (ok) s->wizard_page_options[i] = static_cast<uint32_t>(n.as_integer()->get());
  }
  if (!ok)
    t.Fail(pages, "wizard_page_options",
           "expected a list of up to 8 whole numbers from 0 to 4294967295");
}

// The background picture as the installer carries it: a packed DIB (header, palette, pixels).
// A BMP file whose header is the 12-byte core header or the 40-byte information header (the
// ones the installer draws) loses its 14-byte file header; any other file is carried as it is
// (the installer then draws no picture).
void ReadBackground(Table& t, SettingsData* s) {
  core::String bytes;
  // Without the key, or when the file cannot be read, the background in the settings stays as it
  // was.
  if (!t.FileContents("background", &bytes)) return;
  constexpr int kFileHeader = 14;
  // More than 26 bytes are needed, which also makes sure that the four bytes of the header size,
  // 14 to 17, exist.
  if (bytes.Length() > kFileHeader + 12 && bytes[0] == 'B' && bytes[1] == 'M') {
    uint32_t header = 0;
    // The header size is stored with its lowest byte first, so the loop runs from the last byte
    // back: 28 00 00 00 gives 0x28, which is 40. The cast keeps a byte of 0x80 or more from
    // becoming negative where char is signed.
    for (int i = kFileHeader + 3; i >= kFileHeader; --i) {
      header = (header << 8) | static_cast<unsigned char>(bytes[i]);
    }
    // A BMP with a longer header, for example 124 bytes, keeps its file header and is carried
    // whole.
    if (header == 12 || header == 40) bytes.DeleteFirst(kFileHeader);
  }
  s->background_bitmap = std::move(bytes);
}

}  // namespace

void ReadProduct(Table t, SettingsData* s) {
  t.RequiredText("name", "the product's name as a text", &s->product_name);
  t.Text("description", &s->product_description);
  t.Text("publisher", &s->Publisher);
  t.Text("version", &s->DisplayVersion);
  // The name has to be read before this line, as it stands in for an absent taskbar text. A
  // taskbar text given as "" is kept empty.
  if (!t.Text("taskbar_text", &s->TaskbarText)) s->TaskbarText = s->product_name;
  t.Text("uninstall_name", &s->uninstall_name);
  t.Text("registry_key", &s->ProductRegistry);
  Table master = t.Sub("master");
  // The presence of the table alone makes the add-on, even when it holds no keys. The bit is added
  // to F1 so that the other options in the word survive.
  if (master.Present()) {
    s->F1 |= payload::kF1AddOn;
    master.Text("uninstall_name", &s->master_uninstall_name);
    master.Text("display_name", &s->master_display_name);
    // A nested table needs its own Finish, since the parent's checks only the parent's direct
    // keys.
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
  // Defaults are stored first and the read writes over them only when the key is present. The same
  // pattern serves the uninstaller's name below and the sizes and colours in ReadWindow.
  s->UninstallSubdir = "Uninstall";
  t.Text("uninstall_subdir", &s->UninstallSubdir);
  s->uninstaller_file_name = "Uninstall.exe";
  t.Text("uninstaller_name", &s->uninstaller_file_name);
  t.Text("install_folder_value", &s->installation_folder_value);
  t.Text("desktop_folder", &s->desktop_folder_name);
  // The project names a file, but the settings receive its contents, for both icons.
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
  ReadWizardPageOptions(t, s);
  core::FileTimestamp date;
  // Only the day is kept from "date", so a time written with it is dropped. Set takes month, day,
  // year in that order.
  if (t.Timestamp("date", &date)) s->date_value.Set(date.month, date.day, date.year);
  t.Timestamp("uninstaller_time", &s->uninstaller_time);
  t.Text("exit_file", &s->exit_file);
  t.Text("exit_program", &s->exit_program);
  t.Text("second_exit_file", &s->second_exit_file);
  t.Text("notify_install", &s->install_notify_url);
  t.Text("notify_upgrade", &s->upgrade_notify_url);
  t.Text("notify_reinstall", &s->reinstall_notify_url);
  t.Text("notify_uninstall", &s->NotifyURL);
  // ReadFirewall later adds lines to this same list when it runs after this reader.
  t.Text("firewall", &s->firewall_list);
  t.Text("root_shortcut_target", &s->root_shortcut_target);
  t.Text("root_shortcut_name", &s->root_shortcut_name);
  t.Finish();
}

void ReadWindow(Table t, SettingsData* s) {
  t.Text("title", &s->title_text);
  // The sizes are factors: the title is drawn at 26 points times title_size, the subtitle at 16
  // points times its size.
  s->TitleSize = 1.0;
  t.Double("title_size", &s->TitleSize);
  s->TitleColor = 0xFFFFFF;
  t.Color("title_color", &s->TitleColor);
  t.U8("title_shadow", &s->TitleShadow);
  t.U8("title_position", &s->TitlePosition);
  t.Text("title_font", &s->TitleFont);
  // Colours are held with red in the lowest byte, so 0x800000 is a dark blue, written "#000080" in
  // a project, and 0x200000 is "#000020".
  s->TopColor = 0x800000;
  s->BottomColor = 0x200000;
  t.Color("top_color", &s->TopColor);
  t.Color("bottom_color", &s->BottomColor);
  ReadBackground(t, s);
  t.Number("background_tpi", INT32_MIN, INT32_MAX, &s->BitmapTPI);
  t.Number("bitmap_size", 0, payload::kMaxBitmapSize, &s->BitmapSize);
  t.U32("stretch_mode", &s->StretchMode);
  t.U8("side_picture_frame", &s->side_picture_frame);
  t.Text("wizard_subtitle", &s->wizard_subtitle);
  Table sub = t.Sub("subtitle");
  if (sub.Present()) {
    // The subtitle's defaults apply only when [window.subtitle] exists. The position starts at 1,
    // and the range below does not let a project give 0.
    s->subtitle_position = 1;
    sub.Number("position", 1, 255, &s->subtitle_position);
    s->subtitle_color = 0xFEFCEC;  // the installer's own subtitle colour, a light grey-blue
    sub.Color("color", &s->subtitle_color);
    s->subtitle_size = 1.0;
    sub.Double("size", &s->subtitle_size);
    // The text is required only inside the table; a [window] without a subtitle is complete.
    sub.RequiredText("text", "the subtitle's text", &s->subtitle_text);
    sub.Text("font", &s->subtitle_font);
    sub.Finish();
  }
  t.Finish();
}

// Each batch goes through Table::Text, so a character outside code page 1252 fails the project.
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

// Most keys go to the output options, but the volumes' base name and first number belong to the
// settings that the installer carries.
void ReadOutput(Table t, Project* project) {
  OutputOptions& o = project->output;
  t.Text("file", &o.file);
  t.Text("engine", &o.engine);
  t.Bool("packed", &o.packed);
  t.Choice("level",
           {{"fast", static_cast<int64_t>(PackLevel::kFast)},
            {"maximum", static_cast<int64_t>(PackLevel::kMaximum)}},
           0, 1, &o.level);
  t.Choice("packing",
           {{"standard", static_cast<int64_t>(Packing::kStandard)},
            {"lzma", static_cast<int64_t>(Packing::kLzma)}},
           0, 1, &o.packing);
  t.Number("block_size", 4096, payload::kMaxArchivedFileSize, &o.block_size);
  // Read as a bare node because the key takes either a boolean or the text "auto", which no typed
  // reader allows.
  const toml::node* in_file = t.Get("archive_in_file");
  if (in_file != nullptr) {
    if (in_file->is_boolean()) {
      // True gives 1 and false 0, while "auto" and an absent key leave the value that the options
      // started with.
      o.archive_in_file = in_file->as_boolean()->get() ? 1 : 0;
    } else if (!(in_file->is_string() && in_file->as_string()->get() == "auto")) {
      t.Fail(in_file, "archive_in_file", "expected true, false or \"auto\"");
    }
  }
  t.Number("volume_size", 0, INT32_MAX, &o.volume_size);
  // Cleared first so that without the key the name is empty, whatever the settings held before.
  project->settings.volume_base_name.Clear();
  t.Text("volume_base_name", &project->settings.volume_base_name);
  t.U32("first_volume_id", &project->settings.first_volume_id);
  t.Choice("order", {{"grouped", 1}, {"project", 0}}, 0, 1, &o.group_files);
  t.Finish();
}

}  // namespace builder
