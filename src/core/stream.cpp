/*
 * Supplies generic peeking and backward reading for seekable streams, an in-memory stream that
 * does the same by direct access to its String, and small decoders that work on either. The
 * generic versions read and then seek back, so they depend on a working Position and SeekTo. The
 * in-memory stream clamps its position before it touches the bytes, because callers can change the
 * String's length behind its back. The decoders build on one another: a counted text reads its
 * length as a 32-bit number and then its bytes in pieces.
 */
#include "core/stream.h"

#include <climits>
#include <cstring>

namespace core {

// --- InputStream defaults: built on Position, SeekTo and Read. ---

bool InputStream::PeekByte(uint8_t* out) {
  const int position = Position();
  if (position < 0 || out == nullptr) return false;
  uint8_t byte = 0;
  const bool ok = Read(&byte, 1);
  // The seek back is done after a failed read too, since such a read may have moved the position.
  SeekTo(position);
  if (ok) *out = byte;
  return ok;
}

bool InputStream::PeekWord(uint16_t* out) {
  const int position = Position();
  if (position < 0 || out == nullptr) return false;
  uint8_t bytes[2] = {0, 0};
  const bool ok = Read(bytes, 2);
  SeekTo(position);
  if (ok) *out = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return ok;
}

uint8_t InputStream::PeekChar() {
  uint8_t byte = 0;
  return PeekByte(&byte) ? byte : 0;
}

uint8_t InputStream::ReadPreviousByte() {
  const int position = Position();
  if (position < 1) return 0;
  uint8_t byte = 0;
  // The byte is reset because a failed Read may have written to it.
  if (!SeekTo(position - 1) || !Read(&byte, 1)) byte = 0;
  SeekTo(position);
  return byte;
}

uint16_t InputStream::ReadPreviousWord() {
  const int position = Position();
  if (position < 2) return 0;
  uint8_t bytes[2] = {0, 0};
  uint16_t value = 0;
  // At position 5 this reads the bytes at offsets 3 and 4, the lower one being the low half.
  if (SeekTo(position - 2) && Read(bytes, 2)) {
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  }
  SeekTo(position);
  return value;
}

// --- MemoryStream ---

int MemoryStream::Remaining() {
  // The String may have been shortened through Data() since the last call. Several methods call
  // this only for the clamping and drop the result.
  if (position_ < 0) position_ = 0;
  if (position_ > data_.Length()) position_ = data_.Length();
  return data_.Length() - position_;
}

bool MemoryStream::Read(void* buffer, int n) {
  if (n == 0) return true;
  if (n < 0 || buffer == nullptr) return false;
  const int left = Remaining();
  if (n <= left) {
    std::memcpy(buffer, data_.Data() + position_, static_cast<size_t>(n));
    position_ += n;
    return true;
  }
  if (left > 0) std::memcpy(buffer, data_.Data() + position_, static_cast<size_t>(left));
  // With 3 bytes left and n = 8, three are copied and five zeroed, so the caller finds no stale
  // bytes in the buffer.
  std::memset(static_cast<char*>(buffer) + left, 0, static_cast<size_t>(n - left));
  position_ = data_.Length();
  return false;
}

int MemoryStream::ReadSome(void* buffer, int max) {
  if (max <= 0 || buffer == nullptr) return 0;
  const int left = Remaining();
  const int count = max < left ? max : left;
  if (count > 0) {
    std::memcpy(buffer, data_.Data() + position_, static_cast<size_t>(count));
    position_ += count;
  }
  return count;
}

bool MemoryStream::PeekByte(uint8_t* out) {
  if (out == nullptr || Remaining() < 1) return false;
  *out = static_cast<uint8_t>(data_.Data()[position_]);
  return true;
}

bool MemoryStream::PeekWord(uint16_t* out) {
  if (out == nullptr || Remaining() < 2) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(data_.Data() + position_);
  *out = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return true;
}

uint8_t MemoryStream::PeekChar() {
  uint8_t byte = 0;
  return PeekByte(&byte) ? byte : 0;
}

uint8_t MemoryStream::ReadPreviousByte() {
  Remaining();
  if (position_ < 1) return 0;
  return static_cast<uint8_t>(data_.Data()[position_ - 1]);
}

uint16_t MemoryStream::ReadPreviousWord() {
  Remaining();
  if (position_ < 2) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(data_.Data() + position_ - 2);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool MemoryStream::SeekBy(int delta) {
  Remaining();
  // The sum is formed in 64 bits: position 10 plus INT_MAX would overflow an int, but here it is
  // simply past the end and refused.
  const int64_t target = static_cast<int64_t>(position_) + delta;
  if (target < 0 || target > data_.Length()) return false;
  position_ = static_cast<int32_t>(target);
  return true;
}

bool MemoryStream::SeekTo(int offset) {
  if (offset < 0 || offset > data_.Length()) return false;
  position_ = offset;
  return true;
}

// A position left behind by a shortened String gives false here and is not corrected.
bool MemoryStream::HasMore() { return position_ >= 0 && position_ < data_.Length(); }

bool MemoryStream::Write(const void* bytes, int n) {
  if (n == 0) return true;
  if (n < 0 || bytes == nullptr) return false;
  Remaining();
  const int64_t end = static_cast<int64_t>(position_) + n;
  // The limit leaves space for the 4096 spare bytes requested from Reserve below.
  if (end > INT_MAX - 4096) return false;
  const char* source = static_cast<const char*>(bytes);
  // The source may lie inside the own block, which Reserve may move: keep a copy then.
  String own_copy;
  if (data_.Data() != nullptr && source >= data_.Data() &&
      source < data_.Data() + data_.Allocated()) {
    own_copy.Assign(source, n);
    source = own_copy.Data();
  }
  // Reserve also sets the length to end. Writing 1 byte at position 2 of 6 bytes makes the length
  // 3, and the last three bytes are gone.
  data_.Reserve(static_cast<int>(end), 4096);
  std::memcpy(data_.Data() + position_, source, static_cast<size_t>(n));
  position_ = static_cast<int32_t>(end);
  return true;
}

void MemoryStream::Assign(const String& data) {
  data_ = data;
  position_ = 0;
}

void MemoryStream::Assign(String&& data) {
  data_ = static_cast<String&&>(data);
  position_ = 0;
}

void MemoryStream::Truncate() {
  // Without the clamp, a position beyond a shortened String would make SetLength grow the data
  // instead of cutting it.
  Remaining();
  data_.SetLength(position_);
}

void MemoryStream::Clear() {
  data_.Clear();
  position_ = 0;
}

// --- Readers over any input stream ---

bool ReadU8(InputStream& in, uint8_t* out) {
  uint8_t byte = 0;
  if (!in.Read(&byte, 1)) return false;
  *out = byte;
  return true;
}

bool ReadU32(InputStream& in, uint32_t* out) {
  uint8_t b[4];
  // Each byte is widened to unsigned before its shift, as a high byte of 0x80 or more would not
  // fit a signed int. The bytes 78 56 34 12 give 0x12345678.
  if (!in.Read(b, 4)) return false;
  *out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool ReadText(InputStream& in, String* text) {
  text->Clear();
  char chunk[256];
  int used = 0;
  bool first = true;
  for (;;) {
    char c = 0;
    // Reading single bytes leaves the stream right behind the zero, with nothing of the next field
    // consumed. The chunk spares an Append per byte: 300 characters take two, of 256 and 44.
    if (in.ReadSome(&c, 1) != 1) {
      if (first) return false;
      break;
    }
    first = false;
    if (c == 0) break;
    chunk[used++] = c;
    if (used == static_cast<int>(sizeof(chunk))) {
      text->Append(chunk, used);
      used = 0;
    }
  }
  if (used > 0) text->Append(chunk, used);
  return true;
}

bool ReadCountedText(InputStream& in, String* text) {
  text->Clear();
  uint32_t raw = 0;
  if (!ReadU32(in, &raw)) return false;
  const int32_t length = static_cast<int32_t>(raw);
  // A stored 0xFFFFFFFF becomes -1 and is refused.
  if (length < 0) return false;
  return ReadBytes(in, text, length);
}

bool ReadBytes(InputStream& in, String* text, int n) {
  if (n == 0) return true;
  if (n < 0) return false;
  const int old_length = text->Length();
  // The subtraction avoids an overflowing sum and keeps each length below the limit of
  // TrySetLength.
  if (n > INT_MAX - 4096 - old_length) return false;
  // Large counts come from lengths stored in the data; growing piece by piece means a damaged
  // length fails at the end of the data instead of asking for gigabytes first.
  constexpr int kPiece = 1 << 20;
  int done = 0;
  while (done < n) {
    // For n = 2500000 the pieces are 1048576, 1048576 and 402848 bytes.
    const int piece = n - done < kPiece ? n - done : kPiece;
    // Data() must be fetched after TrySetLength, which may move the block; the || fixes that
    // order.
    if (!text->TrySetLength(old_length + done + piece) ||
        !in.Read(text->Data() + old_length + done, piece)) {
      // Only the text is rolled back; the stream stays where the failed read left it.
      text->SetLength(old_length);
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace core
