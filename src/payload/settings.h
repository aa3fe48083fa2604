// InstallSettings: the product's installation settings, read once from the unpacked settings
// block in one pass and in a fixed order, with the defaults that depend on other fields. The
// language table that closes the block lives in payload/language.h.
//
// Fields are in stream order. Members named like registry values (TaskbarText, Publisher, ...)
// carry exactly the value that the uninstall registration stores under that name.
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/stream.h"
#include "core/string.h"
#include "core/vector.h"
#include "payload/settings_records.h"

namespace payload {

// Bounds of the settings, each with the corrupt-installer code of its check.
constexpr int kMaxStatusDelay = 9999;          // code 19
constexpr int kMaxBitmapSize = 100;            // code 39
constexpr int kMaxLicenceTexts = 20;           // code 24
constexpr int kMaxReadmeTexts = 20;            // code 26
constexpr int kMaxAssociations = 10000;        // code 36
constexpr int kMaxShortcuts = 10000;           // code 48
constexpr int kMaxRegistryValues = 10000;      // code 37
constexpr int kMaxDeletionRules = 1000;        // code 38: a list holding more refuses the next
constexpr int kMaxAutoCloseEntries = 1000;     // code 41: more than this after an addition
constexpr int kWizardPageOptionCount = 8;

// The settings' corrupt-installer codes.
constexpr int kCorruptStatusDelay = 19;
constexpr int kCorruptBlankText = 21;
constexpr int kCorruptLicenceCount = 24;
constexpr int kCorruptReadmeCount = 26;
constexpr int kCorruptLanguageCount = 30;
constexpr int kCorruptStringCount = 31;
constexpr int kCorruptEndMarker = 32;
constexpr int kCorruptAssociationCount = 36;
constexpr int kCorruptRegistryValueCount = 37;
constexpr int kCorruptDeletionRules = 38;
constexpr int kCorruptBitmapSize = 39;
constexpr int kCorruptAutoCloseEntries = 41;
constexpr int kCorruptShortcutCount = 48;

// The texts that end the two marker-terminated lists (they differ by design of the format).
extern const char kDeletionListEnd[];   // "~~THE END~~"
extern const char kAutoCloseListEnd[];  // "~~THE~END~~"
// The value that must close the settings block.
constexpr uint32_t kSettingsEndMarker = 0xD3E82B97u;

// The automatic-mode byte.
enum : uint8_t {
  kAutomaticModeOn = 1,
  kAutomaticModeOff = 2,  // any other value keeps the command line's choice
};
// The shared-folder base byte: this value selects the common application-data folder, any other
// the common program-files folder.
constexpr uint8_t kSharedBaseAppData = 1;

struct InstallSettings {
  // 1, 2: option words; F1 and F2 together are the product flags (ProductFlags).
  uint32_t F1 = 0;
  uint32_t F2 = 0;
  uint32_t F3 = 0;
  uint8_t automatic_mode_choice = 0;  // 3: as stored; the result is in the command-line options
  core::String TaskbarText;           // 4
  core::String title_text;            // 5: empty shows language string 0 (stored as DisplayTitle)
  double TitleSize = 0;               // 6
  uint32_t progress_position = 0;     // 7: where the progress page is placed
  uint16_t status_delay = 0;          // 8: milliseconds each status text stays at least
  uint8_t ShortcutMode = 0;           // 9
  core::FileTimestamp uninstaller_time;  // 10: given to the uninstaller file
  core::String Publisher;             // 11
  core::String product_name;          // 12: the command line's /n: wins (stored as DisplayName)
  core::String product_description;   // 13: empty -> the product name
  // The payload asked for a 64-bit installation (F2 kF2SixtyFourBit as stored); the bit itself is
  // cleared when redirection control is unavailable.
  bool requested_64bit = false;
  uint8_t shared_folder_base = 0;     // 14
  core::String SharedPath;            // 15 with its default (and made absolute with an uninstaller)
  core::String ProductStartMenu;      // 16 with its default
  core::String DisplayVersion;        // 17
  // 18: the payload's default installation directory, resolved (see ResolveDefaultDirectory),
  // or the form that names where to find it. Never changed after reading: the directory in use
  // is the engine's (engine::Options().installation_directory), which starts from this one.
  core::String default_directory;
  core::String ProductRegistry;       // 19
  uint32_t BitmapSize = 0;            // 20
  uint32_t StretchMode = 0;           // 21
  core::Array<core::String> licence_texts;  // 22
  core::Array<core::String> readme_texts;   // 23
  core::String UninstallSubdir;       // 24
  core::String volume_base_name;      // 25: never blank
  core::String uninstaller_file_name;  // 26
  core::String uninstall_name;        // 27: blank -> the product name
  core::String installation_folder_value;  // 28: registry path with a value name
  core::String wizard_subtitle;       // 29: placeholders filled after the last field
  uint8_t side_picture_frame = 0;     // 30
  uint32_t TitleColor = 0;            // 31
  uint8_t TitleShadow = 0;            // 32
  uint8_t TitlePosition = 0;          // 33
  core::String TitleFont;             // 34
  uint32_t TopColor = 0;              // 35
  uint32_t BottomColor = 0;           // 36
  bool MonoColor = false;             // TopColor == BottomColor
  core::String background_bitmap;     // 37: bitmap bytes, empty when none
  int32_t BitmapTPI = -1;             // 37: -1 = none
  uint8_t subtitle_position = 0;      // 38: the other subtitle fields follow only when not 0
  uint32_t subtitle_color = 0;
  double subtitle_size = 0;
  core::String subtitle_text;
  core::String subtitle_font;
  core::String master_uninstall_name;  // 39 (add-ons only): blank -> the product name
  core::String master_display_name;    // 39 (add-ons only): blank -> the product name
  core::String desktop_folder_name;    // 40
  core::String desktop_folder_icon;    // 41: icon file bytes
  // 42: the batch texts.
  core::String pre_installation_batch;
  core::String post_installation_batch;
  core::String installation_exit_batch;
  core::String UninstallBatch1;
  core::String UninstallBatch2;
  core::String upgrade_batch;
  core::String reinstall_batch;
  core::Date date_value;                 // 43
  uint32_t refused_windows_versions = 0;  // 44: mask of Windows version bits
  uint8_t archive_in_file = 0;           // 45: not 0 reads the archive from the file
  uint8_t administrator_requirement = 0;  // 46: 1 required, 2 or 3 recommended, else none
  // 47: exit actions and notification URLs.
  core::String exit_file;
  core::String exit_program;
  core::String second_exit_file;
  core::String install_notify_url;
  core::String upgrade_notify_url;
  core::String reinstall_notify_url;
  core::String NotifyURL;                // 48: the uninstallation's notification URL
  uint32_t first_volume_id = 0;          // 49
  core::String warning_version;          // 50
  core::String password;                 // 51: not empty shows the password page
  core::String minimum_upgradable_version;  // 52
  core::String firewall_list;            // 53
  uint32_t wizard_page_options[kWizardPageOptionCount] = {};  // 54
  core::String uninstaller_icon;         // 55 (with an uninstaller only): icon file bytes
  core::Vector<FileDeletion> deletion_rules;    // 56
  core::Vector<FileAssociation> associations;   // 57
  core::Vector<ShortcutEntry> shortcuts;        // 58, and later the installed files' shortcuts
  core::String root_shortcut_target;     // 59
  core::String root_shortcut_name;       // 59
  core::Vector<UninstallData> registry_values;  // 60
  core::Vector<AutoCloseEntry> auto_close;      // 61
  // 62 to 65: the language table (payload/language.h) and the end marker.
};

// The process-wide settings (a member of payload's record, payload/payload_state.h); empty until
// ReadInstallSettings fills them, alive until the process ends.
InstallSettings& Settings();

// What the command line changes while the settings are read.
struct SettingsOverrides {
  // The /n: product name; empty keeps the stored one.
  core::String product_name;
  // The /a switch, or null: the settings' automatic-mode byte turns it on or off.
  bool* automatic_mode = nullptr;
};

// Reads the whole settings block from the stream's position into Settings() and the language
// table, replacing what they held. The product name comes from the overrides when they name one;
// the overrides' automatic mode is set by the settings' byte.
// Calls the settings services of payload/settings_hooks.h where the block says so. A broken
// bound ends the process through the corrupt report of the hooks (ReportCorrupt by default)
// with the bound's code; a short stream is no error by itself (the end marker catches it).
void ReadInstallSettings(core::MemoryStream& stream, const SettingsOverrides& overrides = {});
// The same over a copy of length bytes at data.
void ReadInstallSettings(const char* data, int length, const SettingsOverrides& overrides = {});

}  // namespace payload
