// The settings encoder: every field and list of the settings block as the builder means it, and
// the writer of the exact byte stream that the engine's settings reader reads, language table and
// end marker included. Fields hold what the stream holds (the reader applies the defaults).
#pragma once

#include <cstdint>
#include <vector>

#include "core/date.h"
#include "core/string.h"
#include "payload/settings.h"
#include "payload/settings_records.h"

namespace builder {

struct SettingsData {
  uint32_t F1 = 0;                     // 1
  uint32_t F2 = 0;
  uint32_t F3 = 0;                     // 2
  uint8_t automatic_mode_choice = 0;   // 3
  core::String TaskbarText;            // 4
  core::String title_text;             // 5
  double TitleSize = 0;                // 6
  uint32_t progress_position = 0;      // 7
  uint16_t status_delay = 0;           // 8
  uint8_t ShortcutMode = 0;            // 9
  core::FileTimestamp uninstaller_time;  // 10
  core::String Publisher;              // 11
  core::String product_name = "Product";  // 12
  core::String product_description;    // 13
  uint8_t shared_folder_base = 0;      // 14
  core::String SharedPath;             // 15
  core::String ProductStartMenu;       // 16
  core::String DisplayVersion;         // 17
  core::String default_directory;      // 18
  core::String ProductRegistry;        // 19
  uint32_t BitmapSize = 0;             // 20
  uint32_t StretchMode = 0;            // 21
  std::vector<core::String> licence_texts;  // 22
  std::vector<core::String> readme_texts;   // 23
  core::String UninstallSubdir;        // 24
  core::String volume_base_name = "setup";  // 25: the reader refuses a blank one
  core::String uninstaller_file_name;  // 26
  core::String uninstall_name;         // 27
  core::String installation_folder_value;  // 28
  core::String wizard_subtitle;        // 29
  uint8_t side_picture_frame = 0;      // 30
  uint32_t TitleColor = 0;             // 31
  uint8_t TitleShadow = 0;             // 32
  uint8_t TitlePosition = 0;           // 33
  core::String TitleFont;              // 34
  uint32_t TopColor = 0;               // 35
  uint32_t BottomColor = 0;            // 36
  core::String background_bitmap;      // 37: its length is written first; empty writes 0
  int32_t BitmapTPI = -1;              // 37: written only with bitmap bytes
  uint8_t subtitle_position = 0;       // 38: the other subtitle fields only when not 0
  uint32_t subtitle_color = 0;
  double subtitle_size = 0;
  core::String subtitle_text;
  core::String subtitle_font;
  core::String master_uninstall_name;  // 39: written only with F1 add-on bit
  core::String master_display_name;
  core::String desktop_folder_name;    // 40
  core::String desktop_folder_icon;    // 41
  core::String pre_installation_batch;  // 42
  core::String post_installation_batch;
  core::String installation_exit_batch;
  core::String UninstallBatch1;
  core::String UninstallBatch2;
  core::String upgrade_batch;
  core::String reinstall_batch;
  core::Date date_value;               // 43
  uint32_t refused_windows_versions = 0;  // 44
  uint8_t archive_in_file = 0;         // 45
  uint8_t administrator_requirement = 0;  // 46
  core::String exit_file;              // 47
  core::String exit_program;
  core::String second_exit_file;
  core::String install_notify_url;
  core::String upgrade_notify_url;
  core::String reinstall_notify_url;
  core::String NotifyURL;              // 48
  uint32_t first_volume_id = 0;        // 49
  core::String warning_version;        // 50
  core::String password;               // 51
  core::String minimum_upgradable_version;  // 52
  core::String firewall_list;          // 53
  uint32_t wizard_page_options[payload::kWizardPageOptionCount] = {};  // 54
  core::String uninstaller_icon;       // 55: written only with F1 uninstaller bit
  std::vector<payload::FileDeletion> deletion_rules;    // 56
  std::vector<payload::FileAssociation> associations;   // 57
  std::vector<payload::ShortcutEntry> shortcuts;        // 58 (expand_target is not stored)
  core::String root_shortcut_target;   // 59
  core::String root_shortcut_name;
  std::vector<payload::UninstallData> registry_values;  // 60
  std::vector<payload::AutoCloseEntry> auto_close;      // 61
  // 62, 63: the language names; their count is written as one byte.
  std::vector<core::String> language_names = {"English"};
  // 64: strings[n][l] is string n in language l; a missing text is written empty. The string
  // count is strings.size().
  std::vector<std::vector<core::String>> strings = {{""}};
  uint32_t end_marker = payload::kSettingsEndMarker;  // 65
};

// Where each field begins in an encoded block: offset[k] for field number k (1 to 65; field 2 is
// F3, 1 the F1/F2 pair), -1 for a field that was not written.
struct SettingsLayout {
  static constexpr int kFields = 66;
  int offset[kFields];
};

// The settings block for data, unscrambled and unpacked. Texts stored with a terminating zero
// end at their first zero byte; counted texts and raw fields keep every byte. layout, when not
// null, receives the field offsets.
core::String EncodeSettings(const SettingsData& data, SettingsLayout* layout = nullptr);

}  // namespace builder
