// The self-deleting batch: the wait-and-delete loop, the folder lines from the deepest uninstall
// sub-folder up to the installation folder, and '%' kept literal inside the batch.
#include "uninstall/self_delete_batch.h"

#include <gtest/gtest.h>

#include <string>

namespace uninstall {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

const char kHead[] =
    ":Repeat\r\n"
    "del \"C:\\Program Files\\Tool\\Data\\Uninstall\\uninstall.exe\"\r\n"
    "if exist \"C:\\Program Files\\Tool\\Data\\Uninstall\\uninstall.exe\" goto Repeat\r\n"
    "CHOICE /T 3 /D Y\r\n";
const char kExe[] = "C:\\Program Files\\Tool\\Data\\Uninstall\\uninstall.exe";
const char kBatch[] = "C:\\Temp\\delunins.bat";

TEST(SelfDeleteBatchTest, TwoLevelSubfolderGivesDeepestFirstThenInstallationFolder) {
  const String text =
      SelfDeleteBatchText(kExe, "C:\\Program Files\\Tool", "Data\\Uninstall", kBatch);
  EXPECT_EQ(Bytes(text), std::string(kHead) +
                             "rd \"C:\\Program Files\\Tool\\Data\\Uninstall\"\r\n"
                             "rd \"C:\\Program Files\\Tool\\Data\"\r\n"
                             "rd \"C:\\Program Files\\Tool\"\r\n"
                             "del \"C:\\Temp\\delunins.bat\"\r\n");
}

TEST(SelfDeleteBatchTest, SubfolderShapes) {
  struct Case {
    const char* subdir;
    const char* rd_lines;
  } cases[] = {
      {"", "rd \"C:\\App\"\r\n"},
      {"Uninstall", "rd \"C:\\App\\Uninstall\"\r\nrd \"C:\\App\"\r\n"},
      // Stray separators neither make empty components nor a line for the drive root.
      {"Data\\Uninstall\\",
       "rd \"C:\\App\\Data\\Uninstall\"\r\nrd \"C:\\App\\Data\"\r\nrd \"C:\\App\"\r\n"},
      {"\\Data", "rd \"C:\\App\\Data\"\r\nrd \"C:\\App\"\r\n"},
      {"a\\\\b", "rd \"C:\\App\\a\\\\b\"\r\nrd \"C:\\App\\a\"\r\nrd \"C:\\App\"\r\n"},
  };
  for (const Case& c : cases) {
    const String text = SelfDeleteBatchText("C:\\App\\u.exe", "C:\\App", c.subdir, kBatch);
    const std::string bytes = Bytes(text);
    const size_t start = bytes.find("CHOICE /T 3 /D Y\r\n") + 18;
    const size_t end = bytes.find("del \"C:\\Temp");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes.substr(start, end - start), c.rd_lines) << c.subdir;
  }
}

TEST(SelfDeleteBatchTest, AtMostFiftySubfolderLines) {
  String subdir;
  for (int i = 0; i < 60; ++i) {
    if (i > 0) subdir.Append("\\");
    subdir.Append("d");
  }
  const std::string bytes = Bytes(SelfDeleteBatchText("C:\\A\\u.exe", "C:\\A", subdir, kBatch));
  int rd_lines = 0;
  for (size_t pos = bytes.find("rd \""); pos != std::string::npos;
       pos = bytes.find("rd \"", pos + 1)) {
    ++rd_lines;
  }
  EXPECT_EQ(rd_lines, 51);  // 50 for the sub-folder path, one for the installation folder
  // The deepest line comes first and is the whole path.
  EXPECT_NE(bytes.find("rd \"C:\\A\\" + std::string(Bytes(subdir)) + "\"\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("rd \"C:\\A\"\r\ndel \"C:\\Temp\\delunins.bat\"\r\n"), std::string::npos);
}

TEST(SelfDeleteBatchTest, PercentSignsAreDoubledInEveryPath) {
  const String text = SelfDeleteBatchText("C:\\100% & more\\u%PATH%.exe", "C:\\100% & more",
                                          "sub%1", "C:\\T%MP%\\delunins.bat");
  EXPECT_EQ(Bytes(text),
            ":Repeat\r\n"
            "del \"C:\\100%% & more\\u%%PATH%%.exe\"\r\n"
            "if exist \"C:\\100%% & more\\u%%PATH%%.exe\" goto Repeat\r\n"
            "CHOICE /T 3 /D Y\r\n"
            "rd \"C:\\100%% & more\\sub%%1\"\r\n"
            "rd \"C:\\100%% & more\"\r\n"
            "del \"C:\\T%%MP%%\\delunins.bat\"\r\n");
}

// The folders come from the uninstall key: a quote or a line break there would end the quoted
// path and start a command of its own. Such a folder cannot exist, so it gets no line; an
// executable or batch path that cannot be quoted gives no batch at all.
TEST(SelfDeleteBatchTest, PathsThatCannotBeQuotedGetNoLine) {
  const String text = SelfDeleteBatchText("C:\\A\\u.exe", "C:\\A\" & calc & \"",
                                          "Data\r\ncalc", kBatch);
  EXPECT_EQ(Bytes(text),
            ":Repeat\r\n"
            "del \"C:\\A\\u.exe\"\r\n"
            "if exist \"C:\\A\\u.exe\" goto Repeat\r\n"
            "CHOICE /T 3 /D Y\r\n"
            "del \"C:\\Temp\\delunins.bat\"\r\n");
  EXPECT_EQ(Bytes(SelfDeleteBatchText("C:\\A\\u\".exe", "C:\\A", "", kBatch)), "");
  EXPECT_EQ(Bytes(SelfDeleteBatchText("C:\\A\\u.exe", "C:\\A", "", "C:\\T\\\x01.bat")), "");
  EXPECT_TRUE(CanQuoteInBatch("C:\\100% & more\\^!<>|"));
  EXPECT_FALSE(CanQuoteInBatch("C:\\a\tb"));
}

}  // namespace
}  // namespace uninstall
