// Writing a file and holding it against change until it has run.
#include "engine/held_file.h"

#include <utility>

#include "core/file.h"
#include "core/win32.h"

namespace engine {
namespace {

// A write that another process keeps undoing is given up after this many attempts.
constexpr int kAttempts = 5;

// Whether the open file holds exactly bytes.
bool HoldsExactly(HANDLE file, const core::String& bytes) {
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size) || size.QuadPart != bytes.Length()) return false;
  core::String content;
  content.SetLength(bytes.Length());
  DWORD read = 0;
  if (bytes.Length() > 0 &&
      (!ReadFile(file, content.Data(), static_cast<DWORD>(bytes.Length()), &read, nullptr) ||
       read != static_cast<DWORD>(bytes.Length()))) {
    return false;
  }
  return content == bytes;
}

}  // namespace

bool HeldFile::Write(const core::String& path, const core::String& bytes) {
  handle_.Reset();
  DWORD error = ERROR_SHARING_VIOLATION;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int code = core::SaveFile(path, bytes.Text(), bytes.Length());
    if (code != core::FILE_OK) {
      error = GetLastError();
      if (code != core::FILE_ERROR_LOCKED) break;
      continue;
    }
    // Read access, read sharing only: writers and deleters are refused from now on.
    core::FileHandle held(CreateFileA(path.Text(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.IsValid()) {
      error = GetLastError();
      continue;
    }
    if (HoldsExactly(held.Get(), bytes)) {
      SetFilePointer(held.Get(), 0, nullptr, FILE_BEGIN);
      handle_ = std::move(held);
      return true;
    }
    error = ERROR_FILE_INVALID;
  }
  SetLastError(error);
  return false;
}

void HeldFile::KeepUntilExit() { handle_.Detach(); }

}  // namespace engine
