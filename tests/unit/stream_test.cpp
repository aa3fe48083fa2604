/*
 * Exercises an in-memory stream, the peeks and previous-byte reads that a stream inherits from its
 * interface, and the free functions that read numbers and texts from a stream. Every test builds
 * its own streams from short literals or generated text, so nothing carries over between tests.
 * Inside a test the calls share one read position, which makes the order of the lines matter: an
 * expectation holds because of the reads and seeks above it. Refused calls are often followed by a
 * look at the position or the target, to pin down what a failure leaves behind.
 */
#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace core {
namespace {

// The explicit length lets zero bytes inside a literal become part of the String: "one\0\0two" has
// to count as 8 bytes, not 3.
String Bytes(const char* text, int length) { return String(text, length); }

TEST(StreamMemory, ReadWithinAndPastTheEnd) {
  MemoryStream s(Bytes("0123456789ABCD", 14));
  char buffer[10];
  ASSERT_TRUE(s.Read(buffer, 4));
  EXPECT_EQ(0, std::memcmp(buffer, "0123", 4));
  EXPECT_EQ(4, s.Position());
  // Asking for zero bytes succeeds, while a negative count or a null buffer fails. The position is
  // still 4 after all three.
  EXPECT_TRUE(s.Read(buffer, 0));
  EXPECT_FALSE(s.Read(buffer, -1));
  EXPECT_FALSE(s.Read(nullptr, 1));
  EXPECT_EQ(4, s.Position());

  // 10 bytes asked at 4 bytes before the end: the 4 bytes, then zeros; position at the end.
  ASSERT_TRUE(s.SeekTo(10));
  // Without this fill, zeros left in the buffer by chance could pass for the padding that Read has
  // to write.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_FALSE(s.Read(buffer, 10));
  EXPECT_EQ(0, std::memcmp(buffer, "ABCD\0\0\0\0\0\0", 10));
  EXPECT_EQ(14, s.Position());
  EXPECT_FALSE(s.HasMore());
}

TEST(StreamMemory, ReadSomeAndSeeking) {
  MemoryStream s(Bytes("abcdef", 6));
  char buffer[8] = {};
  EXPECT_EQ(0, s.ReadSome(buffer, 0));
  EXPECT_EQ(0, s.ReadSome(nullptr, 4));
  EXPECT_EQ(4, s.ReadSome(buffer, 4));
  // Unlike Read, a short ReadSome is no failure: it returns the 2 bytes that were left, placed at
  // the start of the buffer.
  EXPECT_EQ(2, s.ReadSome(buffer, 8));
  EXPECT_EQ(0, std::memcmp(buffer, "ef", 2));
  EXPECT_EQ(0, s.ReadSome(buffer, 8));

  EXPECT_TRUE(s.SeekTo(6));   // the end itself is a valid position
  EXPECT_FALSE(s.SeekTo(7));
  EXPECT_FALSE(s.SeekTo(-1));
  EXPECT_EQ(6, s.Position());
  EXPECT_TRUE(s.SeekBy(-6));
  // From position 0, -1 lands before the start and 7 lands behind the size of 6. Both are refused
  // without moving.
  EXPECT_FALSE(s.SeekBy(-1));
  EXPECT_FALSE(s.SeekBy(7));
  EXPECT_TRUE(s.HasMore());
  EXPECT_EQ(0, s.Position());
}

TEST(StreamMemory, PeeksAndPreviousBytesKeepThePosition) {
  MemoryStream s(Bytes("\x01\x02\x03", 3));
  uint8_t byte = 0;
  uint16_t word = 0;
  EXPECT_EQ(0, s.ReadPreviousByte());
  EXPECT_EQ(0, s.ReadPreviousWord());
  ASSERT_TRUE(s.PeekWord(&word));
  // The lower address holds the low byte, so 01 02 reads as 0x0201.
  EXPECT_EQ(0x0201, word);
  ASSERT_TRUE(s.SeekTo(1));
  EXPECT_EQ(0, s.ReadPreviousWord());  // only one byte precedes
  EXPECT_EQ(1, s.ReadPreviousByte());
  ASSERT_TRUE(s.SeekTo(2));
  EXPECT_EQ(0x0201, s.ReadPreviousWord());
  EXPECT_FALSE(s.PeekWord(&word));  // one byte left
  ASSERT_TRUE(s.PeekByte(&byte));
  EXPECT_EQ(3, byte);
  EXPECT_EQ(3, s.PeekChar());
  EXPECT_EQ(2, s.Position());
  ASSERT_TRUE(s.SeekTo(3));
  EXPECT_FALSE(s.PeekByte(&byte));
  EXPECT_EQ(0, s.PeekChar());
  EXPECT_EQ(0x0302, s.ReadPreviousWord());
  EXPECT_EQ(3, s.Position());
}

TEST(StreamMemory, WriteReplacesWhatFollowsThePosition) {
  MemoryStream s;
  EXPECT_TRUE(s.Write("abc", 0));
  EXPECT_FALSE(s.Write("abc", -1));
  EXPECT_FALSE(s.Write(nullptr, 3));
  EXPECT_EQ(0, s.Size());

  ASSERT_TRUE(s.Write("hello world", 11));
  EXPECT_EQ(11, s.Position());
  EXPECT_GE(s.Data().Allocated(), 11 + 4096);  // grows through Reserve(n, 4096)
  ASSERT_TRUE(s.SeekTo(5));
  ASSERT_TRUE(s.Write("!!", 2));
  // Writing 2 bytes at 5 ends the data at 5 + 2 = 7, so " world" is gone although only its first
  // two bytes were overwritten.
  EXPECT_EQ(String("hello!!"), s.Data());  // the bytes behind the new end are dropped
  EXPECT_EQ(7, s.Position());

  // A source inside the own data survives the growth of the block.
  ASSERT_TRUE(s.SeekTo(7));
  String big;
  // The content becomes 7 + 10000 = 10007 bytes, so doubling it below needs far more than 4096
  // spare bytes.
  big.AppendRepeated('z', 10000);
  ASSERT_TRUE(s.Write(big.Text(), big.Length()));
  ASSERT_TRUE(s.SeekTo(s.Size()));
  ASSERT_TRUE(s.Write(s.Data().Data(), s.Size()));
  EXPECT_EQ(2 * 10007, s.Size());
  EXPECT_EQ(0, std::memcmp(s.Data().Data() + 10007, "hello!!zzz", 10));
}

TEST(StreamMemory, TruncateAndClear) {
  MemoryStream s(Bytes("abcdef", 6));
  ASSERT_TRUE(s.SeekTo(2));
  // The cut is made at the current position, 2, not at a length passed in.
  s.Truncate();
  EXPECT_EQ(String("ab"), s.Data());
  s.Clear();
  EXPECT_EQ(0, s.Size());
  EXPECT_EQ(0, s.Position());
  EXPECT_FALSE(s.HasMore());
}

// A stream that implements only the required operations, so the interface's own peeks and
// previous-byte reads (which File relies on) are the ones under test.
class PlainStream : public InputStream {
 public:
  explicit PlainStream(const char* bytes, int size) : bytes_(bytes), size_(size) {}
  bool Read(void* buffer, int n) override {
    // Here a read is all or nothing: too large a count copies no bytes and leaves the position
    // alone, whereas MemoryStream hands out the rest and pads it.
    if (n < 0 || position_ + n > size_) return false;
    std::memcpy(buffer, bytes_ + position_, static_cast<size_t>(n));
    position_ += n;
    return true;
  }
  int ReadSome(void* buffer, int max) override {
    const int n = max < size_ - position_ ? max : size_ - position_;
    // Covers both the end of the data, where n is 0, and a negative max.
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  // Relative seeks go through SeekTo, so both kinds share one range check.
  bool SeekBy(int delta) override { return SeekTo(position_ + delta); }
  int Position() override { return position_; }
  bool SeekTo(int offset) override {
    if (offset < 0 || offset > size_) return false;
    position_ = offset;
    return true;
  }
  bool HasMore() override { return position_ < size_; }

 private:
  // Borrowed, not copied: the array must outlive the stream, as a string literal does.
  const char* bytes_;
  int size_;
  int position_ = 0;
};

TEST(StreamInterface, DefaultPeeksWorkOverAnyStream) {
  PlainStream s("\x10\x20\x30", 3);
  uint8_t byte = 0;
  uint16_t word = 0;
  EXPECT_EQ(0, s.ReadPreviousByte());
  // PlainStream overrides no peek, so this runs the interface's version on top of the overrides
  // above.
  ASSERT_TRUE(s.PeekWord(&word));
  EXPECT_EQ(0x2010, word);
  EXPECT_EQ(0x10, s.PeekChar());
  ASSERT_TRUE(s.SeekTo(2));
  EXPECT_EQ(0x20, s.ReadPreviousByte());
  EXPECT_EQ(0x2010, s.ReadPreviousWord());
  EXPECT_FALSE(s.PeekWord(&word));
  // The refused two-byte peek, with one byte left, must not leave the position moved.
  EXPECT_EQ(2, s.Position());
  ASSERT_TRUE(s.SeekTo(3));
  EXPECT_FALSE(s.PeekByte(&byte));
  EXPECT_EQ(0, s.PeekChar());
  EXPECT_EQ(3, s.Position());
}

TEST(StreamReaders, NumbersAreLittleEndian) {
  MemoryStream s(Bytes("\x7f\x78\x56\x34\x12\xff\xff", 7));
  uint8_t u8 = 0;
  uint32_t u32 = 0;
  ASSERT_TRUE(ReadU8(s, &u8));
  EXPECT_EQ(0x7f, u8);
  ASSERT_TRUE(ReadU32(s, &u32));
  EXPECT_EQ(0x12345678u, u32);
  // A marker value: if it is still 7 after the failed read, the target was not touched.
  u32 = 7;
  EXPECT_FALSE(ReadU32(s, &u32));  // only two bytes left
  EXPECT_EQ(7u, u32);
}

TEST(StreamReaders, ZeroEndedTexts) {
  MemoryStream s(Bytes("one\0\0two", 8));
  String text("old");
  ASSERT_TRUE(ReadText(s, &text));
  EXPECT_EQ(String("one"), text);
  EXPECT_EQ(4, s.Position());  // the zero is consumed
  ASSERT_TRUE(ReadText(s, &text));
  // The second zero ends a text at once. An empty text is a success, which sets it apart from the
  // failure at the end of the data.
  EXPECT_EQ(String(""), text);
  ASSERT_TRUE(ReadText(s, &text));  // the end of the data also ends a text
  EXPECT_EQ(String("two"), text);
  EXPECT_FALSE(ReadText(s, &text));  // not even one byte
  EXPECT_TRUE(text.IsEmpty());
}

TEST(StreamReaders, CountedTexts) {
  // The bytes are a four-byte little-endian length and then the text. In the first row 3 is
  // followed by "abcd", so "abc" is taken and 'd' stays unread.
  const struct {
    const char* bytes;
    int size;
    bool ok;
    const char* text;
  } cases[] = {
      {"\x03\0\0\0abcd", 8, true, "abc"},
      {"\0\0\0\0", 4, true, ""},
      {"\xff\xff\xff\xff" "abc", 7, false, ""},  // negative length
      {"\x05\0\0\0abc", 7, false, ""},           // shorter than its length
      {"\x05\0", 2, false, ""},                  // no whole length
      {"\xff\xff\xff\x7f" "abc", 7, false, ""},  // absurd length: fails without 2 GiB
  };
  for (const auto& c : cases) {
    MemoryStream s(Bytes(c.bytes, c.size));
    String text("old");
    EXPECT_EQ(c.ok, ReadCountedText(s, &text)) << c.size;
    // Failed rows expect an empty text, so "old" must be gone after a failure too.
    EXPECT_EQ(String(c.text), text) << c.size;
  }
}

TEST(StreamReaders, ReadBytesAppendsOrCutsBack) {
  MemoryStream s(Bytes("abcdef", 6));
  String text("xy");
  ASSERT_TRUE(ReadBytes(s, &text, 2));
  EXPECT_EQ(String("xyab"), text);
  EXPECT_TRUE(ReadBytes(s, &text, 0));
  EXPECT_FALSE(ReadBytes(s, &text, -1));
  EXPECT_FALSE(ReadBytes(s, &text, 5));  // only four left
  EXPECT_EQ(String("xyab"), text);

  String large;
  large.AppendRepeated('q', 3 << 20);
  MemoryStream big(large);
  String out("<");
  ASSERT_TRUE(ReadBytes(big, &out, 3 << 20));  // more than one piece
  EXPECT_EQ(1 + (3 << 20), out.Length());
  // The "<" sits at index 0, so the last byte read is at index 3 << 20, in a text one byte longer
  // than that.
  EXPECT_EQ('q', out[3 << 20]);
}

}  // namespace
}  // namespace core
