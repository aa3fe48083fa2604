// The archive reader: assembly, the volume question, blocks, the record queue and the file
// records.
//
// Damage goes through the report_corrupt hook (ReportCorrupt in the engine). The reader keeps
// what it owns in members rather than in locals of the functions that may stop there, so that a
// stop that leaves by a jump strands no memory.
#include "payload/archive.h"

#include <cstring>

#include "core/fatal.h"
#include "core/path.h"
#include "core/text_fill.h"
#include "payload/archive_hooks.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/lzma_block.h"
#include "payload/packed.h"
#include "payload/running_checksum.h"

namespace payload {
namespace {

// Progress values of assembly and extraction.
constexpr int kProgressVolumesStart = 3;
constexpr int kProgressVolumesSpan = 17;
constexpr int kProgressChecking = 21;
constexpr int kProgressAssembled = 26;
constexpr int kProgressFilesStart = 28;
constexpr int kProgressFilesSpan = 62;
// Bytes read at a time by the checksum pass over an archive read in pieces (a multiple of 4, so
// that the pieces' word sums add up to the whole's).
constexpr int32_t kChecksumPiece = 1 << 20;

uint32_t LoadU32(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

int32_t LoadI32(const char* p) { return static_cast<int32_t>(LoadU32(p)); }

// The payload cursor over one record's bytes: numbers short of the end are completed with zero
// bytes, and a text without its zero byte ends at the end of the record.
class RecordCursor {
 public:
  RecordCursor(const char* data, int32_t length) : p_(data), end_(data + length) {}

  uint32_t U32() {
    char bytes[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && p_ < end_; ++i) bytes[i] = *p_++;
    return LoadU32(bytes);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  void Text(core::String* out) {
    const char* start = p_;
    while (p_ < end_ && *p_ != '\0') ++p_;
    out->Assign(start, static_cast<int>(p_ - start));
    if (p_ < end_) ++p_;  // the zero byte
  }

  // The next n bytes, or null when the record holds fewer.
  const char* Bytes(int32_t n) {
    if (n < 0 || end_ - p_ < n) return nullptr;
    const char* start = p_;
    p_ += n;
    return start;
  }

 private:
  const char* p_;
  const char* end_;
};

// Archive damage: the report hook does not return.
[[noreturn]] void Corrupt(int code) {
  CurrentArchiveHooks().report_corrupt(code);
  FATAL_HERE();
}

// The fields of a record after its data: the file time, the kind text, the shortcut icon (only
// for a file with shortcuts), arguments, destination override, working folder and, for an
// installer package, its option.
void ReadRecordTrailer(RecordCursor* cursor, FileRecord* record) {
  FileRecord& r = *record;
  r.file_time.year = cursor->I32();
  r.file_time.month = cursor->I32();
  r.file_time.day = cursor->I32();
  r.file_time.hour = cursor->I32();
  r.file_time.minute = cursor->I32();
  r.file_time.second = cursor->I32();
  cursor->Text(&r.kind_text);
  if ((r.options & kRecordShortcutOptions) != 0) {
    cursor->Text(&r.shortcut_icon);
  } else {
    r.shortcut_icon.Clear();
  }
  cursor->Text(&r.shortcut_arguments);
  cursor->Text(&r.destination_override);
  cursor->Text(&r.shortcut_working_folder);
  r.package_option = r.kind == kPackageKind ? cursor->U32() : 0;
}

}  // namespace

FileContents::Delivery MemoryContents::Deliver(Sink sink, void* context) {
  int64_t done = 0;
  while (done < size_) {
    const int64_t left = size_ - done;
    const int piece = static_cast<int>(left < 0x40000000 ? left : 0x40000000);
    if (!sink(context, bytes_ + done, piece)) return Delivery::kStopped;
    done += piece;
  }
  return Delivery::kDelivered;
}

core::String VolumeFileName(const core::String& base_name, int number) {
  return core::String::Formatted("%s%d.ZOV", base_name.Text(), number);
}

ArchiveReader::ArchiveReader(const ArchiveFigures& figures, const ArchiveSettings& settings,
                             const ArchiveSources& sources)
    : figures_(figures), settings_(settings), sources_(sources) {}

ArchiveReader::~ArchiveReader() { CloseVolume(); }

const char* ArchiveReader::AssembleArchive() {
  if (assembled_ || figures_.archive_size < 0) FATAL_HERE();
  assembled_ = true;
  size_ = figures_.archive_size;
  if (settings_.archive_in_file) {
    AssembleFromFile();
  } else {
    AssembleInPlace();
  }
  if (write_position_ < size_) ReadVolumes();

  const ArchiveHooks& hooks = CurrentArchiveHooks();
  hooks.hold_status();
  hooks.set_status(kStringCheckingData);
  hooks.set_progress(kProgressChecking);
  const uint32_t checksum =
      stream_ != nullptr ? StreamedChecksum() : core::Checksum(archive_, size_);
  if (checksum != figures_.archive_checksum) Corrupt(kCorruptArchiveChecksum);
  hooks.hold_status();
  hooks.set_status(kStringInstallingFiles);
  hooks.set_progress(kProgressAssembled);
  return archive_;
}

void ArchiveReader::AssembleFromFile() {
  const int64_t position = static_cast<int64_t>(sources_.raw_data_offset) + figures_.archive_offset;
  const int64_t present = sources_.executable_size - position;
  // The file's tail behind the archive start must not carry more than the whole archive: the
  // buffer holds exactly archive-size bytes.
  if (present > size_) Corrupt(kCorruptArchiveChecksum);
  if (present >= 0 && position >= 0 && sources_.stream_from != nullptr) {
    StreamExecutablePart(position, static_cast<int32_t>(present));
    return;
  }
  buffer_.SetLength(size_);
  archive_ = buffer_.Text();
  const bool read =
      present >= 0 && position <= INT32_MAX && sources_.executable != nullptr &&
      (present == 0 || (sources_.executable->SeekTo(static_cast<int>(position)) &&
                        sources_.executable->Read(buffer_.Data(), static_cast<int>(present))));
  if (!read) {
    core::Fatal("Error code 2: failed to read archive data\r\nsize=%d pos=%d",
                static_cast<int>(present), static_cast<int>(position));
  }
  write_position_ = static_cast<int32_t>(present);
}

void ArchiveReader::AssembleInPlace() {
  // The bytes taken from the section (the whole archive, or the part present when volumes
  // follow) must lie inside it; a negative present part describes nothing at all.
  const int64_t present = static_cast<int64_t>(figures_.archive_end) - figures_.archive_offset;
  const int64_t taken = present < size_ ? present : size_;
  if (figures_.archive_offset < 0 || present < 0 || sources_.section == nullptr ||
      figures_.archive_offset + taken > sources_.section_size) {
    Corrupt(kCorruptArchiveChecksum);
  }
  const char* start = sources_.section + figures_.archive_offset;
  if (sources_.stream_from != nullptr) {
    StreamExecutablePart(static_cast<int64_t>(sources_.raw_data_offset) + figures_.archive_offset,
                         static_cast<int32_t>(taken));
    return;
  }
  if (present >= size_) {
    archive_ = start;
    write_position_ = size_;
    return;
  }
  buffer_.SetLength(size_);
  if (present > 0) std::memcpy(buffer_.Data(), start, static_cast<size_t>(present));
  archive_ = buffer_.Text();
  write_position_ = static_cast<int32_t>(present);
}

void ArchiveReader::StreamExecutablePart(int64_t offset, int32_t present) {
  stream_ = sources_.stream_from;
  executable_part_ = present;
  write_position_ = present;
  archive_sum_ = PlacedChecksum(size_);
  if (present <= 0) return;
  Segment segment;
  segment.length = present;
  segment.offset = offset;
  segments_.Append(segment);
}

uint32_t ArchiveReader::StreamedChecksum() {
  // The volumes were summed as they were read; the executable's part is added in pieces.
  for (int32_t position = 0; position < executable_part_;) {
    const int32_t left = executable_part_ - position;
    const int32_t n = left < kChecksumPiece ? left : kChecksumPiece;
    archive_sum_.Add(position, StoredBytes(position, n), n);
    position += n;
    if (position < executable_part_) CurrentArchiveHooks().pump_messages();
  }
  stored_.Clear();  // the pieces' buffer is not needed again at this size
  return archive_sum_.Value();
}

const char* ArchiveReader::StoredBytes(int32_t position, int32_t n) {
  if (stream_ == nullptr) return archive_ + position;
  if (stored_.Length() < n) stored_.SetLengthExact(n);
  ReadSegments(position, n, stored_.Data());
  return stored_.Text();
}

bool ArchiveReader::UnpackStreamedBlock(int32_t position, int32_t length, uint32_t checksum,
                                        core::String* out) {
  if (length < kPackedHeadSize) return false;
  char head[kPackedHeadSize];
  ReadSegments(position, kPackedHeadSize, head);
  const int room = InPlaceRoom(head, length);
  if (room < 0) return false;
  room_.SetLengthExact(room);
  char* const packed = room_.Data() + (room - length);
  ReadSegments(position, length, packed);
  if (settings_.check_block_checksums && core::Checksum(packed, length) != checksum) {
    Corrupt(kCorruptBlockChecksum);
  }
  const InPlaceResult result = UnpackInPlace(&room_, length);
  if (result == InPlaceResult::kFailed) Corrupt(kCorruptBlockUnpack);
  if (result == InPlaceResult::kOvertaken) {
    room_.Clear();
    return false;
  }
  *out = static_cast<core::String&&>(room_);
  return true;
}

void ArchiveReader::UnpackStreamedLzmaBlock(int32_t position, int32_t length, uint32_t checksum,
                                            core::String* out) {
  LzmaBlockStream block(length);
  RunningChecksum sum;
  bool sound = true;
  for (int32_t done = 0; done < length;) {
    const int32_t n = length - done < kChecksumPiece ? length - done : kChecksumPiece;
    const char* piece = StoredBytes(position + done, n);
    done += n;
    if (settings_.check_block_checksums) sum.Add(piece, n);
    if (sound) sound = block.Feed(piece, n);
    // A block that does not unpack fails with its checksum's code when the checksum fails too,
    // as it would have been tested first: the rest is read for the checksum alone.
    if (!sound && !settings_.check_block_checksums) break;
    if (done < length) CurrentArchiveHooks().pump_messages();
  }
  // Nothing of the block is used before its stored bytes have passed their checksum.
  if (settings_.check_block_checksums && sum.Value() != checksum) Corrupt(kCorruptBlockChecksum);
  if (!sound || !block.Finish(out)) Corrupt(kCorruptBlockUnpack);
}

void ArchiveReader::ReadSegments(int32_t position, int32_t n, char* buffer) {
  int i = 0;
  while (n > 0) {
    // The callers keep inside the archive, which the segments cover without a gap.
    while (i < segments_.Count() &&
           position >= segments_.At(i).start + segments_.At(i).length) {
      ++i;
    }
    if (i >= segments_.Count() || position < segments_.At(i).start) FATAL_HERE();
    const Segment& segment = segments_.At(i);
    const int32_t here = position - segment.start;
    const int32_t k = segment.length - here < n ? segment.length - here : n;
    const int64_t offset = segment.offset + here;
    if (segment.volume == 0) {
      if (!stream_->ReadAt(offset, buffer, k)) {
        core::Fatal("Error code 2: failed to read archive data\r\nsize=%d pos=%d",
                    static_cast<int>(k), static_cast<int>(offset));
      }
    } else {
      ReadFromVolume(segment, offset, k, buffer);
    }
    buffer += k;
    position += k;
    n -= k;
  }
}

void ArchiveReader::ReadFromVolume(const Segment& segment, int64_t offset, int32_t n,
                                   char* buffer) {
  if (open_volume_ != segment.volume) ReopenVolume(segment);
  VolumeFiles* volumes = sources_.volumes;
  if (!volumes->SeekTo(offset) || !volumes->Read(buffer, n)) {
    CloseVolume();
    Corrupt(kCorruptVolumeUnreadable);
  }
}

void ArchiveReader::ReopenVolume(const Segment& segment) {
  CloseVolume();
  volume_path_ = core::JoinPath(sources_.executable_directory,
                                VolumeFileName(settings_.volume_base_name, segment.volume));
  ReadVolume(segment.volume, &segment);
  open_volume_ = segment.volume;
}

void ArchiveReader::CloseVolume() {
  if (open_volume_ != 0 && sources_.volumes != nullptr) sources_.volumes->Close();
  open_volume_ = 0;
}

void ArchiveReader::ReadVolumes() {
  expected_identifier_ = settings_.first_volume_identifier;
  int number = kFirstVolumeNumber - 1;
  while (write_position_ < size_) {
    const int64_t missing = size_ - write_position_;
    CurrentArchiveHooks().set_progress(
        static_cast<int>((static_cast<int64_t>(size_) - missing) * kProgressVolumesSpan / size_ +
                         kProgressVolumesStart));
    ++number;
    volume_path_ = core::JoinPath(sources_.executable_directory,
                                  VolumeFileName(settings_.volume_base_name, number));
    ReadVolume(number, nullptr);
  }
}

void ArchiveReader::ReadVolume(int number, const Segment* again) {
  int failed_opens = 0;
  bool ask = false;
  bool prefix = false;
  for (;;) {
    if (ask) AskForVolume(number, prefix);
    const Attempt attempt = again != nullptr ? TryVolumeAgain(*again) : TryVolume(number);
    if (attempt == Attempt::kDone) return;
    if (attempt == Attempt::kOpenFailed) ++failed_opens;
    prefix = attempt == Attempt::kWrongVolume || failed_opens >= 2;
    ask = true;
  }
}

ArchiveReader::Attempt ArchiveReader::OpenVolume(uint32_t identifier, int64_t* volume_size) {
  VolumeFiles* volumes = sources_.volumes;
  if (volumes == nullptr || !volumes->Open(volume_path_)) return Attempt::kOpenFailed;
  *volume_size = volumes->Size();
  char head[kVolumeHeadSize];
  if (*volume_size <= kVolumeHeadSize || !volumes->Read(head, kVolumeHeadSize) ||
      LoadU32(head) != identifier) {
    volumes->Close();
    return Attempt::kWrongVolume;
  }
  return Attempt::kDone;
}

ArchiveReader::Attempt ArchiveReader::TryVolume(int number) {
  int64_t volume_size = 0;
  const Attempt opened = OpenVolume(expected_identifier_, &volume_size);
  if (opened != Attempt::kDone) return opened;
  VolumeFiles* volumes = sources_.volumes;
  const int64_t count = volume_size - kVolumeHeadSize;
  // A volume that carries more than the bytes still missing is damaged: the archive holds
  // exactly archive-size bytes.
  if (count > size_ - write_position_) {
    volumes->Close();
    Corrupt(kCorruptVolumeUnreadable);
  }
  if (stream_ != nullptr) {
    SumVolume(static_cast<int32_t>(count));
    Segment segment;
    segment.start = write_position_;
    segment.length = static_cast<int32_t>(count);
    segment.offset = kVolumeHeadSize;
    segment.volume = number;
    segment.identifier = expected_identifier_;
    segment.volume_size = volume_size;
    segments_.Append(segment);
  } else if (!volumes->Read(buffer_.Data() + write_position_, static_cast<int>(count))) {
    volumes->Close();
    Corrupt(kCorruptVolumeUnreadable);
  }
  ++expected_identifier_;
  write_position_ += static_cast<int32_t>(count);
  volumes->Close();
  return Attempt::kDone;
}

ArchiveReader::Attempt ArchiveReader::TryVolumeAgain(const Segment& segment) {
  int64_t volume_size = 0;
  const Attempt opened = OpenVolume(segment.identifier, &volume_size);
  if (opened != Attempt::kDone) return opened;
  // Another volume with the same identifier carries other bytes: not the one that was checked.
  if (volume_size != segment.volume_size) {
    sources_.volumes->Close();
    return Attempt::kWrongVolume;
  }
  return Attempt::kDone;
}

void ArchiveReader::SumVolume(int32_t count) {
  VolumeFiles* volumes = sources_.volumes;
  const int32_t piece = count < kChecksumPiece ? count : kChecksumPiece;
  // The buffer of the stored bytes: the checksum pass needs no other.
  if (stored_.Length() < piece) stored_.SetLengthExact(piece);
  for (int32_t done = 0; done < count;) {
    const int32_t n = count - done < piece ? count - done : piece;
    if (!volumes->Read(stored_.Data(), n)) {
      volumes->Close();
      Corrupt(kCorruptVolumeUnreadable);
    }
    archive_sum_.Add(static_cast<int64_t>(write_position_) + done, stored_.Text(), n);
    done += n;
    if (done < count) CurrentArchiveHooks().pump_messages();
  }
}

void ArchiveReader::AskForVolume(int number, bool prefix) {
  question_.Clear();
  if (prefix) {
    question_ = LanguageString(kStringDiskNotFound);
    question_.Append("\r\n\r\n");
  }
  // The question names the volume's drive by the first letter of its path.
  const char drive = volume_path_.IsEmpty() ? ' ' : volume_path_[0];
  // A translation decides the words, never what is read: its "%d" and "%c" are filled safely.
  question_.Append(core::FillText(LanguageString(kStringInsertDisk),
                                  {core::FillValue::Number(number), core::FillValue::Char(drive)}));
  caption_ = LanguageString(kStringNextDiskCaption);
  const ArchiveHooks& hooks = CurrentArchiveHooks();
  if (hooks.ask_ok_cancel(question_, caption_)) return;
  hooks.confirm_cancel();  // returns on No: the volume is tried again
}

void ArchiveReader::QueueNextBlock() {
  CurrentArchiveHooks().set_status(kStringExtractingFiles);
  const int32_t unread = size_ - read_position_;
  if (unread < kRecordLengthSize) Corrupt(kCorruptBlockTooLong);
  const int32_t block_position = read_position_;
  const char* head = StoredBytes(block_position, unread < kBlockHeadSize ? unread : kBlockHeadSize);
  const int32_t length = LoadI32(head);
  if (length <= 0) Corrupt(kCorruptBlockLength);
  // The unread bytes count the block head too: the content must fit behind it.
  if (length > unread - kBlockHeadSize) Corrupt(kCorruptBlockTooLong);
  const uint32_t stored_checksum = LoadU32(head + kRecordLengthSize);
  const int32_t content_position = block_position + kBlockHeadSize;
  Chunk chunk;
  chunk.block_position = block_position;
  read_position_ += kBlockHeadSize + length;
  if (stream_ != nullptr && !settings_.packed_blocks) {
    // Read straight into the chunk: the stored bytes are its content.
    chunk.owned.SetLengthExact(length);
    ReadSegments(content_position, length, chunk.owned.Data());
    if (settings_.check_block_checksums &&
        core::Checksum(chunk.owned.Text(), length) != stored_checksum) {
      Corrupt(kCorruptBlockChecksum);
    }
    chunk.length = length;
    QueueChunk(&chunk);
    return;
  }
  // A packed block read from the file is unpacked where it was read, when it can be.
  if (stream_ != nullptr && !settings_.lzma_blocks &&
      UnpackStreamedBlock(content_position, length, stored_checksum, &chunk.owned)) {
    chunk.length = chunk.owned.Length();
    QueueChunk(&chunk);
    return;
  }
  // An LZMA block read from the file is fed to its decoder in pieces, never held whole.
  if (stream_ != nullptr && settings_.lzma_blocks) {
    UnpackStreamedLzmaBlock(content_position, length, stored_checksum, &chunk.owned);
    chunk.length = chunk.owned.Length();
    QueueChunk(&chunk);
    return;
  }
  const char* content = StoredBytes(content_position, length);
  if (settings_.check_block_checksums && core::Checksum(content, length) != stored_checksum) {
    Corrupt(kCorruptBlockChecksum);
  }
  if (settings_.packed_blocks) {
    const bool unpacked = settings_.lzma_blocks ? UnpackLzmaBlock(content, length, &chunk.owned)
                                                : Unpack(content, length, &chunk.owned);
    if (!unpacked) Corrupt(kCorruptBlockUnpack);
    chunk.length = chunk.owned.Length();
  } else {
    chunk.view = content;
    chunk.length = length;
  }
  QueueChunk(&chunk);
}

void ArchiveReader::QueueChunk(Chunk* chunk) {
  if (chunk->length == 0) return;
  queued_bytes_ += chunk->length;
  queue_.Append(static_cast<Chunk&&>(*chunk));
}

bool ArchiveReader::LengthInFirstChunk(int32_t* length) const {
  if (queue_.IsEmpty()) return false;
  const Chunk& first = queue_.At(0);
  if (first.length - queue_offset_ < kRecordLengthSize) return false;
  *length = LoadI32(first.Data() + queue_offset_);
  return true;
}

bool ArchiveReader::HasWholeRecord(int32_t* length) const {
  return LengthInFirstChunk(length) && *length >= 0 &&
         queued_bytes_ - kRecordLengthSize >= *length;
}

void ArchiveReader::DropConsumedChunks() {
  while (!queue_.IsEmpty() && queue_offset_ >= queue_.At(0).length) {
    queue_offset_ -= queue_.At(0).length;
    queue_.Delete(0);
  }
}

void ArchiveReader::TakeRecord(int32_t length, const char** data) {
  queue_offset_ += kRecordLengthSize;
  queued_bytes_ -= kRecordLengthSize + static_cast<int64_t>(length);
  const Chunk& first = queue_.At(0);
  if (first.length - queue_offset_ >= length) {
    *data = first.Data() + queue_offset_;
    queue_offset_ += length;
    return;
  }
  // The record continues into the following chunks: gather it.
  record_copy_.SetLength(length);
  int32_t copied = 0;
  while (copied < length) {
    DropConsumedChunks();
    const Chunk& chunk = queue_.At(0);
    int32_t part = chunk.length - queue_offset_;
    if (part > length - copied) part = length - copied;
    std::memcpy(record_copy_.Data() + copied, chunk.Data() + queue_offset_, part);
    copied += part;
    queue_offset_ += part;
  }
  *data = record_copy_.Data();
}

const FileRecord& ArchiveReader::NextFileRecord() {
  if (!assembled_ || files_read_ >= figures_.file_sizes.Count()) FATAL_HERE();
  if (away_from_end_) GoTo(record_end_);
  away_from_end_ = false;
  DropConsumedChunks();
  int32_t length = 0;
  bool streamed = false;
  while (!HasWholeRecord(&length)) {
    // A long record whose length is known is read in passes instead of being gathered.
    if (LengthInFirstChunk(&length) && length > settings_.gather_limit) {
      streamed = true;
      break;
    }
    QueueNextBlock();
    DropConsumedChunks();
  }
  const char* data = nullptr;
  if (streamed) {
    queue_offset_ += kRecordLengthSize;
    queued_bytes_ -= kRecordLengthSize;
  } else {
    TakeRecord(length, &data);
  }

  const int index = files_read_++;
  const int count = figures_.file_sizes.Count();
  const ArchiveHooks& hooks = CurrentArchiveHooks();
  hooks.set_progress(kProgressFilesStart +
                     static_cast<int>(static_cast<int64_t>(index) * kProgressFilesSpan / count));
  if (streamed) {
    ScanStreamedRecord(length, figures_.file_sizes.At(index));
  } else {
    ParseRecord(data, length, figures_.file_sizes.At(index));
  }
  hooks.pump_messages();
  return record_;
}

ArchiveReader::StreamPoint ArchiveReader::Here() const {
  StreamPoint point;
  if (queue_.IsEmpty()) {
    point.block_position = read_position_;
    return point;
  }
  point.in_block = true;
  point.block_position = queue_.At(0).block_position;
  point.offset = queue_offset_;
  return point;
}

void ArchiveReader::GoTo(const StreamPoint& point) {
  while (!queue_.IsEmpty()) queue_.Delete(0);
  queue_offset_ = 0;
  queued_bytes_ = 0;
  read_position_ = point.block_position;
  if (!point.in_block) return;
  // The block was read before: it is read (and unpacked) again to the same content.
  QueueNextBlock();
  if (queue_.IsEmpty() || queue_.At(0).block_position != point.block_position) FATAL_HERE();
  queue_offset_ = point.offset;
  queued_bytes_ -= point.offset;
}

int32_t ArchiveReader::FrontBytes() {
  DropConsumedChunks();
  while (queue_.IsEmpty()) QueueNextBlock();
  return queue_.At(0).length - queue_offset_;
}

template <typename Visit>
void ArchiveReader::Consume(int64_t n, Visit visit) {
  while (n > 0) {
    int32_t part = FrontBytes();
    if (part > n) part = static_cast<int32_t>(n);
    visit(queue_.At(0).Data() + queue_offset_, part);
    queue_offset_ += part;
    queued_bytes_ -= part;
    n -= part;
  }
}

bool ArchiveReader::NextRecordByte(char* c) {
  if (record_left_ <= 0) return false;
  Consume(1, [c](const char* p, int32_t) { *c = *p; });
  --record_left_;
  return true;
}

uint32_t ArchiveReader::NextRecordU32() {
  char bytes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && NextRecordByte(&bytes[i]); ++i) {
  }
  return LoadU32(bytes);
}

void ArchiveReader::ScanStreamedRecord(int32_t length, int32_t size) {
  FileRecord& r = record_;
  record_left_ = length;
  r.source_name.Clear();
  char c = 0;
  while (NextRecordByte(&c) && c != '\0') r.source_name.AppendChar(c);
  if (r.source_name.IsEmpty()) Corrupt(kCorruptEmptyName);
  r.kind = NextRecordU32();
  r.options = NextRecordU32();
  r.attributes = NextRecordU32();
  if (size < 0) Corrupt(kCorruptNegativeFileSize);
  if (size > kMaxArchivedFileSize) Corrupt(kCorruptFileTooLarge);
  if (record_left_ < size) Corrupt(kCorruptFileChecksum);
  data_start_ = Here();
  RunningChecksum sum;
  Consume(size, [&sum](const char* p, int32_t n) { sum.Add(p, n); });
  record_left_ -= size;
  r.contents = nullptr;
  r.size = size;
  r.data_checksum = NextRecordU32();
  streamed_checksum_ = r.data_checksum;
  if (sum.Value() != r.data_checksum) Corrupt(kCorruptFileChecksum);
  // Appended piece by piece: a damaged length reserves nothing that the archive does not hold.
  trailer_.Clear();
  Consume(record_left_, [&](const char* p, int32_t n) { trailer_.Append(p, n); });
  record_left_ = 0;
  record_end_ = Here();
  RecordCursor cursor(trailer_.Text(), trailer_.Length());
  ReadRecordTrailer(&cursor, &r);
  r.data = &streamed_contents_;
}

FileContents::Delivery ArchiveReader::StreamedContents::Deliver(Sink sink, void* context) {
  return reader_->DeliverStreamed(sink, context);
}

FileContents::Delivery ArchiveReader::DeliverStreamed(FileContents::Sink sink, void* context) {
  GoTo(data_start_);
  away_from_end_ = true;
  RunningChecksum sum;
  bool stopped = false;
  const ArchiveHooks& hooks = CurrentArchiveHooks();
  Consume(record_.size, [&](const char* p, int32_t n) {
    if (stopped) return;
    if (!sink(context, p, n)) {
      stopped = true;
      return;
    }
    hooks.pump_messages();
    sum.Add(p, n);
  });
  if (stopped) return FileContents::Delivery::kStopped;
  return sum.Value() == streamed_checksum_ ? FileContents::Delivery::kDelivered
                                           : FileContents::Delivery::kChecksumFailed;
}

void ArchiveReader::ParseRecord(const char* data, int32_t length, int32_t size) {
  RecordCursor cursor(data, length);
  FileRecord& r = record_;
  cursor.Text(&r.source_name);
  if (r.source_name.IsEmpty()) Corrupt(kCorruptEmptyName);
  r.kind = cursor.U32();
  r.options = cursor.U32();
  r.attributes = cursor.U32();
  if (size < 0) Corrupt(kCorruptNegativeFileSize);
  if (size > kMaxArchivedFileSize) Corrupt(kCorruptFileTooLarge);
  // A record too short for its contents cannot hold what its checksum covers.
  r.contents = cursor.Bytes(size);
  if (r.contents == nullptr) Corrupt(kCorruptFileChecksum);
  r.size = size;
  memory_contents_.Set(r.contents, size);
  r.data = &memory_contents_;
  r.data_checksum = cursor.U32();
  if (core::Checksum(r.contents, size) != r.data_checksum) Corrupt(kCorruptFileChecksum);
  ReadRecordTrailer(&cursor, &r);
}

void ArchiveReader::FinishArchive() {
  if (away_from_end_) GoTo(record_end_);
  away_from_end_ = false;
  CloseVolume();
  if (read_position_ < size_) Corrupt(kCorruptArchiveLeftOver);
  if (queued_bytes_ > 0) Corrupt(kCorruptRecordsLeftOver);
}

}  // namespace payload
