// The file layer's error codes and their texts. Every open and every whole-file helper returns
// one of these codes; 0 is success. Pure code (no Win32), so that the texts and the mapping from
// system error numbers can be checked anywhere.
#pragma once

#include <cstdint>

namespace core {

enum FileErrorCode : int {
  FILE_OK = 0,
  FILE_ERROR_UNKNOWN = 1,
  FILE_ERROR_INVALID_NAME = 2,
  FILE_ERROR_NOT_FOUND = 3,
  FILE_ERROR_NO_DIRECTORY = 4,
  FILE_ERROR_LOCKED = 5,
  FILE_ERROR_READ = 6,
  FILE_ERROR_WRITE = 7,
  FILE_ERROR_TOO_MANY_OPEN = 8,
  FILE_ERROR_INVALID_PARAMETER = 9,
  FILE_ERROR_EXISTS = 10,
  FILE_ERROR_TOO_MANY_INDEXED = 11,
  FILE_ERROR_ACCESS_DENIED = 12,
  FILE_ERROR_READ_ONLY = 13,
  FILE_ERROR_CORRUPT = 14,
  FILE_ERROR_DELETE = 15,
  FILE_ERROR_TOO_LARGE = 16,
  FILE_ERROR_ABORTED = 17,
  FILE_ERROR_CREATE_DIRECTORY = 18,
  FILE_ERROR_BAD_NETWORK_PATH = 19,
  FILE_ERROR_NOT_READY = 20,
};

// The text of a file error code; any code outside 0 to 20 gives the text of code 1. The pointer
// is to a static text.
const char* FileErrorText(int code);

// The file error code of a failed open, from the system's error number (as GetLastError gives
// it). `write_asked` says whether write access was requested and `read_only` whether the file has
// the read-only attribute; together they tell a read-only file (13) from other denied access (12).
int FileErrorFromSystem(uint32_t system_error, bool write_asked, bool read_only);

}  // namespace core
