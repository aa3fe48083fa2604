/*
 * Turns the outcome of a failed open into one of the file layer's codes, and such a code into an
 * English text. The two steps are independent: a system error number is first reduced to a code by
 * a switch, and the code then serves as the index into a constant table of texts. Nothing here
 * keeps state or allocates memory, and unknown input on either side ends in the "unknown error"
 * entry.
 */
#include "core/file_error.h"

namespace core {

namespace {

// The position of a text is its code, so the order must match FileErrorCode: entry 5 is the text
// of FILE_ERROR_LOCKED. A new code needs its text at the same position.
const char* const kFileErrorTexts[] = {
    "Success.",
    "An unknown error occurred.",
    "The filename is invalid.",
    "The file was not found.",
    "The directory does not exist.",
    "The file is locked by another application.",
    "Failed to read the file into memory.",
    "Failed to write data to the file.",
    "Too many files are already open.",
    "An invalid parameter was used.",
    "The file already exists.",
    "Too many indexed files exist.",
    "Access denied.",
    "The file's Read-Only attribute is set.",
    "The file's contents are corrupted.",
    "Deletion failed.",
    "The file is too large to load into memory.",
    "Aborted by the user.",
    "Failed to create the directory.",
    "The network path is not valid.",
    "The device is not ready (usually because no disk is inserted).",
};

// The system's error numbers that an open can end in (winerror.h values; this file is pure).
enum : uint32_t {
  kSysFileNotFound = 2,
  kSysPathNotFound = 3,
  kSysTooManyOpenFiles = 4,
  kSysAccessDenied = 5,
  kSysNotReady = 21,
  kSysSharingViolation = 32,
  kSysBadNetName = 67,
  kSysFileExists = 80,
  kSysInvalidParameter = 87,
  kSysInvalidName = 123,
};

}  // namespace

const char* FileErrorText(int code) {
  const int count = static_cast<int>(sizeof(kFileErrorTexts) / sizeof(kFileErrorTexts[0]));
  // The count comes from the table itself, so the range check follows when texts are added at the
  // end.
  if (code < 0 || code >= count) return kFileErrorTexts[FILE_ERROR_UNKNOWN];
  return kFileErrorTexts[code];
}

int FileErrorFromSystem(uint32_t system_error, bool write_asked, bool read_only) {
  switch (system_error) {
    case kSysFileNotFound: return FILE_ERROR_NOT_FOUND;
    case kSysPathNotFound: return FILE_ERROR_NO_DIRECTORY;
    case kSysTooManyOpenFiles: return FILE_ERROR_TOO_MANY_OPEN;
    case kSysAccessDenied:
      // The system reports the same number 5 in both cases. The read-only attribute explains the
      // refusal only if writing was requested.
      return write_asked && read_only ? FILE_ERROR_READ_ONLY : FILE_ERROR_ACCESS_DENIED;
    case kSysNotReady: return FILE_ERROR_NOT_READY;
    case kSysSharingViolation: return FILE_ERROR_LOCKED;
    case kSysBadNetName: return FILE_ERROR_BAD_NETWORK_PATH;
    case kSysFileExists: return FILE_ERROR_EXISTS;
    case kSysInvalidParameter: return FILE_ERROR_INVALID_PARAMETER;
    case kSysInvalidName: return FILE_ERROR_INVALID_NAME;
    default: return FILE_ERROR_UNKNOWN;
  }
}

}  // namespace core
