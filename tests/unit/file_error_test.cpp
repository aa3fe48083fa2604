/*
 * Checks two mappings with tables of cases: from a file error code to its message, and from a
 * system error number to a file error code. The second also takes two flags, whether writing was
 * asked for and whether the file is read-only. Each row is one independent call, and the failing
 * row's number is added to the message because a loop reports the same source line for every row.
 */
#include "core/file_error.h"

#include <gtest/gtest.h>


namespace core {
namespace {

// The texts cover codes 0 to 20. The last three rows lie just above, below and far outside that
// range and give the same text as code 1.
TEST(FileErrorText, EveryCodeHasItsText) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Success."},
      {1, "An unknown error occurred."},
      {2, "The filename is invalid."},
      {3, "The file was not found."},
      {4, "The directory does not exist."},
      {5, "The file is locked by another application."},
      {6, "Failed to read the file into memory."},
      {7, "Failed to write data to the file."},
      {8, "Too many files are already open."},
      {9, "An invalid parameter was used."},
      {10, "The file already exists."},
      {11, "Too many indexed files exist."},
      {12, "Access denied."},
      {13, "The file's Read-Only attribute is set."},
      {14, "The file's contents are corrupted."},
      {15, "Deletion failed."},
      {16, "The file is too large to load into memory."},
      {17, "Aborted by the user."},
      {18, "Failed to create the directory."},
      {19, "The network path is not valid."},
      {20, "The device is not ready (usually because no disk is inserted)."},
      {21, "An unknown error occurred."},
      {-1, "An unknown error occurred."},
      {1000000, "An unknown error occurred."},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.text, FileErrorText(c.code)) << "code " << c.code;
  }
}

// The flags matter for system error 5: it becomes the read-only code when both are set, and access
// denied when either is missing. The 1450 row sets both to show that they do not affect an
// unrelated error. System error 0 gives the unknown code, not success.
TEST(FileErrorFromSystem, MapsTheOpenErrors) {
  const struct {
    uint32_t system_error;
    bool write_asked;
    bool read_only;
    int code;
  } cases[] = {
      {2, false, false, FILE_ERROR_NOT_FOUND},
      {3, false, false, FILE_ERROR_NO_DIRECTORY},
      {4, false, false, FILE_ERROR_TOO_MANY_OPEN},
      {5, true, true, FILE_ERROR_READ_ONLY},
      {5, true, false, FILE_ERROR_ACCESS_DENIED},
      {5, false, true, FILE_ERROR_ACCESS_DENIED},
      {21, false, false, FILE_ERROR_NOT_READY},
      {32, false, false, FILE_ERROR_LOCKED},
      {67, false, false, FILE_ERROR_BAD_NETWORK_PATH},
      {80, false, false, FILE_ERROR_EXISTS},
      {87, false, false, FILE_ERROR_INVALID_PARAMETER},
      {123, false, false, FILE_ERROR_INVALID_NAME},
      {0, false, false, FILE_ERROR_UNKNOWN},
      {183, false, false, FILE_ERROR_UNKNOWN},  // ERROR_ALREADY_EXISTS is not a create failure
      {1450, true, true, FILE_ERROR_UNKNOWN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, FileErrorFromSystem(c.system_error, c.write_asked, c.read_only))
        << "system error " << c.system_error;
  }
}

}  // namespace
}  // namespace core
