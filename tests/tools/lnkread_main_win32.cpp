// lnkread LINK...: a test-only reader of shell links through the system's own shell-link object
// (IPersistFile::Load, then the IShellLinkW queries), apart from the engine that wrote them.
// Prints for each link, in the ANSI code page, one "name=value" line per field:
//   link=<path> target=<raw path> arguments=... workdir=... icon=<file> iconindex=<n>
//   show=<show command> description=...
// followed by an empty line. The show command is read from the file's own header (the 32-bit
// value at byte 0x3C of the 0x4C-byte link header), since Wine's shell-link object answers 1 to
// GetShowCmd after loading whatever the file holds. Exit code 0, or 1 (after "failed <hresult>") for a link that cannot
// be loaded; 2 for a usage error.
#include "core/win32.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

namespace {

// The show command of the link header, or -1 when the file holds no link header.
int HeaderShowCommand(const char* path) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  unsigned char header[0x4C] = {};
  DWORD got = 0;
  const bool read = ReadFile(file, header, sizeof(header), &got, nullptr) && got == sizeof(header);
  CloseHandle(file);
  if (!read || header[0] != 0x4C || header[1] != 0 || header[2] != 0 || header[3] != 0) return -1;
  return header[0x3C] | (header[0x3D] << 8) | (header[0x3E] << 16) | (header[0x3F] << 24);
}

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
  std::printf("show=%d\n", HeaderShowCommand(path));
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
