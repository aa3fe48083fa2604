// The settings encoder.
#include "builder/settings_writer.h"

#include <cstring>
#include <utility>

#include "payload/settings_flags.h"

namespace builder {

namespace {

// Builds the block by appending to one string and never going back. No tag or field number goes
// into the bytes, so a value is known only by its position, and the order and width of the calls
// are the format itself. The offsets are noted on the side for a caller that wants them.
class FieldWriter {
 public:
  // Every offset starts at -1, so a field that is skipped later keeps that value without further
  // work.
  explicit FieldWriter(SettingsLayout* layout) : layout_(layout) {
    if (layout_ != nullptr) {
      for (int& offset : layout_->offset) offset = -1;
    }
  }

  // Marks the start of field k.
  void Field(int k) {
    // Index 0 passes this check, but the encoder numbers its fields from 1, so offset[0] stays -1.
    if (layout_ != nullptr && k >= 0 && k < SettingsLayout::kFields) {
      layout_->offset[k] = out_.Length();
    }
  }
  void U8(uint8_t value) { out_.AppendChar(static_cast<char>(value)); }
  // Low byte first, whatever the byte order of the build machine: 0x1234 is written as 34 12.
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(value >> (8 * i)));
  }
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  // The bits are copied with memcpy because reading a double through an integer pointer is
  // undefined. 1.0 has the bits 0x3FF0000000000000 and comes out as six zero bytes, then F0 3F.
  void F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(bits >> (8 * i)));
  }
  // Appending without a length stops at the first zero byte. A zero inside the text would
  // otherwise end it early for a reader and shift all that follows.
  void Text(const core::String& text) {
    out_.Append(text.Text());
    U8(0);
  }
  // The length in front lets the bytes hold zeros; an empty value is just four zero bytes.
  void Counted(const core::String& bytes) {
    I32(bytes.Length());
    out_.Append(bytes.Text(), bytes.Length());
  }
  // Moves the buffer out, so it must be the last call on the writer.
  core::String Take() { return std::move(out_); }

 private:
  core::String out_;
  SettingsLayout* layout_;
};

}  // namespace

