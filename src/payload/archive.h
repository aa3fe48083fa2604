// The archive of the files to install: its assembly from the payload section, the executable's
// file and the continuation volumes, its blocks and the queue of file records that they carry.
//
// Layout. After assembly the archive is one range of exactly archive-size bytes: a sequence of
// blocks, each a signed 32-bit length L, a 32-bit checksum of the L stored bytes and the L bytes
// (packed when the settings say so). The block contents, taken one after the other, are a
// sequence of records: a signed 32-bit length (never split between two blocks) and that many
// bytes of one file record, which may continue into the following blocks. A continuation volume
// is a 32-bit identifier followed by the next archive bytes.
//
// Every structural fault ends through the report_corrupt hook (ReportCorrupt in the engine) with
// its code. Beyond the codes' plain checks: the part of the archive taken from the section must
// lie inside it and a file's tail behind the archive start may not exceed the archive (55); a
// volume may not carry more bytes than are missing (50); a block's content must fit behind its
// 8-byte head in what is unread (63); a negative record length, or a length field split between
// two blocks, never makes a whole record, so blocks are read until none is left (63); a record
// too short for its contents fails like a wrong checksum (100).
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/stream.h"
#include "core/string.h"
#include "core/vector.h"
#include "payload/archive_volumes.h"

