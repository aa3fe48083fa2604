// The payload container: the ".setup" section of the executable, its header, the scrambled and
// packed settings block, the engine check and the engine image (the executable without its
// payload, which becomes the uninstaller).
//
// The readers here are pure: they work over the executable's bytes through an InputStream and
// over the section's bytes as a pointer and a readable length, and report a result code (0, a
// corrupt-installer code or one of the k*Stop values below) so that they can be fuzzed. The
// Load*/Check* functions on the process-wide PayloadInfo turn a failure into the process's end
// through StopPayload.
//
// Engine checksum (the rule shared with the builder, which survives Authenticode signing):
//   Checksum of the executable's bytes from PE offset + 92 (the optional header's subsystem
//   field) up to the ".setup" section's raw-data offset, with the 8 bytes of the certificate
//   table directory entry (data directory 4: PE offset + 24 + 128 for PE32, + 144 for PE32+)
//   counted as zeros, when the optional header holds that entry. Signing changes exactly three
//   things: the PE checksum field (PE offset + 88, before the checksummed range), that directory
//   entry (counted as zeros) and the file's end (zero padding to a multiple of 8 and the
//   signature block, both behind the section and so outside the range).
#pragma once

#include <cstdint>

#include "core/stream.h"
#include "core/string.h"
#include "core/vector.h"

#ifdef _WIN32
#include "core/file.h"
#endif

