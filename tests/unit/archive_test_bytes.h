// Bytes and records for the archive reader's tests: a core::String of a std::string and back,
// contents that pack to something but not to nothing, a record described as one line (what the
// builder wrote, or what the reader gave), and the stored blocks of an archive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "builder/archive_writer.h"
#include "core/string.h"
#include "payload/archive.h"

namespace payload {
namespace test_bytes {

inline core::String Bytes(const std::string& s) {
  return core::String(s.data(), static_cast<int>(s.size()));
}

// Pseudo-random bytes with a stretch of text in every thousand, so that packing has work.
inline std::string Noise(int size, uint32_t seed) {
  std::string out;
  uint32_t x = seed;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back(i % 1000 < 300 ? static_cast<char>('a' + i % 7) : static_cast<char>(x >> 24));
  }
  return out;
}

inline std::string Str(const core::String& s) { return std::string(s.Text(), s.Length()); }

// A delivery target: appends each piece to the std::string that context points at.
inline bool AppendPiece(void* context, const char* piece, int length) {
  static_cast<std::string*>(context)->append(piece, length);
  return true;
}

// What a record says, its contents taken through its delivery.
inline std::string Describe(const FileRecord& r, const std::string& contents) {
  char numbers[160];
  std::snprintf(numbers, sizeof(numbers), "%u %u %08X %d-%d-%d %d:%d:%d pkg=%u size=%d", r.kind,
                r.options, r.attributes, r.file_time.year, r.file_time.month, r.file_time.day,
                r.file_time.hour, r.file_time.minute, r.file_time.second, r.package_option,
                r.size);
  return std::string(r.source_name.Text()) + "|" + numbers + "|" + contents + "|" +
         r.kind_text.Text() + "|" + r.shortcut_icon.Text() + "|" + r.shortcut_arguments.Text() +
         "|" + r.destination_override.Text() + "|" + r.shortcut_working_folder.Text();
}

// What the reader must give for a file the builder wrote, as Describe says it.
inline std::string Expected(const builder::ArchiveFile& f) {
  FileRecord r;
  r.source_name = f.source_name;
  r.kind = f.kind;
  r.options = f.options;
  r.attributes = f.attributes;
  r.size = f.contents.Length();
  r.file_time = f.file_time;
  r.kind_text = f.kind_text;
  if (f.options & kRecordShortcutOptions) r.shortcut_icon = f.shortcut_icon;
  r.shortcut_arguments = f.shortcut_arguments;
  r.destination_override = f.destination_override;
  r.shortcut_working_folder = f.shortcut_working_folder;
  r.package_option = f.kind == kPackageKind ? f.package_option : 0;
  return Describe(r, Str(f.contents));
}

inline std::vector<std::string> Expected(const core::Vector<builder::ArchiveFile>& files) {
  std::vector<std::string> out;
  for (int i = 0; i < files.Count(); ++i) out.push_back(Expected(files[i]));
  return out;
}

// The stored blocks of an archive: where each starts (its head) and its stored length.
inline std::vector<std::pair<int, int>> StoredBlocks(const core::String& archive) {
  std::vector<std::pair<int, int>> blocks;
  for (int p = 0; p < archive.Length();) {
    int32_t length;
    std::memcpy(&length, archive.Text() + p, 4);
    blocks.emplace_back(p, length);
    p += kBlockHeadSize + length;
  }
  return blocks;
}

}  // namespace test_bytes
}  // namespace payload
