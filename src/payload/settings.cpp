// The settings reader: every field of the settings block in stream order, each bound checked
// right after its field, then the language table and the end marker.
#include "payload/settings.h"

#include <cstring>
#include <new>
#include <utility>

#include "payload/language.h"
#include "payload/payload_state.h"
#include "payload/settings_defaults.h"
#include "payload/settings_flags.h"
#include "payload/settings_hooks.h"

namespace payload {

// Turns the settings block, a stream without field names or offsets, into the process-wide
// settings record and language table. The position in the stream alone says which field comes
// next, so the order of the reads is the format itself, and the optional fields depend on flags or
// lengths read before them. ReadInstallSettings resets both records, reads the single fields and
// calls the hooks part-way through. It then hands the same reader to ReadLists and
// ReadLanguageTable and finishes with the end marker. Bounds are reported through
// ReportSettingsCorrupt with a code for the field concerned.
const char kDeletionListEnd[] = "~~THE END~~";
const char kAutoCloseListEnd[] = "~~THE~END~~";

namespace {

// Little-endian fields over the stream. A field that cannot be read is zero or empty.
class FieldReader {
 public:
  // Keeps a reference, so the stream must outlive the reader. The position lives in the stream,
  // which is why helpers taking the same reader carry on where the last one stopped.
  explicit FieldReader(core::MemoryStream& stream) : stream_(stream) {}

  uint8_t U8() {
    uint8_t value = 0;
    core::ReadU8(stream_, &value);
    return value;
  }
  uint16_t U16() {
    // Zeroed first, so bytes that a short read leaves unfilled count as 0. The bytes 34 12 give
    // 0x1234.
    unsigned char b[2] = {};
    stream_.Read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32() {
    uint32_t value = 0;
    core::ReadU32(stream_, &value);
    return value;
  }
  // The bits are kept: FF FF FF FF becomes -1, which lets ReadCount catch it with its test for
  // negatives.
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    unsigned char b[8] = {};
    stream_.Read(b, 8);
    uint64_t bits = 0;
    // Goes from the last byte down so that b[0] ends up lowest, whatever the byte order of the
    // machine. Six zero bytes followed by F0 3F give 0x3FF0000000000000, which is 1.0.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    double value;
    // Carries the bit pattern over unchanged; a cast would convert the integer's numeric value
    // instead.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  core::String Text() {
    core::String text;
    core::ReadText(stream_, &text);
    return text;
  }
  // The same into a field: one call where an assignment of the returned text would be inlined
  // at every field.
  void Text(core::String* out) { core::ReadText(stream_, out); }
  void Counted(core::String* out) { core::ReadCountedText(stream_, out); }
  core::String Counted() {
    core::String text;
    core::ReadCountedText(stream_, &text);
    return text;
  }
  core::String Raw(int n) {
    core::String bytes;
    core::ReadBytes(stream_, &bytes, n);
    return bytes;
  }
  // n bytes as they are; missing ones are zero.
  void Block(void* out, int n) { stream_.Read(out, n); }
  bool AtEnd() { return !stream_.HasMore(); }

