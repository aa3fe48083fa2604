// Fuzz target for the payload container: the section finder, the header reader, the settings
// block and the engine image, over damaged executables.
//
// The first input byte chooses how the rest is used: even, the rest is a whole executable file;
// odd, the rest is the content of a ".setup" section appended to a small sound engine, so that
// the header and settings readers are reached at once. The readers report results; nothing here
// may end the process, crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "builder/pe_writer.h"
#include "core/stream.h"
#include "core/string.h"
#include "core/vector.h"
#include "payload/container.h"

namespace {

void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

// A PE32 executable of four 0x200-byte sections.
const core::String& Engine() {
  static core::String engine;
  if (!engine.IsEmpty()) return engine;
  constexpr int kPe = 0x80, kOptional = kPe + 24, kTable = kOptional + 224, kSections = 4;
  engine.SetLength(0x400 + kSections * 0x200);
  char* e = engine.Data();
  std::memset(e, 0, engine.Length());
  e[0] = 'M';
  e[1] = 'Z';
  Put32(e + 60, kPe);
  std::memcpy(e + kPe, "PE\0\0", 4);
  Put16(e + kPe + 4, 0x14C);
  Put16(e + kPe + 6, kSections);
  Put16(e + kPe + 20, 224);
  Put16(e + kOptional, 0x10B);
  Put32(e + kOptional + 32, 0x1000);
  Put32(e + kOptional + 36, 0x200);
  Put32(e + kOptional + 56, 0x1000 * (kSections + 1));
  Put32(e + kOptional + 60, 0x400);
  Put32(e + kOptional + 92, 16);
  for (int i = 0; i < kSections; ++i) {
    char* h = e + kTable + i * 40;
    h[0] = '.';
    h[1] = static_cast<char>('a' + i);
    Put32(h + 8, 0x200);
    Put32(h + 12, 0x1000 * (i + 1));
    Put32(h + 16, 0x200);
    Put32(h + 20, 0x400 + 0x200 * i);
  }
  return engine;
}

void Exercise(const core::String& file) {
  core::MemoryStream stream(file);
  payload::SetupSection section;
  if (payload::FindSetupSection(stream, &section) != 0) return;

  int32_t span = payload::SectionSpan(section);
  const int64_t available = static_cast<int64_t>(file.Length()) - section.raw_offset;
  if (available < span) span = available < 0 ? 0 : static_cast<int32_t>(available);
  core::String bytes = file.Mid(section.raw_offset, span);

  payload::PayloadHeader header;
  core::Vector<int> sizes;
  if (payload::ReadPayloadHeader(bytes.Text(), bytes.Length(), &header, &sizes) == 0) {
    core::String settings;
    if (payload::ReadSettingsBlock(bytes.Text(), header, &settings) == 0) {
      payload::SettingsChecksumResult(settings, header.settings_key);
    }
  }
  payload::EngineImage image;
  payload::BuildEngineImage(stream, file.Length(), section, header.engine_checksum, true, true,
                            &image);
  payload::BuildEngineImage(stream, file.Length(), section, header.engine_checksum, false, true,
                            &image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  const core::String rest(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  if ((data[0] & 1) == 0) {
    Exercise(rest);
    return 0;
  }
  if (rest.IsEmpty()) return 0;
  core::String installer, error;
  builder::SectionPlacement placement;
  if (builder::AppendSection(Engine(), payload::kSetupSectionName, rest, rest.Length(), &installer,
                             &placement, &error)) {
    Exercise(installer);
  }
  return 0;
}
