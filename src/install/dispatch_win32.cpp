// First forms of the uninstall driver and the installation sequence (see the header).
#include "install/dispatch.h"

#include <cstring>

#include "install/exit.h"
#include "install/path_variables.h"
#include "payload/archive.h"
#include "payload/archive_hooks_win32.h"
#include "payload/archive_volumes_win32.h"
#include "payload/container.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace install {
namespace {

// The file's size as far as the archive is concerned: a signature appended behind an archive
// that lies in the file is left out (see payload::ArchiveBytesEnd).
int64_t ArchiveFileSize(payload::PayloadInfo& opened) {
  const int64_t archive_end = static_cast<int64_t>(opened.section.raw_offset) +
                              opened.header.archive_offset + opened.header.archive_size;
  char head[4096];
  core::File& file = payload::PayloadFile();
  const int length = static_cast<int>(
      opened.file_size < static_cast<int64_t>(sizeof(head)) ? opened.file_size : sizeof(head));
  if (!file.SeekTo(0) || !file.Read(head, length)) return opened.file_size;
  const int entry = payload::CertificateEntryOffset(head, length, opened.section.pe_offset);
  if (entry < 0) return opened.file_size;
  uint32_t cert[2];
  std::memcpy(cert, head + entry, sizeof(cert));
  return payload::ArchiveBytesEnd(opened.file_size, archive_end, cert[0], cert[1]);
}

// Reads every archived file through the archive reader, so that each archive check runs; the
// file installation rules take the records here once they exist.
void ReadArchive(payload::PayloadInfo& opened, const payload::InstallSettings& settings) {
  payload::ArchiveFigures figures;
  figures.archive_offset = opened.header.archive_offset;
  figures.archive_end = opened.header.archive_end;
  figures.archive_size = opened.header.archive_size;
  figures.archive_checksum = opened.header.archive_checksum;
  figures.file_sizes = opened.file_sizes;

  payload::ArchiveSettings archive_settings;
  archive_settings.packed_blocks = (settings.F1 & payload::kF1PackedBlocks) != 0;
  archive_settings.check_block_checksums = (settings.F2 & payload::kF2TestChecksums) != 0;
  archive_settings.archive_in_file = settings.archive_in_file != 0;
  archive_settings.volume_base_name = settings.volume_base_name;
  archive_settings.first_volume_identifier = settings.first_volume_id;

  payload::DiskVolumeFiles volumes;
  payload::ArchiveSources sources;
  sources.section = opened.section_data;
  sources.section_size = opened.section_span;
  sources.executable = &payload::PayloadFile();
  sources.executable_size =
      archive_settings.archive_in_file ? ArchiveFileSize(opened) : opened.file_size;
  sources.raw_data_offset = static_cast<int32_t>(opened.section.raw_offset);
  sources.volumes = &volumes;
  sources.executable_directory = payload::ExecutableDirectory();

  payload::UseArchiveMessageBoxes();
  payload::ArchiveReader reader(figures, archive_settings, sources);
  reader.AssembleArchive();
  for (int i = 0; i < opened.header.file_count; ++i) reader.NextFileRecord();
  reader.FinishArchive();
}

}  // namespace

bool RunUninstallDriver(const core::String& product_name) { return false; }

void RunInstallationSequence() {
  // Opening the payload, reading the settings, the engine check and the archive; each ends the
  // process on damage.
  payload::PayloadInfo& opened = payload::OpenPayload();
  InstallSystemSettingsHooks();  // folders, path variables and redirection for the reader
  payload::ReadInstallSettings(opened.settings);
  const payload::InstallSettings& settings = payload::Settings();
  payload::CheckEngine((settings.F2 & payload::kF2TestChecksums) != 0,
                       (settings.F3 & payload::kF3StrippedUninstaller) != 0);
  ReadArchive(opened, settings);
  ExitInstaller(1);
}

}  // namespace install
