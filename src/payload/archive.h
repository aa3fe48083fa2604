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
//
// Memory. With a byte source for the executable (ArchiveSources::stream_from), the archive is
// never held or touched whole, whether the executable holds it whole or it continues in volumes:
// a first pass reads it in pieces only to test the archive checksum, before any record is handed
// out (each volume is read while the volume dialogue has it at hand, the executable's part
// afterwards); blocks are then read one at a time as records are needed, across the boundaries
// between the executable's part and the volumes. A record that spans blocks and is longer than
// the gather limit is not gathered: its fields are read in a pass over its blocks that also
// tests its data checksum (100) without keeping the data, and the data is then delivered in
// pieces, as often as asked, by reading its blocks again. A volume that cannot be opened again
// in a later pass, or that no longer has the identifier and size seen in the first, is asked
// for again with the volume question; bytes that changed all the same are caught by the
// block and file checks. An LZMA block is read in pieces too: each piece is added to the block
// checksum and fed to the decoder, and the unpacked block is used only once the checksum has
// matched. Without a byte source the archive is assembled in memory.
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/stream.h"
#include "core/string.h"
#include "core/vector.h"
#include "payload/archive_volumes.h"
#include "payload/running_checksum.h"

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

// Largest record gathered into one piece when it spans blocks (ArchiveSettings::gather_limit).
constexpr int32_t kDefaultGatherLimit = 1 << 20;

// The executable's bytes at 64-bit offsets: the source of an archive read in pieces.
class ExecutableBytes {
 public:
  virtual ~ExecutableBytes() = default;
  // Exactly n bytes at offset into buffer; false when they cannot be read.
  virtual bool ReadAt(int64_t offset, void* buffer, int n) = 0;
};

// The contents of one archived file, delivered in consecutive pieces from the first byte on, as
// often as asked.
class FileContents {
 public:
  enum class Delivery {
    kDelivered,       // every piece was handed to the sink
    kStopped,         // the sink returned false; the rest was not delivered
    kChecksumFailed,  // the bytes read again differ from those whose checksum was tested
  };
  // Receives one piece; false stops the delivery.
  typedef bool (*Sink)(void* context, const char* piece, int length);
  virtual Delivery Deliver(Sink sink, void* context) = 0;

 protected:
  ~FileContents() = default;
};

// Contents that lie in memory whole: one piece (none when empty). The bytes must outlive it.
class MemoryContents : public FileContents {
 public:
  MemoryContents() = default;
  MemoryContents(const char* bytes, int64_t size) : bytes_(bytes), size_(size) {}
  void Set(const char* bytes, int64_t size) {
    bytes_ = bytes;
    size_ = size;
  }
  Delivery Deliver(Sink sink, void* context) override;

 private:
  const char* bytes_ = nullptr;
  int64_t size_ = 0;
};

// The archive figures of the payload header.
struct ArchiveFigures {
  int32_t archive_offset = 0;     // where the archive starts, counted from the section start
  int32_t archive_end = 0;        // where the archive bytes present in the executable end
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
  // A record that spans blocks is gathered into one piece when it is at most this long, and
  // delivered in pieces otherwise (FileRecord::contents is then null).
  int32_t gather_limit = kDefaultGatherLimit;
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
  // When set, an archive that the executable holds whole (in the section or behind it in the
  // file) is read from here in pieces at the executable's offsets, never from section or whole.
  ExecutableBytes* stream_from = nullptr;
};

