// The pending renames of the next restart (the session manager's value) as the Win32 tests of
// the file writer and the rollback read and clear them.
#pragma once

#include <string>
#include <vector>

#include "core/win32.h"

namespace pending_renames {

constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingRenames[] = "PendingFileRenameOperations";

// The value's strings joined by '|' (empty when absent).
inline std::string PendingRenames() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::string();
  }
  DWORD size = 0;
  std::string text;
  if (RegQueryValueExA(key, kPendingRenames, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
      size > 0) {
    std::vector<char> data(size);
    if (RegQueryValueExA(key, kPendingRenames, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
      for (DWORD i = 0; i < size; ++i) text += data[i] == '\0' ? '|' : data[i];
    }
  }
  RegCloseKey(key);
  return text;
}

inline bool PendingValueExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  const bool exists =
      RegQueryValueExA(key, kPendingRenames, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return exists;
}

inline void ClearPendingRenames() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueA(key, kPendingRenames);
    RegCloseKey(key);
  }
}

}  // namespace pending_renames