// Writes the fields in ascending number. A field that may be left out depends on a value written
// before it: F1 comes first, and fields 39 and 55 hang on its bits.
core::String EncodeSettings(const SettingsData& d, SettingsLayout* layout) {
  FieldWriter w(layout);
  w.Field(1);
  w.U32(d.F1);
  // F2 has no offset of its own; it lies four bytes after offset[1].
  w.U32(d.F2);
  w.Field(2);
  w.U32(d.F3);
  w.Field(3);
  w.U8(d.automatic_mode_choice);
  w.Field(4);
  w.Text(d.TaskbarText);
  w.Field(5);
  w.Text(d.title_text);
  w.Field(6);
  w.F64(d.TitleSize);
  w.Field(7);
  w.U32(d.progress_position);
  w.Field(8);
  w.U16(d.status_delay);
  w.Field(9);
  w.U8(d.ShortcutMode);
  w.Field(10);
  const core::FileTimestamp& t = d.uninstaller_time;
  for (int32_t v : {t.year, t.month, t.day, t.hour, t.minute, t.second}) w.I32(v);
  w.Field(11);
  w.Text(d.Publisher);
  w.Field(12);
  w.Text(d.product_name);
  w.Field(13);
  w.Text(d.product_description);
  w.Field(14);
  w.U8(d.shared_folder_base);
  w.Field(15);
  w.Text(d.SharedPath);
  w.Field(16);
  w.Text(d.ProductStartMenu);
  w.Field(17);
  w.Text(d.DisplayVersion);
  w.Field(18);
  w.Text(d.default_directory);
  w.Field(19);
  w.Text(d.ProductRegistry);
  w.Field(20);
  w.U32(d.BitmapSize);
  w.Field(21);
  w.U32(d.StretchMode);
  w.Field(22);
  // The number of texts, then each with its own length: "A" and "BC" give the numbers 2 and 1, the
  // byte A, the number 2 and the bytes BC.
  w.I32(static_cast<int32_t>(d.licence_texts.size()));
  for (const core::String& text : d.licence_texts) w.Counted(text);
  w.Field(23);
  w.I32(static_cast<int32_t>(d.readme_texts.size()));
  for (const core::String& text : d.readme_texts) w.Counted(text);
  w.Field(24);
  w.Text(d.UninstallSubdir);
  w.Field(25);
  w.Text(d.volume_base_name);
  w.Field(26);
  w.Text(d.uninstaller_file_name);
  w.Field(27);
  w.Text(d.uninstall_name);
  w.Field(28);
  w.Text(d.installation_folder_value);
  w.Field(29);
  w.Text(d.wizard_subtitle);
  w.Field(30);
  w.U8(d.side_picture_frame);
  w.Field(31);
  w.U32(d.TitleColor);
  w.Field(32);
  w.U8(d.TitleShadow);
  w.Field(33);
  w.U8(d.TitlePosition);
  w.Field(34);
  w.Text(d.TitleFont);
  w.Field(35);
  w.U32(d.TopColor);
  w.Field(36);
  w.U32(d.BottomColor);
  w.Field(37);
  w.Counted(d.background_bitmap);
  // A length of 0 already says that no value follows, so an empty bitmap makes the field exactly
  // four bytes.
  if (!d.background_bitmap.IsEmpty()) w.I32(d.BitmapTPI);
  w.Field(38);
  w.U8(d.subtitle_position);
  // With position 0 the field is a single byte, and subtitle values that are set all the same are
  // dropped.
  if (d.subtitle_position != 0) {
    w.U32(d.subtitle_color);
    w.F64(d.subtitle_size);
    w.Text(d.subtitle_text);
    w.Text(d.subtitle_font);
  }
  // Field is called inside the condition, so offset[39] stays -1 when the names are left out.
  if ((d.F1 & payload::kF1AddOn) != 0) {
    w.Field(39);
    w.Text(d.master_uninstall_name);
    w.Text(d.master_display_name);
  }
  w.Field(40);
  w.Text(d.desktop_folder_name);
  w.Field(41);
  w.Counted(d.desktop_folder_icon);
  w.Field(42);
  // No count is written, so the order is fixed and an empty batch still needs its zero byte to
  // keep the later ones in place.
  for (const core::String* batch :
       {&d.pre_installation_batch, &d.post_installation_batch, &d.installation_exit_batch,
        &d.UninstallBatch1, &d.UninstallBatch2, &d.upgrade_batch, &d.reinstall_batch}) {
    w.Text(*batch);
  }
  w.Field(43);
  const core::Date& date = d.date_value;
  for (int32_t v : {date.day_number, date.month, date.day, date.year, date.weekday}) w.I32(v);
  w.Field(44);
  w.U32(d.refused_windows_versions);
  w.Field(45);
  w.U8(d.archive_in_file);
  w.Field(46);
  w.U8(d.administrator_requirement);
  w.Field(47);
  for (const core::String* text : {&d.exit_file, &d.exit_program, &d.second_exit_file,
                                   &d.install_notify_url, &d.upgrade_notify_url,
                                   &d.reinstall_notify_url}) {
    w.Text(*text);
  }
  w.Field(48);
  w.Text(d.NotifyURL);
  w.Field(49);
  w.U32(d.first_volume_id);
  w.Field(50);
  w.Text(d.warning_version);
  w.Field(51);
  w.Text(d.password);
  w.Field(52);
  w.Text(d.minimum_upgradable_version);
  w.Field(53);
  w.Text(d.firewall_list);
  w.Field(54);
  // The array's length is part of the format: changing kWizardPageOptionCount moves every later
  // field.
  for (uint32_t option : d.wizard_page_options) w.U32(option);
  if ((d.F1 & payload::kF1KeepUninstallInformation) != 0) {
    w.Field(55);
    // When the bit is set, an empty icon is still written, as a length of 0, and the field has an
    // offset.
    w.Counted(d.uninstaller_icon);
  }
  w.Field(56);
  for (const payload::FileDeletion& rule : d.deletion_rules) {
    w.Text(rule.file_specification);
    w.U8(rule.condition);
    w.Text(rule.condition_value);
    w.U32(rule.options);
  }
  // The list has no count. This text stands where the next rule's file_specification would, so no
  // rule may use it as its own.
  w.Text(payload::kDeletionListEnd);
  w.Field(57);
  w.I32(static_cast<int32_t>(d.associations.size()));
  for (const payload::FileAssociation& a : d.associations) {
    w.U32(a.flags);
    // These eight texts are told apart by order alone, as are the members of the other records.
    for (const core::String* text : {&a.extension, &a.file_type, &a.description, &a.verb,
                                     &a.verb_label, &a.command, &a.language, &a.icon}) {
      w.Text(*text);
    }
  }
  w.Field(58);
  w.I32(static_cast<int32_t>(d.shortcuts.size()));
  for (const payload::ShortcutEntry& e : d.shortcuts) {
    for (const core::String* text : {&e.target, &e.name, &e.icon, &e.arguments,
                                     &e.working_folder}) {
      w.Text(*text);
    }
    w.U8(e.desktop ? 1 : 0);
    w.U8(e.start_menu ? 1 : 0);
    w.U8(e.startup ? 1 : 0);
    w.Text(e.extra_folder);
    w.U8(e.show_mode);
    w.U8(e.not_recorded ? 1 : 0);
  }
  w.Field(59);
  w.Text(d.root_shortcut_target);
  w.Text(d.root_shortcut_name);
  w.Field(60);
  w.I32(static_cast<int32_t>(d.registry_values.size()));
  for (const payload::UninstallData& v : d.registry_values) {
    w.Text(v.value_path);
    w.U8(v.type);
    w.Text(v.data);
  }
  w.Field(61);
  for (const payload::AutoCloseEntry& e : d.auto_close) {
    w.Text(e.window_class);
    w.Text(e.window_title);
    w.Text(e.display_name);
    w.U8(e.action);
    w.U8(e.moments);
  }
  // Closes the list in the place of a window_class, which must therefore differ from it.
  w.Text(payload::kAutoCloseListEnd);
  w.Field(62);
  const int languages = static_cast<int>(d.language_names.size());
  // One byte holds at most 255 languages. The loops below use the full number, so a larger one
  // would not match the names and texts that follow.
  w.U8(static_cast<uint8_t>(languages));
  w.I32(static_cast<int32_t>(d.strings.size()));
  w.Field(63);
  for (const core::String& name : d.language_names) w.Text(name);
  w.Field(64);
  const core::String empty;
  for (const std::vector<core::String>& row : d.strings) {
    // Each string is written in all languages before the next string begins. The row is fitted to
    // the language count: with three languages, a row of "Yes" and "Ja" gets an empty third text,
    // and texts beyond the third would be left out.
    for (int l = 0; l < languages; ++l) {
      w.Text(l < static_cast<int>(row.size()) ? row[static_cast<size_t>(l)] : empty);
    }
  }
  w.Field(65);
  // The last four bytes of the block, so offset[65] is its length minus 4.
  w.U32(d.end_marker);
  return w.Take();
}

}  // namespace builder