// One file record, as handed to the file installation rules.
struct FileRecord {
  core::String source_name;
  uint32_t kind = 0;
  uint32_t options = 0;
  uint32_t attributes = 0xFFFFFFFF;  // 0xFFFFFFFF leaves the written file's attributes alone
  // The file contents: size bytes that stay valid until the next NextFileRecord call or the end
  // of the reader, whichever comes first; null when the record is delivered in pieces.
  const char* contents = nullptr;
  int32_t size = 0;
  // The contents in pieces (also when they lie whole in memory), valid as long as contents; the
  // reader always sets it (a record made otherwise may leave it null and use contents).
  FileContents* data = nullptr;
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
  // tests the archive checksum (55). Returns the archive bytes, valid for the reader's life, or
  // null when they are read in pieces (ArchiveSources::stream_from).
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
    int32_t block_position = 0;  // where the block lies in the archive
    core::String owned;
    const char* Data() const { return owned.IsEmpty() ? view : owned.Data(); }
  };

  // A place in the record stream: the block whose content holds it and the offset there, or,
  // with no block, the archive position of the next block.
  struct StreamPoint {
    bool in_block = false;
    int32_t block_position = 0;
    int32_t offset = 0;
  };
  class StreamedContents : public FileContents {
   public:
    explicit StreamedContents(ArchiveReader* reader) : reader_(reader) {}
    Delivery Deliver(Sink sink, void* context) override;

   private:
    ArchiveReader* reader_;
  };

  // A stretch of the archive in its source: the executable's part (volume 0) or the bytes of a
  // continuation volume behind its identifier.
  struct Segment {
    int32_t start = 0;         // archive position of its first byte
    int32_t length = 0;
    int64_t offset = 0;        // its first byte in the executable or in the volume
    int volume = 0;            // the volume number; 0 for the executable
    uint32_t identifier = 0;   // the volume's identifier, as checked in the first pass
    int64_t volume_size = 0;   // the volume's size, as checked in the first pass
  };

  void AssembleFromFile();
  // Starts reading in pieces with the executable's present bytes at offset in it.
  void StreamExecutablePart(int64_t offset, int32_t present);
  // Reads the volume's count archive bytes in pieces into the archive checksum (50 on failure).
  void SumVolume(int32_t count);
  // n archive bytes from position into buffer, across the segments.
  void ReadSegments(int32_t position, int32_t n, char* buffer);
  // n bytes at offset in the segment's volume, opening it again (with the volume question when
  // it is not as it was) unless it is the open one.
  void ReadFromVolume(const Segment& segment, int64_t offset, int32_t n, char* buffer);
  // Opens the segment's volume again as it was in the first pass.
  void ReopenVolume(const Segment& segment);
  void CloseVolume();
  // The archive checksum over the archive read in pieces from stream_from.
  uint32_t StreamedChecksum();
  // n stored bytes at an archive position: in place, or read into stored_.
  const char* StoredBytes(int32_t position, int32_t n);
  // A packed block of length bytes at an archive position, read from stream_ into room_ and
  // unpacked there (InPlaceRoom); its checksum is tested as QueueNextBlock tests it. False
  // when the block is not unpacked in place, so that it is read again and unpacked from a copy.
  bool UnpackStreamedBlock(int32_t position, int32_t length, uint32_t checksum,
                           core::String* out);
  // An LZMA block of length bytes at an archive position, read from stream_ in pieces that are
  // fed to its decoder and summed (62 when its checksum fails, 60 when it does not unpack); the
  // whole packed block is never held.
  void UnpackStreamedLzmaBlock(int32_t position, int32_t length, uint32_t checksum,
                               core::String* out);
  void AssembleInPlace();
  void ReadVolumes();
  // One volume at volume_path_ with the volume question: returns when its bytes are in the
  // buffer (or summed, when read in pieces), or, with again, when the volume is open as it was
  // when that segment was read.
  void ReadVolume(int number, const Segment* again);
  enum class Attempt { kDone, kOpenFailed, kWrongVolume };
  // Opens the volume at volume_path_ and reads its identifier; kDone leaves it open behind it.
  Attempt OpenVolume(uint32_t identifier, int64_t* volume_size);
  Attempt TryVolume(int number);
  Attempt TryVolumeAgain(const Segment& segment);
  // The volume question; returns when the volume is to be tried again.
  void AskForVolume(int number, bool prefix);
  // Reads the next block into the queue.
  void QueueNextBlock();
  // Appends a chunk with content to the queue (an empty one is dropped).
  void QueueChunk(Chunk* chunk);
  // True when the queue holds a whole record: its length field in the first chunk and all its
  // bytes; *length receives the record length.
  bool HasWholeRecord(int32_t* length) const;
  // Removes the record (length bytes behind its length field) from the queue; *data points at
  // its bytes (in a chunk, or in record_copy_ when it spans chunks). A chunk that the record
  // uses up stays until DropConsumedChunks, so that the record's bytes stay valid.
  void TakeRecord(int32_t length, const char** data);
  void DropConsumedChunks();
  void ParseRecord(const char* data, int32_t length, int32_t size);
  // True when the first chunk holds the record's length field; *length receives it.
  bool LengthInFirstChunk(int32_t* length) const;
  // Streamed records: the first pass over a record of length bytes (its length field taken)
  // reads its fields and tests its data checksum; Deliver reads its data again.
  void ScanStreamedRecord(int32_t length, int32_t size);
  FileContents::Delivery DeliverStreamed(FileContents::Sink sink, void* context);
  StreamPoint Here() const;
  void GoTo(const StreamPoint& point);
  // Bytes readable at the queue's front, reading blocks as needed (at least 1).
  int32_t FrontBytes();
  // Passes the next n bytes of the queue to visit (piece by piece) and consumes them.
  template <typename Visit>
  void Consume(int64_t n, Visit visit);
  // The record's next byte while record_left_ > 0.
  bool NextRecordByte(char* c);
  uint32_t NextRecordU32();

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

  ExecutableBytes* stream_ = nullptr;  // set when the archive is read in pieces
  core::String stored_;                // stored bytes read in pieces (a block, a checksum piece)
  core::Vector<Segment> segments_;     // the sources of the archive read in pieces, in order
  int32_t executable_part_ = 0;        // archive bytes that lie in the executable
  PlacedChecksum archive_sum_;         // the first pass's checksum of the whole archive
  int open_volume_ = 0;                // the volume open for the later passes; 0 for none
  core::String room_;                  // a packed block being unpacked in place

  int64_t record_left_ = 0;        // bytes of the streamed record not yet read by the first pass
  StreamPoint data_start_;         // the streamed record's first data byte
  StreamPoint record_end_;         // the byte behind the streamed record
  bool away_from_end_ = false;     // a delivery left the queue inside the streamed record
  uint32_t streamed_checksum_ = 0;  // the streamed record's stored data checksum
  core::String trailer_;           // the streamed record's fields behind its data
  MemoryContents memory_contents_;
  StreamedContents streamed_contents_{this};

  int files_read_ = 0;
  FileRecord record_;
};

}  // namespace payload
