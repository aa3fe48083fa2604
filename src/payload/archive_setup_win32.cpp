// The archive reader's inputs for the running installer.
#include "core/file.h"
#include "payload/archive_setup.h"
#include "payload/archive_volumes_win32.h"

namespace payload {
namespace {

// The executable's bytes through its open file, at 64-bit offsets: the archive is read in pieces
// from the file, so that neither its mapping nor a copy of it is ever touched whole.
class PayloadFileBytes : public ExecutableBytes {
 public:
  bool ReadAt(int64_t offset, void* buffer, int n) override {
    core::File& file = PayloadFile();
    return file.SeekTo64(offset) && file.Read(buffer, n);
  }
};

PayloadFileBytes g_payload_file_bytes;

}  // namespace

ArchiveSetup SetUpPayloadArchive(const PayloadInfo& opened, const InstallSettings& settings,
                                 bool check_block_checksums, VolumeFiles* volumes) {
  ArchiveAccess access;
  access.executable = &PayloadFile();
  access.volumes = volumes;
  access.volume_directory = ExecutableDirectory();
  access.check_block_checksums = check_block_checksums;
  // The headers lie in the first 4096 bytes; a head that cannot be read names no certificate
  // table, so that every byte of the file counts.
  char head[4096];
  if (settings.archive_in_file != 0) {
    core::File& file = PayloadFile();
    const int length = static_cast<int>(
        opened.file_size < static_cast<int64_t>(sizeof(head)) ? opened.file_size : sizeof(head));
    if (file.SeekTo(0) && file.Read(head, length)) {
      access.head = head;
      access.head_length = length;
    }
  }
  ArchiveSetup setup = SetUpArchive(opened, settings, access);
  setup.sources.stream_from = &g_payload_file_bytes;
  return setup;
}

}  // namespace payload
