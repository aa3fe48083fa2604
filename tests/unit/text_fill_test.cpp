// The safe filler: what a translated text can and cannot make of the values it is given.
#include "core/text_fill.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

std::string S(const String& s) { return std::string(s.Text(), s.Length()); }

TEST(TextFill, FillsEachConversionWithAValueOfItsKind) {
  const String path("C:\\Tool\\Install.LOG");
  EXPECT_EQ(S(FillText(String("Insert disk %d into drive %c:."),
                       {FillValue::Number(3), FillValue::Char('E')})),
            "Insert disk 3 into drive E:.");
  EXPECT_EQ(S(FillText(String("%s: %d%% done"), {FillValue::Text(path), FillValue::Number(3)})),
            "C:\\Tool\\Install.LOG: 3% done");
  struct Case {
    const char* format;
    const char* expected;
  } unchanged[] = {{"no conversion at all", "no conversion at all"},
                   {"", ""},
                   {"%", "%"},
                   {"ends in %", "ends in %"}};
  for (const Case& c : unchanged) {
    EXPECT_EQ(S(FillText(String(c.format), {FillValue::Text(path)})), c.expected) << c.format;
  }
  // Only the first text conversion is filled when one text is given.
  const String name("Windows 98");
  EXPECT_EQ(S(FillText(String("%s cannot run on %s."), {FillValue::Text(name)})),
            "Windows 98 cannot run on %s.");
}

TEST(TextFill, AHostileTranslationReadsNothingItWasNotGiven) {
  // What a translator could put where one text is expected: further texts, a write-back, hex
  // reads, widths. None of them may take a value that is not there or of another kind.
  const String drive("D");
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%s%s%n%x", "D%s%n%x"},
      {"%n%x%p%s", "%n%x%pD"},
      {"%d then %s", "%d then D"},
      {"%-20s|%5d|%.3s", "%-20s|%5d|%.3s"},
      {"%%s is literal", "%s is literal"},
      {"%c%c", "%c%c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(FillText(String(c.format), {FillValue::Text(drive)})), c.expected) << c.format;
  }
}

TEST(TextFill, ValuesWaitForTheirKindAndNumbersKeepTheirSign) {
  const String name("Demo");
  EXPECT_EQ(S(FillText(String("%d of %s"), {FillValue::Text(name), FillValue::Number(-7)})),
            "%d of Demo");
  EXPECT_EQ(S(FillText(String("%s: %i / %u"),
                       {FillValue::Text(name), FillValue::Number(-7), FillValue::Number(-1)})),
            "Demo: -7 / 4294967295");
  // A text that holds '%' is copied as it is, not filled again.
  const String percent("100%s");
  EXPECT_EQ(S(FillText(String("[%s] %s"), {FillValue::Text(percent)})), "[100%s] %s");
}

// A UTF-16 text as the language table holds it: the byte-order mark, then 16-bit units.
String Wide(const char* ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char* p = ascii; *p != '\0'; ++p) {
    bytes += *p;
    bytes += '\0';
  }
  return String(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(TextFill, Utf16TextsAreFilledByUnitsWithWidenedValues) {
  const String font("Caf\xE9");
  EXPECT_EQ(S(FillText(Wide("Remove %s? 100%% %d"), {FillValue::Text(font)})),
            S(Wide("Remove Caf\xE9? 100% %d")));
  EXPECT_EQ(S(FillText(Wide("disk %d in %c:"), {FillValue::Number(12), FillValue::Char('D')})),
            S(Wide("disk 12 in D:")));
  // A '%' byte that is half of another unit is no conversion, and an odd last byte stays.
  String odd = Wide("%s");
  odd.AppendChar('%');
  EXPECT_EQ(S(FillText(odd, {FillValue::Text(font)})), S(Wide("Caf\xE9")) + "%");
  const char half[] = {'\xFF', '\xFE', '\x25', '\x73', 's', '\0'};
  EXPECT_EQ(S(FillText(String(half, 6), {FillValue::Text(font)})), std::string(half, 6));
  EXPECT_EQ(S(ConversionsOf(Wide("%d of %s, %%s"))), "ds");
}

TEST(TextFill, ConversionsAreListedInOrder) {
  struct Case {
    const char* format;
    const char* letters;
  } cases[] = {
      {"disk %d in drive %c:", "dc"}, {"%s and %%s and %s", "ss"}, {"%n%x%5d", ""},
      {"none", ""},                   {"100%", ""},                {"%i%u%c%s", "iucs"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(ConversionsOf(String(c.format))), c.letters) << c.format;
}

}  // namespace
}  // namespace core