 private:
  core::MemoryStream& stream_;
};

int32_t LittleEndian32(const unsigned char* b) {
  // Widened to unsigned before shifting, because a b[3] of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) |
                              (static_cast<uint32_t>(b[3]) << 24));
}

// Takes 24 bytes at one go as six 32-bit numbers from year to second. The values are stored as
// they come, without a range check, and missing ones are 0.
core::FileTimestamp ReadTimestamp(FieldReader& in) {
  unsigned char b[24] = {};
  in.Block(b, sizeof(b));
  core::FileTimestamp time;
  time.year = LittleEndian32(b);
  time.month = LittleEndian32(b + 4);
  time.day = LittleEndian32(b + 8);
  time.hour = LittleEndian32(b + 12);
  time.minute = LittleEndian32(b + 16);
  time.second = LittleEndian32(b + 20);
  return time;
}

core::Date ReadDate(FieldReader& in) {
  unsigned char b[20] = {};
  in.Block(b, sizeof(b));
  core::Date date;
  // The order differs from ReadTimestamp: the day number leads and the year follows month and day,
  // five numbers in 20 bytes.
  date.day_number = LittleEndian32(b);
  date.month = LittleEndian32(b + 4);
  date.day = LittleEndian32(b + 8);
  date.year = LittleEndian32(b + 12);
  date.weekday = LittleEndian32(b + 16);
  return date;
}

// A count of a counted list: 0 <= n <= max, else the code.
int ReadCount(FieldReader& in, int max, int code) {
  const int32_t n = in.I32();
  if (n < 0 || n > max) ReportSettingsCorrupt(code);
  return n;
}

// Appends to whatever *texts already holds; the list starts empty because the caller has just
// rebuilt the settings record.
void ReadCountedTexts(FieldReader& in, int max, int code, core::Array<core::String>* texts) {
  const int n = ReadCount(in, max, code);
  for (int i = 0; i < n; ++i) texts->Append(in.Counted());
}

// Reads two kinds of list. Associations, shortcuts and registry values begin with a count checked
// against its maximum, while deletion rules and AutoClose entries run until a marker text. The
// root shortcut between them is a plain pair of texts.
void ReadLists(FieldReader& in, InstallSettings& s) {
  // 56: deletion rules up to their marker.
  for (;;) {
    core::String files = in.Text();
    // The marker stands where a file specification would and has no condition or options after it,
    // so it must be recognised before the rest of the rule is read.
    if (files.Equals(kDeletionListEnd)) break;
    if (s.deletion_rules.Count() > kMaxDeletionRules) ReportSettingsCorrupt(kCorruptDeletionRules);
    FileDeletion rule;
    rule.file_specification = std::move(files);
    rule.condition = in.U8();
    in.Text(&rule.condition_value);
    rule.options = in.U32();
    s.deletion_rules.Append(std::move(rule));
  }
  // 57: associations.
  const int associations = ReadCount(in, kMaxAssociations, kCorruptAssociationCount);
  for (int i = 0; i < associations; ++i) {
    FileAssociation a;
    a.flags = in.U32();
    in.Text(&a.extension);
    in.Text(&a.file_type);
    in.Text(&a.description);
    in.Text(&a.verb);
    in.Text(&a.verb_label);
    in.Text(&a.command);
    in.Text(&a.language);
    in.Text(&a.icon);
    s.associations.Append(std::move(a));
  }
  // 58: shortcuts.
  const int shortcuts = ReadCount(in, kMaxShortcuts, kCorruptShortcutCount);
  for (int i = 0; i < shortcuts; ++i) {
    ShortcutEntry e;
    in.Text(&e.target);
    in.Text(&e.name);
    in.Text(&e.icon);
    in.Text(&e.arguments);
    in.Text(&e.working_folder);
    e.desktop = in.U8() != 0;
    e.start_menu = in.U8() != 0;
    e.startup = in.U8() != 0;
    in.Text(&e.extra_folder);
    e.show_mode = in.U8();
    e.not_recorded = in.U8() != 0;
    // Not in the stream: every shortcut read here gets it, so no byte may be consumed for it.
    e.expand_target = true;
    s.shortcuts.Append(std::move(e));
  }
  // 59: the root shortcut.
  in.Text(&s.root_shortcut_target);
  in.Text(&s.root_shortcut_name);
  // 60: registry values.
  const int values = ReadCount(in, kMaxRegistryValues, kCorruptRegistryValueCount);
  for (int i = 0; i < values; ++i) {
    UninstallData v;
    in.Text(&v.value_path);
    v.type = in.U8();
    in.Text(&v.data);
    s.registry_values.Append(std::move(v));
  }
  // 61: AutoClose entries up to their marker.
  for (;;) {
    core::String window_class = in.Text();
    if (window_class.Equals(kAutoCloseListEnd)) break;
    AutoCloseEntry e;
    e.window_class = std::move(window_class);
    in.Text(&e.window_title);
    in.Text(&e.display_name);
    e.action = in.U8();
    e.moments = in.U8();
    s.auto_close.Append(std::move(e));
    // Tested after the append, so exactly kMaxAutoCloseEntries entries pass and one more is
    // reported.
    if (s.auto_close.Count() > kMaxAutoCloseEntries) {
      ReportSettingsCorrupt(kCorruptAutoCloseEntries);
    }
  }
}

// 62 to 64: the language names and texts.
void ReadLanguageTable(FieldReader& in) {
  const int languages = in.U8();
  // At least one language is required because set.current must index an existing entry, even when
  // no name matches.
  if (languages < 1 || languages > kMaxLanguages) ReportSettingsCorrupt(kCorruptLanguageCount);
  const int32_t strings = in.I32();
  if (strings < 1 || strings > kMaxLanguageStrings) ReportSettingsCorrupt(kCorruptStringCount);

  LanguageSet& set = Languages();
  // The first language is the fallback when none is called "English"; if several are, the last one
  // wins.
  int english = 0;
  for (int l = 0; l < languages; ++l) {
    core::String name = in.Text();
    if (name.Equals("English")) english = l;
    set.names.Append(std::move(name));
    // One empty list per name keeps names and texts parallel, which texts.At(l) below relies on.
    set.texts.Append(core::Array<core::String>());
  }
  set.current = english;
  // Once the stream has ended every further text is empty, which a missing one stands for.
  for (int n = 0; n < strings && !in.AtEnd(); ++n) {
    // Texts are stored string by string, not language by language: with two languages the order is
    // string 0 in both, then string 1 in both. The end of the stream is tested only between
    // strings, so one that has been started is completed with empty texts and the lists stay
    // equally long.
    for (int l = 0; l < languages; ++l) {
      core::String text = in.Text();
      NormalizeLanguageText(&text);
      set.texts.At(l).Append(std::move(text));
    }
  }
}

}  // namespace

