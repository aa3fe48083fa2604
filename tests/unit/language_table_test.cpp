// The builder's default English table against the engine's uses of its texts: the formats carry
// exactly the conversions the engine passes, the uninstaller's texts come back whole from
// Uninstall.DAT and speak of removing, and the placeholders are ones the engine fills.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builder/project.h"
#include "core/string.h"
#include "engine/install_log.h"
#include "engine/uninstall_record.h"
#include "gtest/gtest.h"
#include "payload/corrupt.h"

namespace builder {
namespace {

std::string Str(const core::String& s) { return std::string(s.Text(), s.Length()); }

// The English texts as an installer built from a project without languages carries them.
std::vector<std::string> EnglishTexts() {
  Project project;
  std::string error;
  EXPECT_TRUE(LoadProjectText("[product]\nname = \"A\"\n", "project.toml", ".", &project, &error))
      << error;
  std::vector<std::string> texts;
  for (const std::vector<core::String>& row : project.settings.strings) {
    texts.push_back(row.empty() ? std::string() : Str(row[0]));
  }
  return texts;
}

// The conversions of a printf format in order, each written as '%', any '*' (which takes an
// argument of its own), the length modifiers and the type; "%%" counts too. Flags, digits of
// width and precision are left out, since they take no argument.
std::string Conversions(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    out += '%';
    size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0123456789.*", text[j]) != nullptr) {
      if (text[j] == '*') out += '*';
      ++j;
    }
    while (j < text.size() && std::strchr("hlLqjzt", text[j]) != nullptr) out += text[j++];
    if (j < text.size()) out += text[j];
    i = j;
  }
  return out;
}

// The texts the engine formats, with the arguments it passes in order: %s a text, %c a drive
// letter, %d a number. 10, 56 and 59 have their "%s" replaced by the uninstaller, 13 takes the
// corrupt-installer code, 40 the log path; the rest go through printf-style formatting.
const std::map<int, std::string> kFormats = {
    {10, "%s"},  {12, "%s"}, {13, "%d"}, {16, "%c"}, {18, "%s"}, {19, "%s%c%s"},
    {22, "%s"},  {23, "%s"}, {26, "%d%c"}, {38, "%s"}, {40, "%s"}, {56, "%s"},
    {59, "%s"},  {61, "%s"}, {73, "%s"}, {96, "%c"}, {99, "%s"}};

TEST(LanguageTableTest, FormatsCarryExactlyTheEnginesConversions) {
  const std::vector<std::string> texts = EnglishTexts();
  ASSERT_GT(texts.size(), 104u);
  for (size_t n = 0; n < texts.size(); ++n) {
    const auto format = kFormats.find(static_cast<int>(n));
    // Any other text is shown as it is: a percent sign there is a format nobody fills.
    const std::string expected = format == kFormats.end() ? "" : format->second;
    EXPECT_EQ(Conversions(texts[n]), expected) << "string " << n << ": " << texts[n];
  }
}

