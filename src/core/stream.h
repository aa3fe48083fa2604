// The small stream interfaces that files and in-memory data share, the in-memory stream over a
// String, and the readers of little-endian numbers and texts that the payload and record readers
// use over any input stream. Pure code.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace core {

// A readable, seekable byte source. Positions and counts are signed 32-bit byte counts.
class InputStream {
 public:
  // Exactly n bytes into buffer, advancing the position; n = 0 succeeds, n < 0 fails.
  virtual bool Read(void* buffer, int n) = 0;
  // Up to max bytes into buffer; returns the count actually read (0 on failure).
  virtual int ReadSome(void* buffer, int max) = 0;
  // The byte at the position; the position is unchanged. False at the end.
  virtual bool PeekByte(uint8_t* out);
  // The 16-bit little-endian value at the position; the position is unchanged. False when fewer
  // than two bytes are left.
  virtual bool PeekWord(uint16_t* out);
  // The byte at the position, 0 at the end; the position is unchanged.
  virtual uint8_t PeekChar();
  // The byte just before the position, 0 at the start; the position is the same afterwards.
  virtual uint8_t ReadPreviousByte();
  // The 16-bit little-endian value of the two bytes just before the position, 0 when fewer than
  // two bytes precede; the position is the same afterwards.
  virtual uint16_t ReadPreviousWord();
  // Moves the position by delta; false when the new position is not allowed.
  virtual bool SeekBy(int delta) = 0;
  // The current offset (-1 when the stream cannot tell).
  virtual int Position() = 0;
  // Moves to an absolute offset; false when it is not allowed.
  virtual bool SeekTo(int offset) = 0;
  // True while 0 <= position < size.
  virtual bool HasMore() = 0;

  virtual ~InputStream() = default;
};

// A byte sink.
class OutputStream {
 public:
  // Writes n bytes; n = 0 succeeds, n < 0 fails.
  virtual bool Write(const void* bytes, int n) = 0;

  virtual ~OutputStream() = default;
};

// Input and output over a String that it owns. The size is the String's used length; the position
// stays within 0..size.
class MemoryStream : public InputStream, public OutputStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(const String& data) : data_(data) {}
  explicit MemoryStream(String&& data) : data_(static_cast<String&&>(data)) {}

  // When position + n <= size: copies and advances. Otherwise copies what is left, zero-fills the
  // rest of the buffer, moves to the end and fails. A null buffer fails.
  bool Read(void* buffer, int n) override;
  // Copies min(max, size - position) bytes; 0 for max <= 0 or a null buffer.
  int ReadSome(void* buffer, int max) override;
  bool PeekByte(uint8_t* out) override;
  bool PeekWord(uint16_t* out) override;
  uint8_t PeekChar() override;
  uint8_t ReadPreviousByte() override;
  uint16_t ReadPreviousWord() override;
  bool SeekBy(int delta) override;
  int Position() override { return position_; }
  // Succeeds for 0 <= offset <= size.
  bool SeekTo(int offset) override;
  bool HasMore() override;

  // Stores the bytes at the position and advances it; the data then ends at the new position
  // (bytes behind it are dropped). Grows through String::Reserve(new length, 4096). n < 0, a null
  // source with n > 0, or a length past 2 GiB fail and change nothing.
  bool Write(const void* bytes, int n) override;

  int Size() const { return data_.Length(); }
  // The data; changing its length through this reference is allowed (the position is clamped by
  // the next operation that uses it).
  String& Data() { return data_; }
  const String& Data() const { return data_; }
  // Replaces the data and moves to 0.
  void Assign(const String& data);
  void Assign(String&& data);
  // Cuts the data at the position.
  void Truncate();
  // Empties the data and moves to 0.
  void Clear();

 private:
  int Remaining();  // size - position after clamping the position into 0..size

  int32_t position_ = 0;
  String data_;
};

// Readers over any input stream. Each returns false when the bytes cannot be read.
// One byte.
bool ReadU8(InputStream& in, uint8_t* out);
// Four bytes, little-endian.
bool ReadU32(InputStream& in, uint32_t* out);
// Bytes up to and including a zero byte into text (replacing it); the zero is consumed and not
// stored; the end of the data also ends the text. Fails only when not even the first byte can be
// read (text is then empty).
bool ReadText(InputStream& in, String* text);
// A signed 32-bit length L, then L bytes into text (replacing it); L = 0 gives an empty text, L < 0
// fails. On failure text is empty.
bool ReadCountedText(InputStream& in, String* text);
// Appends n bytes to text; on failure text is cut back to its old length. n = 0 succeeds, n < 0
// fails.
bool ReadBytes(InputStream& in, String* text, int n);

}  // namespace core
