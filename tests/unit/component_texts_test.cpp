// The texts of component registration: ProductFonts, the shared-file entries and the SharedFiles
// text with its de-duplication, the binding test of the extension and the step-log lines.
#include "install/component_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace install {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

TEST(ComponentTextsTest, ProductFontsQuotesEachPairAndEndsWithBlank) {
  String fonts;
  AppendProductFont(&fonts, "Sample Sans (TrueType)", "sample.ttf");
  AppendProductFont(&fonts, "Odd \"Quoted\" Face", "odd.fon");
  EXPECT_EQ(Bytes(fonts),
            "\"Sample Sans (TrueType)\" \"sample.ttf\" "
            "\"Odd \"\"Quoted\"\" Face\" \"odd.fon\" ");
}

// A font is named by its quoted file name (never by a registry name that happens to hold it, nor
// by a longer file name that ends like it).
TEST(ComponentTextsTest, ProductFontsNameFindsTheQuotedFileName) {
  String fonts;
  AppendProductFont(&fonts, "sample.ttf", "other.ttf");
  AppendProductFont(&fonts, "Sample Sans (TrueType)", "Sample.TTF");
  EXPECT_TRUE(ProductFontsName(fonts, "sample.ttf"));
  EXPECT_TRUE(ProductFontsName(fonts, "OTHER.ttf"));
  EXPECT_FALSE(ProductFontsName(fonts, "ample.ttf"));
  EXPECT_FALSE(ProductFontsName(fonts, ""));
  EXPECT_FALSE(ProductFontsName(String(), "sample.ttf"));
}

TEST(ComponentTextsTest, SharedEntryPathStripsTheFlagBytesInOrder) {
  const struct {
    const char* entry;
    const char* path;
  } cases[] = {
      {"C:\\Win\\x.dll", "C:\\Win\\x.dll"},
      {"C:\\Win\\x.dll^", "C:\\Win\\x.dll"},
      {"C:\\Win\\x.dll ", "C:\\Win\\x.dll"},
      {"C:\\Win\\x.tlb\xA9", "C:\\Win\\x.tlb"},
      // Taken off in the order '^', blank, 0xA9: each at most once.
      {"C:\\Win\\x.dll\xA9 ^", "C:\\Win\\x.dll"},
      {"C:\\Win\\x.dll^ ", "C:\\Win\\x.dll^"},
      {"C:\\Win\\x.dll  ", "C:\\Win\\x.dll "},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(SharedEntryPath(c.entry)), c.path) << c.entry;
  }
}

TEST(ComponentTextsTest, SharedFilesTextJoinsQuotedEntriesWithSemicolons) {
  String text;
  AppendSharedFile(&text, "C:\\Win\\a.dll^");
  EXPECT_EQ(Bytes(text), "\"C:\\Win\\a.dll^\"");
  AppendSharedFile(&text, "C:\\Win\\b.tlb\xA9");
  AppendSharedFile(&text, "C:\\Shared\\c.dll");
  EXPECT_EQ(Bytes(text), "\"C:\\Win\\a.dll^\";\"C:\\Win\\b.tlb\xA9\";\"C:\\Shared\\c.dll\"");
}

TEST(ComponentTextsTest, SharedFilesListedComparesWholeQuotedEntriesWithoutCase) {
  const String earlier = "\"C:\\WINDOWS\\system32\\x.dll^\";\"C:\\Shared\\y.dll\"";
  const struct {
    const char* entry;
    bool listed;
  } cases[] = {
      {"C:\\WINDOWS\\system32\\x.dll^", true},
      {"c:\\windows\\SYSTEM32\\X.DLL^", true},
      {"C:\\Shared\\y.dll", true},
      // Another flag byte, no flag byte or a part of a path is another entry.
      {"C:\\WINDOWS\\system32\\x.dll", false},
      {"C:\\WINDOWS\\system32\\x.dll ", false},
      {"C:\\Shared\\y.dll^", false},
      {"system32\\x.dll^", false},
      {"C:\\Shared\\y", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SharedFilesListed(earlier, c.entry), c.listed) << c.entry;
  }
  EXPECT_FALSE(SharedFilesListed(String(), "C:\\Shared\\y.dll"));
}

TEST(ComponentTextsTest, OnlyTheExeExtensionIsBound) {
  const struct {
    const char* path;
    bool bound;
  } cases[] = {
      {"C:\\App\\TOOL.EXE", true},  {"C:\\App\\tool.exe", true},      {"C:\\App\\Tool.Exe", true},
      {"C:\\App\\TOOL.DLL", false}, {"C:\\App\\tool.exe.bak", false}, {"C:\\App\\tool.exex", false},
      {"C:\\App.exe\\tool", false}, {"C:\\App\\exe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsExecutablePath(c.path), c.bound) << c.path;
  }
}

TEST(ComponentTextsTest, InstallerPackageLines) {
  EXPECT_EQ(Bytes(MsiStartText("C:\\App\\pkg.msi")),
            "Installing MSI package \"C:\\App\\pkg.msi\"...");
  EXPECT_EQ(Bytes(MsiResultText(0, "ignored")), "OK\r\n");
  EXPECT_EQ(Bytes(MsiResultText(1619, "This installation package could not be opened.")),
            "FAILED code 1619: This installation package could not be opened.\r\n");
  // A code beyond 31 bits prints unsigned; a code without a system message ends after ": ".
  EXPECT_EQ(Bytes(MsiResultText(0x80070005u, "")), "FAILED code 2147942405: \r\n");
}

TEST(ComponentTextsTest, AppletRegistryLineAndKeys) {
  EXPECT_EQ(Bytes(AppletRegistryLine("Sample Applet")),
            "\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls\\"
            "Sample Applet\r\n");
  EXPECT_STREQ(FontsKeyPath(true), "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
  EXPECT_STREQ(FontsKeyPath(false), "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts");
}

}  // namespace
}  // namespace install
