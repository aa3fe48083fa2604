// Opening the running executable and its payload: the engine's side of the container, over the
// loader's mapping of the ".setup" section.
#include "core/fatal.h"
#include "core/file.h"
#include "core/path.h"
#include "core/win32.h"
#include "payload/container.h"
#include "payload/payload_state.h"

namespace payload {
namespace {

constexpr DWORD kMaxModuleName = 500;

core::String ModuleFileName() {
  char buffer[kMaxModuleName + 1];
  DWORD length = GetModuleFileNameA(nullptr, buffer, kMaxModuleName);
  if (length > kMaxModuleName) length = kMaxModuleName;
  return core::String(buffer, static_cast<int>(length));
}

// The program path of the command line: the quoted stretch, or the text up to the first blank,
// with ".EXE" added when it has no extension; the module's file name when the line is empty.
core::String CommandLineProgram() {
  core::String line(GetCommandLineA());
  line.TrimLeft(" ");
  if (line.IsEmpty()) return ModuleFileName();
  core::String path;
  if (line.StartsWith('"')) {
    const int end = line.FindChar('"', 1);
    path = end < 0 ? line.Mid(1) : line.Mid(1, end - 1);
  } else {
    const int end = line.FindChar(' ');
    path = end < 0 ? line : line.Left(end);
  }
  core::AddDefaultExtension(&path, "EXE");
  return path;
}

// The running module's size in memory, from its own PE header.
uint32_t ModuleImageSize(const char* base) {
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  return nt->OptionalHeader.SizeOfImage;
}

}  // namespace

core::File& PayloadFile() { return CurrentPayloadState().payload_file; }

PayloadInfo& OpenPayload() {
  core::File& file = PayloadFile();
  core::String path = CommandLineProgram();
  int error = file.OpenRequired(path, core::FOPEN_FOR_READING, core::kAttributeNormal);
  if (error != 0) {
    path = ModuleFileName();
    error = file.OpenRequired(path, core::FOPEN_FOR_READING, core::kAttributeNormal);
    if (error != 0) {
      const char* text =
          file.LastErrorText().IsEmpty() ? core::FileErrorText(error) : file.LastErrorText().Text();
      core::Fatal(
          "Error code 1: The installer could not open itself.\r\nFilename: %s\r\nError #%d: %s",
          path.Text(), error, text);
    }
  }
  const char* base = reinterpret_cast<const char*>(GetModuleHandleA(nullptr));
  PayloadInfo& info = CurrentPayload();
  LoadPayload(file, file.Size64(), base, ModuleImageSize(base), &info);
  return info;
}

void CheckEngine(bool check_checksum, bool strip, bool archive_in_file) {
  CheckEngine(PayloadFile(), check_checksum, strip, &CurrentPayload(), archive_in_file);
}

}  // namespace payload