namespace payload {

constexpr uint32_t kPayloadMagic = 0xA4F23DE5u;
// The format version times 100 that this engine reads and the builder writes.
constexpr int32_t kPayloadVersion = 2500;
constexpr double kEngineVersion = 25.0;
// The fixed header fields, up to the file sizes.
constexpr int kPayloadHeaderSize = 36;
// Settings block lengths allowed: 1 to kMaxSettingsLength - 1.
constexpr int32_t kMaxSettingsLength = 0x3200000;
// Largest size of one file in the header's size table (1 GiB).
constexpr int32_t kMaxFileSize = 0x40000000;

extern const char kSetupSectionName[];  // ".setup"
// The Fatal text when the executable has no ".setup" section.
extern const char kNoInstallationDataText[];
// The Fatal format of a payload newer than this engine: the engine version, the application
// title, the stored version, the application title.
extern const char kVersionMismatchFormat[];

// PE layout used by the finder, the engine check and the section writer.
constexpr int kPeOffsetField = 60;  // the 16-bit low half of the DOS header's PE offset
constexpr int kMinPeOffset = 64;
constexpr int kMaxPeOffset = 4096;
constexpr int kMinSectionCount = 4;
constexpr int kMaxSectionCount = 99;
constexpr int kSectionHeaderSize = 40;
// Offsets from the PE offset.
constexpr int kPeSectionCount = 6;        // 16-bit
constexpr int kPeOptionalHeaderSize = 20;  // 16-bit
constexpr int kPeOptionalHeader = 24;
constexpr int kPeInitializedDataSize = 32;  // 32-bit
constexpr int kPeImageSize = 80;            // 32-bit
constexpr int kPeChecksum = 88;             // 32-bit
constexpr int kEngineChecksumStart = 92;
// Offsets inside a section header.
constexpr int kSectionVirtualSize = 8;
constexpr int kSectionVirtualAddress = 12;
constexpr int kSectionRawSize = 16;
constexpr int kSectionRawOffset = 20;

// Results of the readers besides 0 (sound) and the corrupt-installer codes.
enum : int {
  kNoInstallationDataStop = -1,  // no ".setup" section: kNoInstallationDataText
  kVersionMismatchStop = -2,     // the stored version is newer: kVersionMismatchFormat
};

// Corrupt-installer codes of the container.
enum : int {
  kCorruptNoRawData = 9,
  kCorruptSeekRawData = 10,
  kCorruptMagic = 20,
  kCorruptSettingsLength = 22,
  kCorruptSettingsChecksum = 25,
  kCorruptFileCount = 27,
  kCorruptFileSize = 28,
  kCorruptArchiveSize = 29,
  kCorruptEngineRead = 35,
  kCorruptEngineChecksum = 40,
  kCorruptTailRead = 42,
  kCorruptPeOffset = 43,
  kCorruptSectionCount = 44,
  kCorruptArchiveEnd = 45,
  kCorruptSettingsUnpack = 47,
};

// Where the ".setup" section lies, from its section header.
struct SetupSection {
  int32_t pe_offset = 0;
  int32_t section_count = 0;
  int32_t section_table = 0;  // file offset of the first section header
  int32_t index = 0;          // slot of the ".setup" header in the table
  uint32_t virtual_address = 0;
  uint32_t virtual_size = 0;
  int32_t raw_size = 0;
  int32_t raw_offset = 0;
};

// Finds the ".setup" section in the executable: the PE offset (43), the section count (44), the
// section headers (kNoInstallationDataStop when none is named ".setup"), the raw-data offset
// (9) and positioning the file there (10). Returns 0 with *section filled, else the result.
int FindSetupSection(core::InputStream& file, SetupSection* section);

// Bytes of the section that the readers may touch: the file-backed part of its mapping, that is
// the raw size, or the virtual size when that is smaller and not 0.
int32_t SectionSpan(const SetupSection& section);

// The header fields in stored order, and what follows from them.
struct PayloadHeader {
  uint32_t magic = 0;
  int32_t version = 0;  // format version times 100
  int32_t settings_length = 0;
  uint32_t settings_key = 0;  // scrambling key and Checksum of the unpacked settings
  uint32_t engine_checksum = 0;
  int32_t archive_end = 0;
  int32_t file_count = 0;
  int32_t archive_size = 0;
  uint32_t archive_checksum = 0;
  int32_t settings_offset = 0;  // 36 + 4N: where the settings block starts in the section
  int32_t archive_offset = 0;   // 36 + 4N + L: where the archive starts in the section
};

// Reads the header from the span readable bytes at section, each field checked as it is read so
// that the first broken one decides: magic (20), version (kVersionMismatchStop when the version
// exceeds 25.00 by more than 0.01), settings length (22), archive end (45), file count (27),
// archive size (29), the file sizes (28). A field behind the span reads as 0; a size table or a
// settings block reaching behind the span fails as 28 and 22. Fills *header as far as it got and
// *file_sizes (replaced) with the N sizes on success.
int ReadPayloadHeader(const char* section, int32_t span, PayloadHeader* header,
                      core::Vector<int>* file_sizes);

// Copies the settings block of a header that ReadPayloadHeader accepted, unscrambles it with the
// key and unpacks it into *settings (47 when it does not unpack; *settings is then empty).
int ReadSettingsBlock(const char* section, const PayloadHeader& header, core::String* settings);

// 0 when Checksum(settings) equals key, else 25.
int SettingsChecksumResult(const core::String& settings, uint32_t key);

// Offset of the certificate table directory entry in an executable (read from its optional
// header), or -1 when the optional header is too short or has fewer than five directories.
int CertificateEntryOffset(const char* image, int32_t length, int32_t pe_offset);

// Where the archive's bytes in the executable's file end when the archive lies in the file.
// Authenticode signing appends the certificate table that the optional header's certificate
// entry names (file offset and size, at cert_offset and cert_size) after zero bytes that align
// it to 8; those bytes belong to the signature, not to the archive. When the file ends with such
// a table that starts at archive_end rounded up to 8, the archive bytes end at archive_end;
// otherwise every byte up to file_size counts (so that surplus bytes are still damage).
int64_t ArchiveBytesEnd(int64_t file_size, int64_t archive_end, uint32_t cert_offset,
                        uint32_t cert_size);
// ArchiveBytesEnd with the certificate entry read from the start of the executable (head, at
// least its headers): the size of the file as far as an archive in it is concerned.
int64_t ArchiveFileSize(const char* head, int32_t head_length, int32_t pe_offset,
                        int64_t file_size, int64_t archive_end);

// The engine checksum of the rule above over image[0, length), where length is the ".setup"
// raw-data offset.
uint32_t EngineChecksum(const char* image, int32_t length, int32_t pe_offset);

// The uninstaller that CheckEngine settles on.
struct EngineImage {
  // The engine image (the executable without the payload section) when stripped, else empty.
  core::String bytes;
  bool stripped = false;      // false: the uninstaller is a copy of the whole executable
  int64_t uninstaller_size = 0;
};

// Reads the engine bytes (everything before the section; 35), tests the engine checksum when
// check_checksum (40) and, when strip, completes the image into an executable without the
// section: appends what follows the section (42), lowers the section count, the initialised-data
// and image sizes by the raw size, moves the later section headers up one slot (clearing the
// freed last slot) lowering the raw-data offsets of sections stored behind the payload, and lowers
// the certificate table's file offset when it lies behind the payload. The image must hold the
// whole section table, else 35. Returns 0 or the code; *image is filled on success.
//
// archive_file_end, when not 0, is where an archive that lies in the file behind the section
// ends: what follows the payload is then taken from there on, so that the uninstaller never
// carries the archive (only what follows it, such as a signature block), and the offsets behind
// the payload are lowered by everything left out. When it lies beyond the file, the archive
// continues in volumes and the file's part of it runs to the file's end, or to a signature block
// that ends the file.
int BuildEngineImage(core::InputStream& file, int64_t file_size, const SetupSection& section,
                     uint32_t expected_checksum, bool check_checksum, bool strip,
                     EngineImage* image, int64_t archive_file_end = 0);

// Ends the process for a failed reader result: kNoInstallationDataStop and kVersionMismatchStop
// through Fatal with their texts (stored_version is the header's version field), every code
// through ReportCorrupt.
[[noreturn]] void StopPayload(int result, int32_t stored_version);

// The opened payload, process-wide, filled by OpenPayload (or LoadPayload) and kept until the
// process ends.
struct PayloadInfo {
  SetupSection section;
  PayloadHeader header;
  int64_t file_size = 0;
  // The section's bytes: the loader's mapping in the engine, owned_section otherwise.
  const char* section_data = nullptr;
  int32_t section_span = 0;
  core::String owned_section;
  // The file sizes of the archive, in archive order.
  core::Vector<int> file_sizes;
  // The unpacked settings, positioned at 0 after opening.
  core::MemoryStream settings;
  EngineImage engine;
};

PayloadInfo& CurrentPayload();

// The pure part of OpenPayload: finds the section in file and reads the header and the settings
// into *info. With image_base (the running module's base address, image_size its size in memory)
// the section's bytes are those mapped by the loader at image_base + virtual address, cut to the
// module's extent; without it they are read out of the file, as far as it has them. Ends the
// process on any failure.
void LoadPayload(core::InputStream& file, int64_t file_size, const char* image_base,
                 uint32_t image_size, PayloadInfo* info);

// Checksum of the process-wide unpacked settings against the settings key; 25 ends the process.
void VerifySettingsChecksum();

// BuildEngineImage over the executable of info with the settings' two option bits (F2 bit 0x1:
// test the engine checksum; F3 bit 0x8: the uninstaller is the engine image); fills
// info->engine, ends the process on failure.
// With archive_in_file the archive's bytes behind the section (up to the header's archive end,
// also when volumes follow) are left out of the engine image; a signature behind them is kept.
void CheckEngine(core::InputStream& file, bool check_checksum, bool strip, PayloadInfo* info,
                 bool archive_in_file = false);

#ifdef _WIN32
// Locates and opens the running executable (the command line's program path, else the module's
// file name; a failed open is tried once more with the module's file name, then ends the process
// with "Error code 1: ..."), and loads the payload from its mapped ".setup" section into
// CurrentPayload(). Never returns on failure.
PayloadInfo& OpenPayload();
// The executable opened by OpenPayload, kept open until the process ends.
core::File& PayloadFile();
// CheckEngine over PayloadFile() and CurrentPayload().
void CheckEngine(bool check_checksum, bool strip, bool archive_in_file = false);
#endif

}  // namespace payload
