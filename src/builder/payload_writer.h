// The payload writer: the header, the file-size table, the scrambled and packed settings block
// and the archive bytes of the ".setup" section, and the installer made of the engine and that
// section with the engine checksum filled in.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

namespace builder {

// What goes into a payload.
struct PayloadContents {
  // The unpacked settings stream (as the settings writer makes it); its Checksum is the key.
  core::String settings;
  // The header's size table, in archive order.
  core::Vector<int> file_sizes;
  // The archive bytes that the executable holds (the rest lies in the continuation volumes).
  core::String archive;
  // All archive bytes, all volumes together, and their Checksum; a negative size means that the
  // executable holds the whole archive (size and checksum are then taken from archive).
  int32_t archive_size = -1;
  uint32_t archive_checksum = 0;
  // The archive bytes follow the mapped part of the section in the file instead of lying inside
  // it (the settings must say so too).
  bool archive_in_file = false;
  int32_t version = 2500;  // format version times 100
  // When not negative: archive is empty and this many kept archive bytes follow the payload's
  // head, written by the caller (WriteInstallerHead); archive_size must then be given.
  int32_t kept_length = -1;
};

// Offset of the engine checksum in the payload header.
constexpr int kEngineChecksumField = 16;

// The settings block: Pack(settings), scrambled with key.
core::String EncodeSettingsBlock(const core::String& settings, uint32_t key);

// The payload bytes: the header with an engine checksum of 0, the file sizes, the settings block
// and the archive bytes. *archive_offset (when not null) receives where the archive starts.
core::String BuildPayload(const PayloadContents& contents, int32_t* archive_offset);

// Writes into *installer the engine with a ".setup" section holding the payload, and the engine
// checksum (payload/container.h) of the result in the payload header. With the archive in the
// file, only the header, sizes and settings are mapped and the archive bytes must reach at least
// to the end of the rounded-up mapped part (the file ends with the archive's last byte). False
// with a reason in *error when the engine or the layout does not qualify.
bool WriteInstaller(const core::String& engine, const PayloadContents& contents,
                    core::String* installer, core::String* error);

// The installer's first bytes for contents whose kept_length bytes of archive are written by the
// caller: *head is the engine and the section's payload up to the archive, with the engine
// checksum filled in and the PE checksum field 0. The caller appends the kept archive bytes and
// zeros up to placement->file_end, and stores the PE checksum of the whole file (PeChecksum) at
// placement->pe_offset + 88.
struct SectionPlacement;
bool WriteInstallerHead(const core::String& engine, const PayloadContents& contents,
                        core::String* head, SectionPlacement* placement, core::String* error);

}  // namespace builder