TEST(LanguageTableTest, ConversionsAreReadWithTheirModifiers) {
  const struct {
    const char* text;
    const char* conversions;
  } kCases[] = {
      {"plain", ""},          {"%s and %c:", "%s%c"},   {"%-12s|%5.2d", "%s%d"},
      {"100%% sure", "%%"},   {"%ld %lls", "%ld%lls"},  {"%*d", "%*d"},
      {"%ls", "%ls"},         {"%1$s", "%$"},           {"ends with %", "%"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Conversions(c.text), c.conversions) << c.text;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
TEST(LanguageTableTest, FilledFormatsShowEveryArgument) {
  const std::vector<std::string> texts = EnglishTexts();
  ASSERT_GT(texts.size(), 99u);
  // A text with other conversions would crash the formatting below; the test above names it.
  for (const auto& [n, conversions] : kFormats) {
    ASSERT_EQ(Conversions(texts[n]), conversions) << "string " << n;
  }
  auto shows = [](const core::String& filled, std::vector<std::string> parts) {
    const std::string text = Str(filled);
    for (const std::string& part : parts) {
      if (text.find(part) == std::string::npos) return ::testing::AssertionFailure() << text;
    }
    return ::testing::AssertionSuccess();
  };
  const char* const kText = "<<Arg>>";
  for (int n : {12, 18, 22, 23, 38, 61, 73, 99}) {
    EXPECT_TRUE(shows(core::String::Formatted(texts[n].c_str(), kText), {kText})) << n;
  }
  for (int n : {16, 96}) {
    EXPECT_TRUE(shows(core::String::Formatted(texts[n].c_str(), 'Q'), {"Q:"})) << n;
  }
  EXPECT_TRUE(shows(core::String::Formatted(texts[19].c_str(), "12.5 MB", 'Q', "3.0 KB"),
                    {"12.5 MB", "Q:", "3.0 KB"}));
  EXPECT_TRUE(shows(core::String::Formatted(texts[26].c_str(), 7, 'Q'), {"7", "Q:"}));
  EXPECT_TRUE(shows(payload::FormatCorruptText(texts[13].c_str(), 4711), {"4711"}));
  EXPECT_TRUE(shows(engine::FillLogPath(core::String(texts[40].c_str()), "C:\\P\\Install.LOG"),
                    {"C:\\P\\Install.LOG"}));
}
#pragma GCC diagnostic pop

TEST(LanguageTableTest, UninstallerTextsComeBackWholeFromTheRecord) {
  const std::vector<std::string> texts = EnglishTexts();
  std::vector<int> numbers;
  core::Array<core::String> carried;
  for (int i = 0; engine::kUninstallerStrings[i] >= 0; ++i) {
    const int n = engine::kUninstallerStrings[i];
    ASSERT_LT(static_cast<size_t>(n), texts.size());
    numbers.push_back(n);
    carried.Append(core::String(texts[n].c_str()));
  }
  engine::RecordCollection collection;
  engine::RecordTexts record_texts;
  record_texts.strings = &carried;
  record_texts.subtitle = "Subtitle";
  engine::RecordContents contents;
  engine::ParseUninstallRecord(engine::BuildUninstallRecord(collection, record_texts),
                                  &contents);
  ASSERT_EQ(contents.strings.Count(), static_cast<int>(numbers.size()));
  for (size_t i = 0; i < numbers.size(); ++i) {
    const engine::RecordString& entry = contents.strings.At(static_cast<int>(i));
    EXPECT_EQ(entry.number, numbers[i]);
    EXPECT_FALSE(entry.text.IsEmpty()) << "string " << numbers[i];
    EXPECT_EQ(Str(entry.text), texts[numbers[i]]) << "string " << numbers[i];
  }
  EXPECT_EQ(Str(contents.subtitle), "Subtitle");
}

// These texts are shown only while a product is removed; an installation text there tells the
// user the opposite of what is happening.
TEST(LanguageTableTest, UninstallerOnlyTextsSpeakOfRemoving) {
  const std::vector<std::string> texts = EnglishTexts();
  for (int n : {10, 15, 34, 35, 53, 55, 56, 57, 58, 59, 67, 68, 69, 70, 71, 74, 101}) {
    ASSERT_LT(static_cast<size_t>(n), texts.size());
    std::string text = texts[n];
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (size_t at = text.find("uninstall"); at != std::string::npos;
         at = text.find("uninstall")) {
      text.erase(at, 9);  // "uninstall" is about removing; what is left must not say "install"
    }
    EXPECT_EQ(text.find("install"), std::string::npos) << "string " << n << ": " << texts[n];
    EXPECT_FALSE(texts[n].empty()) << "string " << n;
  }
}

TEST(LanguageTableTest, PlaceholdersAreOnesTheEngineFills) {
  const std::vector<std::string> texts = EnglishTexts();
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string& text = texts[n];
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
      size_t end = at + 1;
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
      if (end == at + 1 || end >= text.size() || text[end] != '>') continue;  // not a placeholder
      const std::string name = text.substr(at, end + 1 - at);
      EXPECT_TRUE(name == "<product>" || name == "<description>" || name == "<os>")
          << "string " << n << " has " << name;
    }
  }
}

// Strings 63 and 64 open the lists of licence and readme texts: anything there would put a page
// in front of every installation built without its own licence or readme.
TEST(LanguageTableTest, FirstLicenceAndReadmeTextsAreEmpty) {
  const std::vector<std::string> texts = EnglishTexts();
  ASSERT_GT(texts.size(), 64u);
  EXPECT_EQ(texts[63], "");
  EXPECT_EQ(texts[64], "");
}

}  // namespace
}  // namespace builder