InstallSettings& Settings() { return CurrentPayloadState().settings; }

// Fields must be read even when their value is not used, since skipping one would shift all that
// follow. The hooks run in the middle of the reading and see Settings() filled only up to that
// point.
void ReadInstallSettings(core::MemoryStream& stream, const SettingsOverrides& overrides) {
  const SettingsHooks& hooks = ActiveSettingsHooks();
  InstallSettings& s = Settings();
  // Back to the defaults in place: no assignment operator of the whole record is built for it.
  s.~InstallSettings();
  // Built at the same address, so s and other references to the record stay usable, but not
  // references to the strings or lists it held before.
  new (&s) InstallSettings();
  // The language table lies outside InstallSettings and ReadLanguageTable only appends, so without
  // this a second read would add to the first one's languages.
  ClearLanguages();
  FieldReader in(stream);

  s.F1 = in.U32();  // 1
  s.F2 = in.U32();
  s.F3 = in.U32();  // 2
  s.automatic_mode_choice = in.U8();  // 3
  // A null pointer means the caller does not want the choice. Values other than on and off leave
  // the caller's setting alone.
  if (overrides.automatic_mode != nullptr) {
    if (s.automatic_mode_choice == kAutomaticModeOn) *overrides.automatic_mode = true;
    if (s.automatic_mode_choice == kAutomaticModeOff) *overrides.automatic_mode = false;
  }
  in.Text(&s.TaskbarText);  // 4
  in.Text(&s.title_text);  // 5
  s.TitleSize = in.F64();  // 6
  s.progress_position = in.U32();  // 7
  // Title, taskbar text, size and progress position are already in Settings() here; fields from 8
  // on still have their defaults.
  if ((s.F1 & kF1NoInstallerWindow) == 0) hooks.create_installer_window();
  // Comes before the first bound check of this function, so the checksum hook runs ahead of any
  // report of a bad field.
  hooks.verify_settings_checksum();

  s.status_delay = in.U16();  // 8
  if (s.status_delay > kMaxStatusDelay) ReportSettingsCorrupt(kCorruptStatusDelay);
  s.ShortcutMode = in.U8();  // 9
  s.uninstaller_time = ReadTimestamp(in);  // 10
  in.Text(&s.Publisher);  // 11
  core::String stored_name = in.Text();  // 12
  // An override replaces the stored name here, before the description, paths and uninstall names
  // below derive their defaults from product_name.
  s.product_name = overrides.product_name.IsEmpty() ? stored_name : overrides.product_name;
  in.Text(&s.product_description);  // 13
  if (s.product_description.IsEmpty()) s.product_description = s.product_name;

  s.requested_64bit = (s.F2 & kF2SixtyFourBit) != 0;
  // The hook is called only if the bit is set. When it returns false the bit is cleared, while
  // requested_64bit still tells what the settings asked for; the paths below follow the cleared
  // bit.
  if (s.requested_64bit && !hooks.disable_fs_redirection()) s.F2 &= ~kF2SixtyFourBit;
  const bool sixty_four_bit = (s.F2 & kF2SixtyFourBit) != 0;

  s.shared_folder_base = in.U8();  // 14
  s.SharedPath = DefaultSharedPath(in.Text(), s.Publisher, s.product_name);  // 15
  if ((s.F1 & kF1KeepUninstallInformation) != 0) {
    const core::String base = s.shared_folder_base == kSharedBaseAppData
                                  ? hooks.common_app_data_folder()
                                  : hooks.common_files_folder();
    MakeSharedPathAbsolute(&s.SharedPath, base, sixty_four_bit);
  }
  s.ProductStartMenu = DefaultStartMenuGroup(in.Text(), s.Publisher, s.product_name);  // 16
  in.Text(&s.DisplayVersion);  // 17
  const core::String stored_directory = in.Text();  // 18
  s.default_directory = ResolveDefaultDirectory(stored_directory, s.product_name, sixty_four_bit);
  in.Text(&s.ProductRegistry);  // 19
  s.BitmapSize = in.U32();  // 20
  // The cast reports values from 0x80000000 up as negative, so they fail whatever the type of the
  // maximum.
  if (static_cast<int32_t>(s.BitmapSize) < 0 || s.BitmapSize > kMaxBitmapSize) {
    ReportSettingsCorrupt(kCorruptBitmapSize);
  }
  s.StretchMode = in.U32();  // 21
  ReadCountedTexts(in, kMaxLicenceTexts, kCorruptLicenceCount, &s.licence_texts);  // 22
  ReadCountedTexts(in, kMaxReadmeTexts, kCorruptReadmeCount, &s.readme_texts);  // 23
  in.Text(&s.UninstallSubdir);  // 24
  in.Text(&s.volume_base_name);  // 25
  // A blank name is an error here, unlike the uninstall name below, which falls back to the
  // product name.
  if (s.volume_base_name.IsBlank()) ReportSettingsCorrupt(kCorruptBlankText);
  in.Text(&s.uninstaller_file_name);  // 26
  in.Text(&s.uninstall_name);  // 27
  if (s.uninstall_name.IsBlank()) s.uninstall_name = s.product_name;
  in.Text(&s.installation_folder_value);  // 28
  in.Text(&s.wizard_subtitle);  // 29
  s.side_picture_frame = in.U8();  // 30
  s.TitleColor = in.U32();  // 31
  s.TitleShadow = in.U8();  // 32
  s.TitlePosition = in.U8();  // 33
  in.Text(&s.TitleFont);  // 34
  s.TopColor = in.U32();  // 35
  s.BottomColor = in.U32();  // 36
  s.MonoColor = s.TopColor == s.BottomColor;
  const int32_t bitmap_length = in.I32();  // 37
  // With a length of 0 or less neither the picture nor BitmapTPI is in the stream, so both reads
  // depend on it.
  if (bitmap_length > 0) {
    s.background_bitmap = in.Raw(bitmap_length);
    s.BitmapTPI = in.I32();
  }
  s.subtitle_position = in.U8();  // 38
  // Position 0 means that the four subtitle fields are absent from the stream.
  if (s.subtitle_position != 0) {
    s.subtitle_color = in.U32();
    s.subtitle_size = in.F64();
    in.Text(&s.subtitle_text);
    in.Text(&s.subtitle_font);
  }
  if ((s.F1 & kF1AddOn) != 0) {  // 39
    in.Text(&s.master_uninstall_name);
    if (s.master_uninstall_name.IsBlank()) s.master_uninstall_name = s.product_name;
    in.Text(&s.master_display_name);
    if (s.master_display_name.IsBlank()) s.master_display_name = s.product_name;
  }
  in.Text(&s.desktop_folder_name);  // 40
  in.Counted(&s.desktop_folder_icon);  // 41
  in.Text(&s.pre_installation_batch);  // 42
  in.Text(&s.post_installation_batch);
  in.Text(&s.installation_exit_batch);
  in.Text(&s.UninstallBatch1);
  in.Text(&s.UninstallBatch2);
  in.Text(&s.upgrade_batch);
  in.Text(&s.reinstall_batch);
  s.date_value = ReadDate(in);  // 43
  s.refused_windows_versions = in.U32();  // 44
  s.archive_in_file = in.U8();  // 45
  s.administrator_requirement = in.U8();  // 46
  in.Text(&s.exit_file);  // 47
  in.Text(&s.exit_program);
  in.Text(&s.second_exit_file);
  in.Text(&s.install_notify_url);
  in.Text(&s.upgrade_notify_url);
  in.Text(&s.reinstall_notify_url);
  in.Text(&s.NotifyURL);  // 48
  s.first_volume_id = in.U32();  // 49
  in.Text(&s.warning_version);  // 50
  in.Text(&s.password);  // 51
  in.Text(&s.minimum_upgradable_version);  // 52
  in.Text(&s.firewall_list);  // 53
  // The array's size decides how many 32-bit words are consumed, so changing it changes the
  // format.
  for (uint32_t& option : s.wizard_page_options) option = in.U32();  // 54
  if ((s.F1 & kF1KeepUninstallInformation) != 0) in.Counted(&s.uninstaller_icon);  // 55
  ReadLists(in, s);  // 56 to 61
  ReadLanguageTable(in);  // 62 to 64
  // Also a check on the alignment of everything before it: a field read too often or left out
  // would shift these four bytes. A missing marker reads as 0.
  if (in.U32() != kSettingsEndMarker) ReportSettingsCorrupt(kCorruptEndMarker);  // 65

  // Left until the end, when all the fields and the language table are in place.
  ExpandTextPlaceholders(&s.wizard_subtitle);
}

// The stream lives only for this call. Bytes after the end marker are not looked at.
void ReadInstallSettings(const char* data, int length, const SettingsOverrides& overrides) {
  core::MemoryStream stream(core::String(data, length));
  ReadInstallSettings(stream, overrides);
}

}  // namespace payload
