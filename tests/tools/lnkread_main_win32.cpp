// lnkread LINK...: a test-only reader of shell links through the system's own shell-link object
// (IPersistFile::Load, then the IShellLinkW queries), apart from the engine that wrote them.
// Prints for each link, in the ANSI code page, one "name=value" line per field:
//   link=<path> target=<raw path> arguments=... workdir=... icon=<file> iconindex=<n>
//   description=...
// then the same read from the file's bytes by their documented layout (RawLink below: raw.show,
// raw.iconindex, raw.target, raw.workdir, raw.arguments, raw.icon), followed by an empty line.
// The show command comes from the file alone: Wine's shell-link object answers 1 to GetShowCmd
// after loading whatever the file holds. Exit code 0, or 1 (after "failed <hresult>") for a link
// that cannot be loaded; 2 for a usage error.
#include "core/win32.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// The file's bytes; empty when it cannot be read.
std::string FileBytes(const char* path) {
  std::string bytes;
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

// The link file read by its documented layout, apart from the shell-link object: the 0x4C-byte
// header (link flags at 0x14, icon index at 0x38, show command at 0x3C), the item list, the
// location block with its local base path, then the counted strings that the flags announce.
// Prints raw.show, raw.iconindex, raw.target (the local base path and the common suffix),
// raw.workdir, raw.arguments and raw.icon; "raw=broken" when the layout does not hold.
class RawLink {
 public:
  explicit RawLink(std::string bytes) : bytes_(std::move(bytes)) {}

  void Print() {
    if (U32(0) != 0x4C) return Broken();
    const uint32_t flags = U32(0x14);
    std::printf("raw.show=%u\n", U32(0x3C));
    std::printf("raw.iconindex=%d\n", static_cast<int>(U32(0x38)));
    size_t at = 0x4C;
    if (flags & 0x1) at += 2 + U16(at);  // HasLinkTargetIDList
    std::string target;
    if (flags & 0x2) {  // HasLinkInfo
      const uint32_t size = U32(at);
      const uint32_t info_flags = U32(at + 8);
      if ((info_flags & 0x1) != 0) target = Zero(at + U32(at + 16)) + Zero(at + U32(at + 24));
      at += size;
    }
    std::printf("raw.target=%s\n", target.c_str());
    const bool unicode = (flags & 0x80) != 0;
    const struct {
      uint32_t bit;
      const char* name;
    } strings[] = {{0x4, nullptr}, {0x8, nullptr}, {0x10, "raw.workdir"},
                   {0x20, "raw.arguments"}, {0x40, "raw.icon"}};
    for (const auto& s : strings) {
      std::string text;
      if (flags & s.bit) {
        const size_t count = U16(at);
        at += 2;
        for (size_t i = 0; i < count; ++i) {
          if (unicode) {
            const wchar_t c[2] = {static_cast<wchar_t>(U16(at)), 0};
            char narrow[8] = {};
            WideCharToMultiByte(CP_ACP, 0, c, 1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
            text += narrow;
            at += 2;
          } else {
            text += Byte(at++);
          }
        }
      }
      if (s.name != nullptr) std::printf("%s=%s\n", s.name, text.c_str());
    }
    if (broken_) Broken();
  }

 private:
  void Broken() { std::printf("raw=broken\n"); }
  char Byte(size_t at) {
    if (at >= bytes_.size()) {
      broken_ = true;
      return 0;
    }
    return bytes_[at];
  }
  uint32_t U16(size_t at) {
    return static_cast<unsigned char>(Byte(at)) | (static_cast<unsigned char>(Byte(at + 1)) << 8);
  }
  uint32_t U32(size_t at) { return U16(at) | (U16(at + 2) << 16); }
  std::string Zero(size_t at) {
    std::string text;
    for (char c = Byte(at); c != 0 && !broken_; c = Byte(++at)) text += c;
    return text;
  }

  std::string bytes_;
  bool broken_ = false;
};

void PrintField(const char* name, const wchar_t* value) {
  char narrow[4 * MAX_PATH + 8] = {};
  WideCharToMultiByte(CP_ACP, 0, value, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
  std::printf("%s=%s\n", name, narrow);
}

int ReadLink(const char* path) {
  std::printf("link=%s\n", path);
  IShellLinkW* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IShellLinkW, reinterpret_cast<void**>(&link));
  if (FAILED(result)) {
    std::printf("failed %08lx\n\n", static_cast<unsigned long>(result));
    return 1;
  }
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  if (SUCCEEDED(result)) result = file->Load(wide, STGM_READ);
  if (FAILED(result)) {
    std::printf("failed %08lx\n\n", static_cast<unsigned long>(result));
    if (file != nullptr) file->Release();
    link->Release();
    return 1;
  }
  wchar_t text[4 * MAX_PATH] = {};
  link->GetPath(text, 4 * MAX_PATH, nullptr, SLGP_RAWPATH);
  PrintField("target", text);
  text[0] = 0;
  link->GetArguments(text, 4 * MAX_PATH);
  PrintField("arguments", text);
  text[0] = 0;
  link->GetWorkingDirectory(text, 4 * MAX_PATH);
  PrintField("workdir", text);
  text[0] = 0;
  int index = -1;
  link->GetIconLocation(text, 4 * MAX_PATH, &index);
  PrintField("icon", text);
  std::printf("iconindex=%d\n", index);
  RawLink(FileBytes(path)).Print();
  text[0] = 0;
  link->GetDescription(text, 4 * MAX_PATH);
  PrintField("description", text);
  std::printf("\n");
  file->Release();
  link->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lnkread LINK...\n");
    return 2;
  }
  CoInitialize(nullptr);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (ReadLink(argv[i]) != 0) status = 1;
  }
  std::fflush(stdout);
  CoUninitialize();
  return status;
}
