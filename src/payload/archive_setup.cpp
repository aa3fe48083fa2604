// The archive reader's inputs for an opened payload.
#include "payload/archive_setup.h"

#include "payload/settings_flags.h"

namespace payload {

ArchiveSetup SetUpArchive(const PayloadInfo& opened, const InstallSettings& settings,
                          const ArchiveAccess& access) {
  ArchiveSetup setup;
  ArchiveFigures& figures = setup.figures;
  figures.archive_offset = opened.header.archive_offset;
  figures.archive_end = opened.header.archive_end;
  figures.archive_size = opened.header.archive_size;
  figures.archive_checksum = opened.header.archive_checksum;
  figures.file_sizes = opened.file_sizes;

  ArchiveSettings& archive_settings = setup.settings;
  archive_settings.packed_blocks = (settings.F1 & kF1PackedBlocks) != 0;
  archive_settings.lzma_blocks = (settings.F3 & kF3LzmaBlocks) != 0;
  archive_settings.check_block_checksums = access.check_block_checksums;
  archive_settings.archive_in_file = settings.archive_in_file != 0;
  archive_settings.volume_base_name = settings.volume_base_name;
  archive_settings.first_volume_identifier = settings.first_volume_id;

  ArchiveSources& sources = setup.sources;
  sources.section = opened.section_data;
  sources.section_size = opened.section_span;
  sources.executable = access.executable;
  if (archive_settings.archive_in_file) {
    // The archive's bytes in the executable end at the header's archive end: with volumes
    // following, that is short of the whole archive's end, and a signature sits behind it.
    const int64_t archive_end =
        static_cast<int64_t>(opened.section.raw_offset) + opened.header.archive_end;
    sources.executable_size = ArchiveFileSize(access.head, access.head_length,
                                              opened.section.pe_offset, opened.file_size,
                                              archive_end);
  } else {
    sources.executable_size = opened.file_size;
  }
  sources.raw_data_offset = static_cast<int32_t>(opened.section.raw_offset);
  sources.volumes = access.volumes;
  sources.executable_directory = access.volume_directory;
  return setup;
}

}  // namespace payload
