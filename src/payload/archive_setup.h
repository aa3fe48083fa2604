// The archive reader's inputs for an opened payload, set up in one place for the engine's
// installation and the builder's inspection of an installer.
#pragma once

#include <cstdint>

#include "core/stream.h"
#include "core/string.h"
#include "payload/archive.h"
#include "payload/archive_volumes.h"
#include "payload/container.h"
#include "payload/settings.h"

namespace payload {

// What the ArchiveReader's constructor takes.
struct ArchiveSetup {
  ArchiveFigures figures;
  ArchiveSettings settings;
  ArchiveSources sources;
};

// How the reader gets at the executable and its continuation volumes. The pointed-to objects must
// outlive the reader.
struct ArchiveAccess {
  core::InputStream* executable = nullptr;  // the executable's file
  // The executable's first bytes (at least its headers) as far as the caller has them, read by
  // SetUpArchive only and only when the archive lies in the file: they name the certificate
  // table of a signed file, whose bytes behind the archive are not archive data.
  const char* head = nullptr;
  int32_t head_length = 0;
  VolumeFiles* volumes = nullptr;
  core::String volume_directory;  // where the continuation volumes are looked for
  bool check_block_checksums = false;
};

// The reader's inputs: the figures from the opened payload's header and file sizes; the
// settings from the installation settings (packed blocks, archive in the file, volume names)
// with access.check_block_checksums; the sources from the payload's section and from access.
// The executable's size is the file's size, less a signature appended behind an archive that
// lies in the file (ArchiveFileSize over the head).
ArchiveSetup SetUpArchive(const PayloadInfo& opened, const InstallSettings& settings,
                          const ArchiveAccess& access);

#ifdef _WIN32
// SetUpArchive for the running installer: PayloadFile() is the executable (its first 4096 bytes
// are read as the head when the archive lies in the file), and the continuation volumes are
// looked for through volumes in ExecutableDirectory(). An archive that the executable holds
// whole is read from PayloadFile() in pieces (ArchiveSources::stream_from).
ArchiveSetup SetUpPayloadArchive(const PayloadInfo& opened, const InstallSettings& settings,
                                 bool check_block_checksums, VolumeFiles* volumes);
#endif

}  // namespace payload
