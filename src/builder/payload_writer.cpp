// Writing the payload header, the settings block and the ".setup" section of an installer.
#include "builder/payload_writer.h"

#include "builder/pe_writer.h"
#include "payload/container.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"

namespace builder {
namespace {

void Append32(core::String* out, uint32_t v) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  out->Append(bytes, 4);
}

void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Packs first and applies the key to the packed bytes, so a reader has to undo the key before it
// can unpack.
core::String EncodeSettingsBlock(const core::String& settings, uint32_t key) {
  core::String block = payload::Pack(settings.Text(), settings.Length());
  payload::Unscramble(&block, key);
  return block;
}

// Appends nine 32-bit words, 36 bytes, which kPayloadHeaderSize has to match or the archive offset
// would be wrong. The engine checksum is the fifth word and so lies at offset 16,
// kEngineChecksumField.
core::String BuildPayload(const PayloadContents& contents, int32_t* archive_offset) {
  const uint32_t key = contents.settings.Checksum();
  const core::String block = EncodeSettingsBlock(contents.settings, key);
  const bool whole = contents.archive_size < 0;
  const int32_t kept =
      contents.kept_length >= 0 ? contents.kept_length : contents.archive.Length();
  // With a 36-byte header, 2 files and a 100-byte block the archive starts at 36 + 8 + 100 = 144.
  const int32_t offset =
      payload::kPayloadHeaderSize + 4 * contents.file_sizes.Count() + block.Length();

  core::String out;
  Append32(&out, payload::kPayloadMagic);
  Append32(&out, static_cast<uint32_t>(contents.version));
  Append32(&out, static_cast<uint32_t>(block.Length()));
  Append32(&out, key);
  Append32(&out, 0);  // the engine checksum, filled in once the executable is laid out
  // Counts the archive bytes that the caller still has to write: 144 + 1000 = 1144 even when out
  // itself stops at 144.
  Append32(&out, static_cast<uint32_t>(offset + kept));
  Append32(&out, static_cast<uint32_t>(contents.file_sizes.Count()));
  Append32(&out, static_cast<uint32_t>(whole ? contents.archive.Length() : contents.archive_size));
  Append32(&out, whole ? contents.archive.Checksum() : contents.archive_checksum);
  for (int i = 0; i < contents.file_sizes.Count(); ++i) {
    Append32(&out, static_cast<uint32_t>(contents.file_sizes[i]));
  }
  out.Append(block);
  out.Append(contents.archive);
  if (archive_offset != nullptr) *archive_offset = offset;
  return out;
}

bool WriteInstaller(const core::String& engine, const PayloadContents& contents,
                    core::String* installer, core::String* error) {
  int32_t archive_offset = 0;
  const core::String payload = BuildPayload(contents, &archive_offset);
  const int32_t mapped = contents.archive_in_file ? archive_offset : payload.Length();
  SectionPlacement placement;
  if (!AppendSection(engine, payload::kSetupSectionName, payload, mapped, installer, &placement,
                     error)) {
    return false;
  }
  // Rounding may push the mapped part past the archive's end, and the padding would then follow
  // the archive's last byte. With 4096-byte alignment a 144-byte head maps 4096 bytes, so a
  // payload of 1144 bytes is refused and one of 5000 passes.
  if (contents.archive_in_file && placement.raw_size > payload.Length()) {
    *error = "the archive is too small to be kept in the file behind the mapped part";
    installer->Clear();
    return false;
  }
  char* data = installer->Data();
  // AppendSection has already stored a PE checksum, but patching this word makes it stale, so
  // UpdatePeChecksum has to run last.
  Put32(data + placement.raw_offset + kEngineChecksumField,
        payload::EngineChecksum(data, placement.raw_offset, placement.pe_offset));
  UpdatePeChecksum(installer, placement.pe_offset);
  return true;
}

bool WriteInstallerHead(const core::String& engine, const PayloadContents& contents,
                        core::String* head, SectionPlacement* placement, core::String* error) {
  int32_t archive_offset = 0;
  const core::String payload = BuildPayload(contents, &archive_offset);
  // Needs a kept_length of 0 or more: the default -1 would make total one byte shorter than the
  // payload, which AppendSectionHead refuses.
  const int64_t total = static_cast<int64_t>(payload.Length()) + contents.kept_length;
  // A fully mapped section has to fit in 32 bits, so a total of INT32_MAX or more becomes -1 and
  // is refused below.
  const int32_t mapped =
      contents.archive_in_file ? archive_offset : static_cast<int32_t>(total < INT32_MAX ? total : -1);
  if (mapped < 0) {
    *error = "the section is too large";
    return false;
  }
  if (!AppendSectionHead(engine, payload::kSetupSectionName, payload, total, mapped, head,
                         placement, error)) {
    return false;
  }
  if (contents.archive_in_file && placement->raw_size > total) {
    *error = "the archive is too small to be kept in the file behind the mapped part";
    head->Clear();
    return false;
  }
  // Stored before the caller sums the file, since the PE checksum covers this word too.
  Put32(head->Data() + placement->raw_offset + kEngineChecksumField,
        payload::EngineChecksum(head->Text(), placement->raw_offset, placement->pe_offset));
  return true;
}

}  // namespace builder