namespace payload {

// Corrupt-installer codes of the archive.
enum : int {
  kCorruptVolumeUnreadable = 50,  // a continuation volume cannot be read (or is too long)
  kCorruptArchiveChecksum = 55,   // the assembled archive fails its checksum (or its figures)
  kCorruptBlockUnpack = 60,       // a block does not unpack
  kCorruptBlockLength = 61,       // a block length is not positive
  kCorruptBlockChecksum = 62,     // a block fails its checksum
  kCorruptBlockTooLong = 63,      // a block is longer than what is left
  kCorruptEmptyName = 70,         // a file record has an empty name
  kCorruptNegativeFileSize = 71,  // a file's size is negative
  kCorruptFileTooLarge = 72,      // a file's size is above kMaxArchivedFileSize
  kCorruptArchiveLeftOver = 80,   // archive bytes left unread at the end
  kCorruptRecordsLeftOver = 83,   // bytes left in the record queue at the end
  kCorruptFileChecksum = 100,     // a file's contents fail their checksum
};

// Largest size of one archived file (1 GiB).
constexpr int32_t kMaxArchivedFileSize = 0x40000000;
// Bytes before the archive bytes of a continuation volume (its identifier).
constexpr int kVolumeHeadSize = 4;
// Bytes of a block head (length and checksum) and of a record's length field.
constexpr int kBlockHeadSize = 8;
constexpr int kRecordLengthSize = 4;
// Bytes of a file record's file time: six signed 32-bit fields (year, month, day, hour, minute,
// second).
constexpr int kRecordTimeSize = 24;
// File record option bits that decide which fields the record holds.
constexpr uint32_t kRecordShortcutOptions = 0x3;  // desktop or Start-menu shortcut: icon follows
constexpr uint32_t kPackageKind = 11;             // installer package: package option follows
// The first continuation volume's number.
constexpr int kFirstVolumeNumber = 2;

// The archive figures of the payload header.
struct ArchiveFigures {
  int32_t archive_offset = 0;     // where the archive starts, counted from the section start
  int32_t archive_end = 0;        // where the archive bytes present in the section end
  int32_t archive_size = 0;       // all archive bytes, all volumes together
  uint32_t archive_checksum = 0;  // Checksum of the whole archive
  core::Vector<int> file_sizes;   // size of file i of the archive, in archive order
};

// The settings that the archive reader follows.
struct ArchiveSettings {
  bool packed_blocks = false;          // F1 bit 0x20: block contents are packed
  bool lzma_blocks = false;            // F3 bit 0x20: packed blocks are LZMA blocks
  bool check_block_checksums = false;  // F2 bit 0x1: block checksums are tested
  bool archive_in_file = false;        // the archive is read from the file, not the mapped section
  core::String volume_base_name;       // names the continuation volumes ("%s%d.ZOV")
  uint32_t first_volume_identifier = 0;  // the identifier of volume 2
};

// Where the archive bytes come from. The pointed-to objects must outlive the reader.
struct ArchiveSources {
  // The payload section as mapped into memory and the number of readable bytes there; the
  // archive is read in place from it unless the settings put it in the file.
  const char* section = nullptr;
  int32_t section_size = 0;
  // The executable's file, its size and the section's raw-data offset in it (archive in file).
  core::InputStream* executable = nullptr;
  int64_t executable_size = 0;
  int32_t raw_data_offset = 0;
  // The continuation volumes and the directory in which they lie.
  VolumeFiles* volumes = nullptr;
  core::String executable_directory;
};

// One file record, as handed to the file installation rules.
struct FileRecord {
  core::String source_name;
  uint32_t kind = 0;
  uint32_t options = 0;
  uint32_t attributes = 0xFFFFFFFF;  // 0xFFFFFFFF leaves the written file's attributes alone
  // The file contents: size bytes that stay valid until the next NextFileRecord call or the end
  // of the reader, whichever comes first.
  const char* contents = nullptr;
  int32_t size = 0;
  uint32_t data_checksum = 0;
  core::FileTimestamp file_time;  // not valid: the written file's times are left alone
  core::String kind_text;
  core::String shortcut_icon;  // only read when options & kRecordShortcutOptions
  core::String shortcut_arguments;
  core::String destination_override;
  core::String shortcut_working_folder;
  uint32_t package_option = 0;  // only read for kind kPackageKind
};

// The name of continuation volume number: the format "%s%d.ZOV" with the base name.
core::String VolumeFileName(const core::String& base_name, int number);

// The reader of one installation's archive: AssembleArchive once, NextFileRecord once per
// archived file, then FinishArchive. Progress, status and the volume question go through the
// hooks of payload/archive_hooks.h.
class ArchiveReader {
 public:
  ArchiveReader(const ArchiveFigures& figures, const ArchiveSettings& settings,
                const ArchiveSources& sources);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Gathers the archive-size bytes (in place, from the file, then from the continuation volumes
  // with the volume question when bytes are missing), posts the progress values 3 to 26 and
  // tests the archive checksum (55). Returns the archive bytes (never null), valid for the
  // reader's life.
  // A failed read of the file ends through Fatal ("Error code 2: ..."); the user may abandon
  // the installation at the volume question.
  const char* AssembleArchive();
  // The number of archive bytes (the archive size), after AssembleArchive.
  int32_t Size() const { return size_; }

  // The next file record in archive order, reading and unpacking blocks as needed; posts the
  // progress 28 + 62 * i / N for file i (0-based) of N and dispatches waiting messages before
  // it returns. The record stays valid until the next call. Calling it more than N times, or
  // before AssembleArchive, is an internal error.
  const FileRecord& NextFileRecord();
  // Files handed out so far.
  int FilesRead() const { return files_read_; }

  // The end checks after the last file: archive bytes left unread (80), bytes left in the
  // record queue (83).
  void FinishArchive();

 private:
  // One block's content in the record queue: a plain block is seen in place in the archive, a
  // packed one is owned in its unpacked form.
  struct Chunk {
    const char* view = nullptr;
    int32_t length = 0;
    core::String owned;
    const char* Data() const { return owned.IsEmpty() ? view : owned.Data(); }
  };

  void AssembleFromFile();
  void AssembleInPlace();
  void ReadVolumes();
  // One volume at volume_path_: returns when its bytes are in the buffer.
  void ReadVolume(int number);
  enum class Attempt { kDone, kOpenFailed, kWrongVolume };
  Attempt TryVolume();
  // The volume question; returns when the volume is to be tried again.
  void AskForVolume(int number, bool prefix);
  // Reads the next block into the queue.
  void QueueNextBlock();
  // True when the queue holds a whole record: its length field in the first chunk and all its
  // bytes; *length receives the record length.
  bool HasWholeRecord(int32_t* length) const;
  // Removes the record (length bytes behind its length field) from the queue; *data points at
  // its bytes (in a chunk, or in record_copy_ when it spans chunks). A chunk that the record
  // uses up stays until DropConsumedChunks, so that the record's bytes stay valid.
  void TakeRecord(int32_t length, const char** data);
  void DropConsumedChunks();
  void ParseRecord(const char* data, int32_t length, int32_t size);

  ArchiveFigures figures_;
  ArchiveSettings settings_;
  ArchiveSources sources_;

  bool assembled_ = false;
  const char* archive_ = nullptr;  // the archive-size bytes: in the section or in buffer_
  core::String buffer_;            // the assembly buffer when the bytes are gathered
  int32_t size_ = 0;
  int32_t write_position_ = 0;
  uint32_t expected_identifier_ = 0;
  core::String volume_path_;
  core::String question_;
  core::String caption_;

  int32_t read_position_ = 0;  // next block in the archive
  core::Vector<Chunk> queue_;  // block contents not yet consumed
  int32_t queue_offset_ = 0;   // read offset into the first chunk
  int64_t queued_bytes_ = 0;   // bytes in the queue behind the read offset
  core::String record_copy_;   // a record that spans chunks

  int files_read_ = 0;
  FileRecord record_;
};

}  // namespace payload
