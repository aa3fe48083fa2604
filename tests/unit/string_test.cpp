// String: holding text, growth of the block, access, the integrity check, comparisons,
// formatting and the 16-bit view.
#include "core/string.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/fatal.h"

namespace core {
namespace {

// Exercises String from its block sizes up to formatting, comparing contents through Bytes so that
// zero bytes count. The expected block sizes include two zero bytes behind the content, which
// Check inspects and which also end the 16-bit view. CheckFields overwrites the raw fields of a
// String to reach states that Check has to reject. Fatal paths run in a child process through
// EXPECT_FATAL, where this handler prints the message for the pattern to match, so the handler set
// there does not affect the other tests.
void MessageToStderr(const char* message) { fputs(message, stderr); }

// Death tests: the message of the fatal path goes to stderr, so the expectation can match it.
#define EXPECT_FATAL(statement, regex)                                      \
  EXPECT_EXIT(                                                              \
      {                                                                     \
        SetFatalHandler(MessageToStderr);                                   \
        statement;                                                          \
      },                                                                    \
      ::testing::ExitedWithCode(1), regex)

// The pattern leaves the folder and the line number open, so moving code within the module does
// not break the death tests.
const char kInternalError[] = "Internal Fatal Error\\s+Module: .*string.*\\.cpp\\s+Line: ";

// Takes the counted length instead of stopping at the first zero byte, so "a\0b" compares as three
// bytes.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

// The fixed field layout of a String.
struct RawString {
  char* data;
  int32_t used;
  int32_t allocated;
};
// CheckFields copies a RawString over a String, so a size difference would overrun the object or
// leave fields unset. Only the sizes are compared here; the order of the fields must be kept in
// step by hand.
static_assert(sizeof(String) == sizeof(RawString), "String is data, used, allocated");

// Runs Check() on a String whose fields are set directly.
int CheckFields(char* data, int used, int allocated) {
  // Raw aligned storage lets the fields be overwritten and the destructor be called at a chosen
  // moment.
  alignas(String) unsigned char storage[sizeof(String)];
  String* s = new (storage) String();
  const RawString raw = {data, used, allocated};
  memcpy(static_cast<void*>(storage), &raw, sizeof raw);
  const int code = s->Check();
  // The fields return to the empty state before the destructor runs. Otherwise it would act on the
  // damaged values and could free the caller's block, which later rows still use.
  const RawString empty = {nullptr, 0, 0};
  memcpy(static_cast<void*>(storage), &empty, sizeof empty);
  s->~String();
  return code;
}

// Text() and Wide16() give readable, zero-terminated text even without a block, while Data() shows
// null. Length zero, a negative length and a null source all end in that same state, even when a
// block was held before.
TEST(StringHold, EmptyOwnsNoBlockAndReadsAsEmptyText) {
  String s;
  EXPECT_EQ(s.Data(), nullptr);
  ASSERT_NE(s.Text(), nullptr);
  EXPECT_STREQ(s.Text(), "");
  ASSERT_NE(s.Wide16(), nullptr);
  EXPECT_EQ(s.Wide16()[0], 0);
  EXPECT_EQ(s.Check(), 0);

  s.Assign("abc");
  ASSERT_NE(s.Data(), nullptr);
  s.SetLength(0);
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_EQ(s.Allocated(), 0);

  s.Assign("abc");
  s.Assign("xyz", 0);
  EXPECT_EQ(s.Data(), nullptr);
  s.Assign("abc");
  s.Assign(nullptr, 3);
  EXPECT_EQ(s.Data(), nullptr);
  s.Assign("abc", -1);
  EXPECT_EQ(s.Data(), nullptr);
}

TEST(StringHold, ContentIsCountedAndZeroTerminatedTwice) {
  String s("a\0b", 3);
  EXPECT_EQ(s.Length(), 3);
  EXPECT_EQ(Bytes(s), std::string("a\0b", 3));
  // Two zero bytes follow the content, so that the same block can also be read as terminated
  // 16-bit text.
  EXPECT_EQ(s.Data()[3], 0);
  EXPECT_EQ(s.Data()[4], 0);
  String t("hello");
  EXPECT_EQ(t.Length(), 5);
}

TEST(StringHold, SetLengthBlockSizes) {
  struct Case {
    int before_exact;  // block made first with SetLengthExact (0: none)
    int before;        // then SetLength to this (0: none)
    int n;
    int allocated;
  } cases[] = {
      {0, 0, 10, 12},        // slack A of 2 below 64
      {0, 10, 11, 13},       // too small by one: re-allocated with slack again
      {0, 12, 10, 14},       // shrinking within the block keeps it
      {0, 0, 63, 65},
      {0, 0, 64, 104},       // slack A of 40 from 64
      {0, 0, 16383, 16423},
      {0, 0, 16384, 17408},  // slack A of 1,024 from 16,384
      {4998, 4500, 3000, 3040},  // more than 1,024 bytes idle: shrunk
      {1998, 0, 977, 2000},      // exactly 1,023 bytes idle: kept
      {1998, 0, 975, 1015},
  };
  // A new block is the length plus slack A, and an old block stays if it fits without too much
  // idle room. Row 4998/4500/3000: the exact call makes 5,000 bytes, 4,500 leaves 500 idle and
  // keeps them, 3,000 would leave 2,000 idle and so gets 3,000 + 40. At 977 a block of 2,000 has
  // 1,023 idle and stays; at 975 it has 1,025 and becomes 1,015.
  for (const Case& c : cases) {
    String s;
    if (c.before_exact > 0) s.SetLengthExact(c.before_exact);
    if (c.before > 0) s.SetLength(c.before);
    s.SetLength(c.n);
    EXPECT_EQ(s.Allocated(), c.allocated) << c.before_exact << "/" << c.before << " -> " << c.n;
    EXPECT_EQ(s.Length(), c.n);
    EXPECT_EQ(s.Check(), 0);
  }
}

TEST(StringHold, SetLengthKeepsContent) {
  String s("0123456789");
  // The comparison covers just the ten old bytes, as nothing is expected of the 90 new ones.
  s.SetLength(100);
  EXPECT_EQ(Bytes(s).substr(0, 10), "0123456789");
  s.SetLength(4);
  EXPECT_EQ(Bytes(s), "0123");
  String big;
  big.SetLengthExact(5000);
  memset(big.Data(), 'q', 5000);
  // 5,002 bytes are far too many for a length of 10, so the content has to move to a block of 12.
  big.SetLength(10);
  EXPECT_EQ(big.Allocated(), 12);
  EXPECT_EQ(Bytes(big), "qqqqqqqqqq");
}

TEST(StringHold, ExactAndReserve) {
  String s;
  s.SetLengthExact(100);
  EXPECT_EQ(s.Allocated(), 102);
  s.Reserve(50, 1000);  // fits: only the length changes
  EXPECT_EQ(s.Allocated(), 102);
  EXPECT_EQ(s.Length(), 50);
  s.Reserve(101, 0);  // at least the two zero bytes
  EXPECT_EQ(s.Allocated(), 103);
  // The extra room includes the two zero bytes: 200 + 300 gives 500, not 502.
  s.Reserve(200, 300);
  EXPECT_EQ(s.Allocated(), 500);
  EXPECT_EQ(s.Length(), 200);
  EXPECT_EQ(s.Check(), 0);
  // Length zero wins over the requested extra room and leaves no block.
  s.Reserve(0, 10);
  EXPECT_EQ(s.Data(), nullptr);
}

// Appending past the block makes one of twice the new length plus slack B. The rows show a slack
// of 14 at length 127, 48 at 128, 96 at 4,096 and 2,048 at 16,384; for example 128 + 128 + 48 =
// 304.
TEST(StringHold, InsertingGrowsToTwiceThePlusSlackB) {
  struct Case {
    int exact;   // block made with SetLengthExact first (0: empty)
    int append;  // bytes appended
    int allocated;
  } cases[] = {
      {100, 1, 216},  // 101 + 101 + 14
      {0, 10, 34},
      {0, 127, 268},
      {0, 128, 304},
      {0, 4096, 8288},
      {0, 16384, 34816},
  };
  for (const Case& c : cases) {
    String s;
    if (c.exact > 0) s.SetLengthExact(c.exact);
    std::string bytes(c.append, 'z');
    s.Append(bytes.data(), c.append);
    EXPECT_EQ(s.Allocated(), c.allocated) << c.exact << " + " << c.append;
  }
  // Growth is amortised: repeated appends re-allocate rarely.
  String s;
  // The first character makes 1 + 1 + 14 = 16 bytes, enough for 14 characters and the two zero
  // bytes; the fifteenth makes 15 + 15 + 14 = 44. Doubling keeps the count far below 40, while
  // growth by a small fixed step would exceed it.
  int reallocations = 0;
  int last = 0;
  for (int i = 0; i < 100000; ++i) {
    s.AppendChar('x');
    if (s.Allocated() != last) ++reallocations;
    last = s.Allocated();
  }
  EXPECT_LT(reallocations, 40);
}

// The source lies in the block being replaced, so its bytes must be copied before that block is
// freed. Assigning the String to itself must keep the text for the same reason.
TEST(StringHold, AssignFromInsideOwnBlock) {
  String s("hello world");
  s.Assign(s.Data() + 6, 5);
  EXPECT_EQ(Bytes(s), "world");
  EXPECT_EQ(s.Allocated(), 7);  // a new block of length + slack A
  s.Assign(s);
  EXPECT_EQ(Bytes(s), "world");
  s = s;
  EXPECT_EQ(Bytes(s), "world");
}

TEST(StringHold, CopyMoveAndOperators) {
  String a("abc");
  String b(a);
  EXPECT_NE(a.Data(), b.Data());
  EXPECT_EQ(b, "abc");
  // The cast selects the move constructor, which takes the block over and leaves b empty. b
  // remains usable and is assigned again below.
  String c(static_cast<String&&>(b));
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(c, "abc");
  b = c;
  EXPECT_EQ(b, a);
  EXPECT_EQ(Bytes(a + "de" + String("f")), "abcdef");
  EXPECT_EQ(Bytes("<" + a), "<abc");
  a += '!';
  a += "?";
  EXPECT_EQ(Bytes(a), "abc!?");
}

// Adopt takes ownership of a block that has no room for the zero bytes; 3 bytes become 5. The
// pointer passed in must not be used afterwards. Release hands ownership back to the caller, with
// the text still zero-terminated.
TEST(StringHold, AdoptAndRelease) {
  char* block = static_cast<char*>(Allocate(3));
  memcpy(block, "abc", 3);
  String s;
  s.Adopt(block, 3);
  EXPECT_EQ(Bytes(s), "abc");
  EXPECT_EQ(s.Allocated(), 5);
  EXPECT_EQ(s.Check(), 0);
  char* released = s.Release();
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_EQ(s.Length(), 0);
  EXPECT_STREQ(released, "abc");
  s.Adopt(released, 0);  // frees the block (the leak checker would see it otherwise)
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_EQ(String().Release(), nullptr);
}

#if defined(_WIN32)
TEST(StringHold, TrySetLengthFailureLeavesStringAsItWas) {
  String s("keep");
  // The length leaves room for the slack of 1,024, so the sum still fits in an int.
  EXPECT_FALSE(s.TrySetLength(INT_MAX - 2000));
  EXPECT_EQ(Bytes(s), "keep");
  EXPECT_EQ(s.Allocated(), 6);
  EXPECT_TRUE(SetNewMode(true));  // the mode was restored
}
#endif

// A negative length is refused and the text stays, unlike Assign, where it clears the String.
// Length zero succeeds and gives up the block.
TEST(StringHold, TrySetLength) {
  String s("abc");
  EXPECT_FALSE(s.TrySetLength(-1));
  EXPECT_EQ(Bytes(s), "abc");
  EXPECT_TRUE(s.TrySetLength(10));
  EXPECT_EQ(s.Allocated(), 12);
  EXPECT_EQ(Bytes(s).substr(0, 3), "abc");
  EXPECT_TRUE(s.TrySetLength(0));
  EXPECT_EQ(s.Data(), nullptr);
}

// The checks run in a fixed order and the first failure decides: with both lengths at -1 the code
// is 1, not 2. Code 5 means that the content and its two zero bytes do not fit: 6 + 2 fills a
// block of 8, while 7 + 2 exceeds it.
TEST(StringCheck, CodesInOrder) {
  char* block = static_cast<char*>(Allocate(8));
  memset(block, 0, 8);
  struct Case {
    char* data;
    int used;
    int allocated;
    int code;
  } cases[] = {
      {nullptr, 0, 0, 0}, {block, 6, 8, 0},  {nullptr, -1, -1, 1}, {nullptr, 0, -1, 2},
      {nullptr, 3, 0, 3}, {nullptr, 0, 8, 4}, {block, 7, 8, 5},     {block, 1, 2, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFields(c.data, c.used, c.allocated), c.code)
        << c.used << "/" << c.allocated << (c.data ? " block" : " null");
  }
  block[4] = 'x';  // one of the two zero bytes behind 4 used bytes
  EXPECT_EQ(CheckFields(block, 4, 8), 6);
  block[4] = 0;
  block[5] = 'x';
  EXPECT_EQ(CheckFields(block, 4, 8), 6);
  Free(block);
}

TEST(StringCheckDeathTest, DamagedStringIsFatal) {
  String s("abc");
  s.Data()[3] = 'x';
  EXPECT_FATAL(s.Verify(), "Damaged String \\(6\\):\\s+used length=3\\s+allocated length=5");
  // Append has to check the String before it touches the block, or the damage would be overwritten
  // and go unnoticed.
  EXPECT_FATAL(s.Append("more"), "Damaged String \\(6\\)");
  // Repairs the zero byte so that the destructor meets an intact String.
  s.Data()[3] = 0;
}

// The valid range ends at the length, not at the block: At(3) on "abc" would hit a zero byte that
// exists, and is still fatal. Last() on an empty String returns 0 instead.
TEST(StringAccessDeathTest, ByteAccessOutOfRangeIsFatal) {
  String s("abc");
  EXPECT_EQ(s.At(0), 'a');
  EXPECT_EQ(s[2], 'c');
  s.SetAt(1, 'B');
  EXPECT_EQ(Bytes(s), "aBc");
  EXPECT_EQ(s.Last(), 'c');
  EXPECT_EQ(String().Last(), 0);
  EXPECT_FATAL(s.At(3), kInternalError);
  EXPECT_FATAL(s.At(-1), kInternalError);
  EXPECT_FATAL(s.SetAt(3, 'x'), kInternalError);
  EXPECT_FATAL(String().At(0), kInternalError);
  String wide;
  wide.AssignWide(u"hi");
  EXPECT_FATAL(wide.WideAt(2), kInternalError);
  EXPECT_FATAL(wide.WideAt(-1), kInternalError);
}

// Length() counts bytes and WideLength() 16-bit units, so three characters give 6 and 3. The count
// passed to AssignWide is in units too, and a wchar_t becomes two bytes whatever its size on the
// platform.
TEST(StringWide, SixteenBitView) {
  String s;
  s.AssignWide(u"h\u00E9!");
  EXPECT_EQ(s.Length(), 6);
  EXPECT_EQ(s.WideLength(), 3);
  EXPECT_EQ(s.WideAt(1), static_cast<wchar_t>(0xE9));
  EXPECT_EQ(s.Wide16()[3], 0);  // the two zero bytes end the 16-bit text
  s.AssignWide(L"ab", 1);
  EXPECT_EQ(s.Length(), 2);
  EXPECT_EQ(s.WideAt(0), L'a');
  s.AssignWide(u"x", 0);
  EXPECT_EQ(s.Data(), nullptr);
  s.AssignWide(u"abcd");
  s.AssignWide(s.Wide16() + 1, 2);  // from inside the own block
  EXPECT_EQ(s.WideLength(), 2);
  EXPECT_EQ(s.WideAt(0), L'b');
  EXPECT_EQ(s.WideAt(1), L'c');
  // An odd byte length: the last byte is no character.
  String odd("abc");
  EXPECT_EQ(odd.WideLength(), 1);
}

// Positions are in 16-bit units. Folding maps 0xC0 to 0xE0, so a search for 0xE0 finds unit 1 only
// when folding is on.
TEST(StringWide, FindWideCharWithLatin1Folding) {
  String s;
  s.AssignWide(u"x\u00C0yZ");
  EXPECT_EQ(s.FindWideChar(u'y'), 2);
  EXPECT_EQ(s.FindWideChar(0xE0), -1);
  EXPECT_EQ(s.FindWideChar(0xE0, 0, true), 1);
  EXPECT_EQ(s.FindWideChar(u'z', 0, true), 3);
  EXPECT_EQ(s.FindWideChar(u'x', 1), -1);
  EXPECT_EQ(String().FindWideChar(u'x'), -1);
}

TEST(StringChars, Latin1LowerAndItsReplacement) {
  struct Case {
    unsigned short in, out;
  } cases[] = {{64, 64},   {65, 97},   {90, 122},  {91, 91},   {97, 97},   {159, 255},
               {191, 191}, {192, 224}, {214, 246}, {215, 215}, {216, 248}, {222, 254},
               {223, 223}, {255, 255}, {0x100, 0x100}};
  for (const Case& c : cases) EXPECT_EQ(Latin1Lower(c.in), c.out) << c.in;
  // The callback replaces the built-in mapping completely, which is why 'A' stays 'A' here. It is
  // shared state, so it is set back to null below; otherwise later tests that fold letters would
  // use it.
  SetLatin1LowerCallback([](unsigned short c) -> unsigned short { return c == 'Q' ? 'k' : c; });
  EXPECT_EQ(Latin1Lower('Q'), 'k');
  EXPECT_EQ(Latin1Lower('A'), 'A');
  SetLatin1LowerCallback(nullptr);
  EXPECT_EQ(Latin1Lower('Q'), 'q');
}

TEST(StringChars, Classes) {
  EXPECT_TRUE(IsSpace('\t') && IsSpace('\n') && IsSpace('\r') && IsSpace(' '));
  EXPECT_FALSE(IsSpace('\v') || IsSpace('\f') || IsSpace(0));
  EXPECT_TRUE(IsHexDigit('f') && IsHexDigit('F') && IsHexDigit('9'));
  EXPECT_FALSE(IsHexDigit('g'));
  EXPECT_TRUE(IsWordChar('_', false) && IsWordChar('z', false) && IsWordChar('0', false));
  EXPECT_FALSE(IsWordChar('-', false));
  // Bytes above ASCII are word characters only when the second argument allows them.
  EXPECT_FALSE(IsWordChar(0xE9, false));
  EXPECT_TRUE(IsWordChar(0xE9, true));
  EXPECT_EQ(AsciiLower(0xC0), 0xC0);
  EXPECT_EQ(AsciiUpper('q'), 'Q');
}

// Compare is held to the sign of its result, not to a particular magnitude.
int Sign(int v) { return (v > 0) - (v < 0); }

// Letter case can reverse an order: 'Z' (0x5A) is below '_' (0x5F), but its lower-case form 'z'
// (0x7A) is above it.
TEST(StringCompare, ThreeWay) {
  struct Case {
    String a, b;
    int cmp, cmp_no_case;
  } cases[] = {
      {"", "", 0, 0},
      {"", "a", -1, -1},
      {"a", "", 1, 1},
      {"ab", "abc", -1, -1},
      {"abc", "abd", -1, -1},
      {"abc", "ABC", 1, 0},
      {"ABC", "abd", -1, -1},
      {"Z", "_", -1, 1},        // the no-case form compares lower-case bytes
      {"\xFF", "a", 1, 1},      // unsigned bytes
      {String("a\0", 2), "a", 1, 1},  // a zero byte inside still makes the text longer
      {String("a\0b", 3), String("a\0c", 3), -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(c.a.Compare(c.b)), c.cmp) << Bytes(c.a) << " vs " << Bytes(c.b);
    EXPECT_EQ(Sign(c.a.CompareNoCase(c.b)), c.cmp_no_case) << Bytes(c.a) << " vs " << Bytes(c.b);
    // Swapping the operands must reverse the sign and keep equality.
    EXPECT_EQ(Sign(c.b.Compare(c.a)), -c.cmp);
  }
}

// An empty or null prefix or suffix does not match, although an empty String equals both. A suffix
// longer than the text is refused rather than compared from before its start.
TEST(StringCompare, EqualsStartsEnds) {
  String s("Hello.TXT");
  EXPECT_TRUE(s.Equals("Hello.TXT"));
  EXPECT_FALSE(s.Equals("Hello.TX"));
  EXPECT_TRUE(s.Equals("Hello.TXTxx", 9));
  EXPECT_TRUE(s.EqualsNoCase("hello.txt"));
  EXPECT_FALSE(s.EqualsNoCase("hello.tx"));
  EXPECT_TRUE(String("a\0b", 3).Equals(String("a\0b", 3)));
  EXPECT_FALSE(String("a\0b", 3).Equals("a"));
  EXPECT_TRUE(String().Equals(nullptr));
  EXPECT_TRUE(String().Equals(""));
  EXPECT_TRUE(s.StartsWith('H'));
  EXPECT_TRUE(s.EndsWith('T'));
  EXPECT_FALSE(String().StartsWith('\0'));
  EXPECT_TRUE(s.StartsWith("Hell"));
  EXPECT_FALSE(s.StartsWith("hell"));
  EXPECT_TRUE(s.StartsWith("hell", true));
  EXPECT_TRUE(s.EndsWith(".txt", true));
  EXPECT_FALSE(s.EndsWith(".txt"));
  EXPECT_FALSE(s.EndsWith("xHello.TXT"));
  EXPECT_FALSE(s.StartsWith(""));
  EXPECT_FALSE(s.EndsWith(nullptr));
}

// The piece functions clamp instead of failing. Mid(-3, 2) starts at 0 and still takes two bytes,
// and a start at the very end gives empty text.
TEST(StringCompare, BlankLineBreakChecksumPieces) {
  EXPECT_TRUE(String().IsBlank());
  EXPECT_TRUE(String(" \t\r\n").IsBlank());
  EXPECT_FALSE(String(" x ").IsBlank());
  EXPECT_FALSE(String("\v").IsBlank());
  EXPECT_TRUE(String("a\n").EndsWithLineBreak());
  EXPECT_TRUE(String("a\r").EndsWithLineBreak());
  EXPECT_FALSE(String("a\r ").EndsWithLineBreak());
  EXPECT_EQ(String("abc").Checksum(), 0x79E2BDC6u);
  EXPECT_EQ(String().Checksum(), 0x79E2BC9Du);
  String s("abcdef");
  EXPECT_EQ(Bytes(s.Left(2)), "ab");
  EXPECT_EQ(Bytes(s.Left(99)), "abcdef");
  EXPECT_EQ(Bytes(s.Left(-1)), "");
  EXPECT_EQ(Bytes(s.Right(2)), "ef");
  EXPECT_EQ(Bytes(s.Right(99)), "abcdef");
  EXPECT_EQ(Bytes(s.Mid(2, 3)), "cde");
  EXPECT_EQ(Bytes(s.Mid(4)), "ef");
  EXPECT_EQ(Bytes(s.Mid(-3, 2)), "ab");
  EXPECT_EQ(Bytes(s.Mid(6)), "");
}

TEST(StringFormat, FormatAndAppendFormat) {
  String s;
  // Windows formats through msvcrt, whose 64-bit and size conversions are spelt I64 and I.
#if defined(_WIN32)
  s.Format("%d-%s-%I64d-%Iu", 42, "x", static_cast<long long>(-9000000000LL), sizeof(int32_t));
#else
  s.Format("%d-%s-%lld-%zu", 42, "x", static_cast<long long>(-9000000000LL), sizeof(int32_t));
#endif
  EXPECT_EQ(Bytes(s), "42-x--9000000000-4");
  s.AppendFormat("[%05.1f]", 2.4);
  EXPECT_EQ(Bytes(s), "42-x--9000000000-4[002.4]");
  // The arguments may be the String's own text.
  s.Format("<%s>", s.Text());
  EXPECT_EQ(Bytes(s), "<42-x--9000000000-4[002.4]>");
  s.AppendFormat("%s", s.Text());
  EXPECT_EQ(s.Length(), 2 * 27);
  EXPECT_EQ(Bytes(String::Formatted("%c%c", 'o', 'k')), "ok");
  s.Format("%s", "");
  EXPECT_EQ(s.Data(), nullptr);
}

TEST(StringFormat, LongResults) {
  // The lengths step across 1,024 and then reach the longest formatted part. The "<" already in
  // the String does not count towards that limit, so the last row ends with 65,536 bytes.
  for (int n : {1022, 1023, 1024, 1025, 5000, 65534}) {  // 65534 + ">" is the longest result
    const std::string text(n, 'm');
    String s("<");
    s.AppendFormat("%s>", text.c_str());
    EXPECT_EQ(Bytes(s), "<" + text + ">") << n;
  }
}

// One call yields at most 65,535 bytes, and the rest is dropped without an error. The existing
// "head:" comes on top of that, and in the second call the '!' falls beyond the cut, so the last
// byte is 'L'.
TEST(StringFormat, ResultIsCutAtTheWorkBuffer) {
  std::string long_text(70000, 'L');
  String s("head:");
  s.AppendFormat("%s", long_text.c_str());
  EXPECT_EQ(s.Length(), 5 + 65535);
  s.Format("%s!", long_text.c_str());
  EXPECT_EQ(s.Length(), 65535);
  EXPECT_EQ(s.Last(), 'L');
}

// Null and empty parts add nothing: 2 + 3 + 4 = 9 bytes. One part is the String's own text, so the
// result must be assembled before the old block goes. When nothing is left to join, no block is
// kept, not even for the reserve.
TEST(StringFormat, AssignConcatReservesTotalPlus1024) {
  String s("self");
  const char* texts[] = {"ab", nullptr, "", "cde", s.Text()};
  s.AssignConcat(texts, 5);
  EXPECT_EQ(Bytes(s), "abcdeself");
  EXPECT_EQ(s.Allocated(), 9 + 1024);
  const char* none[] = {"", nullptr};
  s.AssignConcat(none, 2);
  EXPECT_EQ(s.Data(), nullptr);
}

}  // namespace
}  // namespace core
