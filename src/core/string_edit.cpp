// String editing in place: range replacement and its forms, formatting, case, trimming, quotes,
// prefixes and line breaks.
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/c_format.h"
#include "core/fatal.h"
#include "core/string.h"

namespace core {

namespace {

// Edits a String in place by reducing insertion, appending and deletion to one range replacement,
// ReplaceRange, which checks the arguments, handles a source inside the own block and keeps the
// tail. The trimming, quote and prefix methods first count the bytes to drop and then delete them
// through DeleteFirst and DeleteLast. Formatting, concatenation and line break rewriting build
// their result in a buffer or String of their own and append or move it in at the end, so their
// inputs may point into the text being changed. Case mapping overwrites bytes without changing the
// length.
constexpr int kFormatBufferSize = 65536;
constexpr int kSmallFormatSize = 1024;

bool InSet(unsigned char c, const char* set) {
  // strchr also finds the terminating zero of the set, so without the first test a zero byte in
  // the text would count as a member and be trimmed.
  return c != 0 && strchr(set, c) != nullptr;
}

// True when p points into [block, block + size).
bool PointsInto(const void* p, const char* block, int size) {
  if (p == nullptr || block == nullptr) return false;
  // Compared as integers because ordering pointers into unrelated blocks has no specified result
  // in C++.
  const uintptr_t q = reinterpret_cast<uintptr_t>(p);
  const uintptr_t b = reinterpret_cast<uintptr_t>(block);
  return q >= b && q < b + static_cast<uintptr_t>(size);
}

// Length of a line break at text[i] (CR-LF and LF-CR are one break), or 0.
int BreakLength(const char* text, int length, int i) {
  const char c = text[i];
  if (c != '\r' && c != '\n') return 0;
  if (i + 1 < length) {
    const char d = text[i + 1];
    // Two equal bytes are two breaks: "\n\n" gives 1 at each position, while "\r\n" gives 2.
    // Pairing runs from left to right, so "\n\r\n" is an LF-CR pair followed by a lone LF.
    if ((d == '\r' || d == '\n') && d != c) return 2;
  }
  return 1;
}

}  // namespace

bool String::ReplaceRange(int pos, int count, const char* bytes, int length) {
  Verify();
  // A null source turns the call into a pure deletion, which is how the Delete methods use it and
  // how an empty String, whose data_ is null, inserts nothing.
  if (bytes == nullptr) length = 0;
  if (length == kToZero) length = static_cast<int>(strlen(bytes));
  if (pos < 0 || pos > used_ || count < 0 || length < 0) return false;
  // Subtracting from used_ avoids the overflow that pos + count would have when DeleteFrom passes
  // INT_MAX.
  if (count > used_ - pos) count = used_ - pos;
  const int64_t wanted = static_cast<int64_t>(used_) - count + length;
  // The limit is near half of INT_MAX because growing passes Reserve an extra that itself contains
  // new_length, so the block is more than twice the content.
  if (wanted > INT_MAX / 2 - 2048) FATAL_HERE();
  const int new_length = static_cast<int>(wanted);
  if (new_length == 0) {
    SetLength(0);
    return true;
  }
  // A source inside the own block may move with a re-allocation or with the shift of the tail.
  String copy;
  if (length > 0 && PointsInto(bytes, data_, allocated_)) {
    copy.SetLengthExact(length);
    memcpy(copy.data_, bytes, static_cast<size_t>(length));
    bytes = copy.data_;
  }
  const int old_length = used_;
  const int tail = old_length - pos - count;
  // Growing needs the room before the tail can move. Replacing 2 bytes at 1 of "abcdef" by "WXYZ"
  // gives new_length 8 and tail 3: "def" moves from 3 to 5, then the gap is filled, giving
  // "aWXYZdef". The tail must move first, or the new bytes would overwrite its start.
  if (new_length > old_length) {
    Reserve(new_length, new_length + SlackB(new_length));
    if (tail > 0) memmove(data_ + pos + length, data_ + pos + count, static_cast<size_t>(tail));
    if (length > 0) memcpy(data_ + pos, bytes, static_cast<size_t>(length));
  } else {
    if (tail > 0 && length != count) {
      memmove(data_ + pos + length, data_ + pos + count, static_cast<size_t>(tail));
    }
    if (length > 0) memcpy(data_ + pos, bytes, static_cast<size_t>(length));
    // Shortening comes last, since SetLength keeps only the first new_length bytes and may
    // re-allocate; the tail has to be in its final place by then.
    if (new_length < old_length) SetLength(new_length);
  }
  return true;
}

bool String::Insert(int pos, const char* text, int length) {
  return ReplaceRange(pos, 0, text, length);
}

bool String::Insert(int pos, const String& text) {
  return ReplaceRange(pos, 0, text.data_, text.used_);
}

void String::Append(const char* text, int length) { ReplaceRange(used_, 0, text, length); }

void String::Append(const String& text) { ReplaceRange(used_, 0, text.data_, text.used_); }

void String::AppendChar(char c) { ReplaceRange(used_, 0, &c, 1); }

void String::AppendRepeated(char c, int count) {
  if (count <= 0) return;
  // Written as a subtraction so that the test itself cannot overflow for a large count.
  if (count > INT_MAX / 2 - 2048 - used_) FATAL_HERE();
  const int old_length = used_;
  const int new_length = used_ + count;
  Reserve(new_length, new_length + SlackB(new_length));
  memset(data_ + old_length, c, static_cast<size_t>(count));
}

bool String::Delete(int pos, int count) { return ReplaceRange(pos, count, nullptr, 0); }

bool String::DeleteFrom(int pos) { return ReplaceRange(pos, INT_MAX, nullptr, 0); }

void String::DeleteFirst(int n) {
  if (n <= 0) return;
  ReplaceRange(0, n, nullptr, 0);
}

void String::DeleteLast(int n) {
  if (n <= 0) return;
  // Needed here because an n above used_ would make the position negative and ReplaceRange would
  // refuse it; DeleteFirst can rely on the count being cut there.
  if (n > used_) n = used_;
  ReplaceRange(used_ - n, n, nullptr, 0);
}

void String::AppendLine(const char* text, int length) {
  Append(text, length);
  Append("\r\n", 2);
}

void String::AppendFormatV(const char* format, va_list args) {
  if (format == nullptr) return;
  // Most results fit a small stack buffer; a longer one is formatted again into the full work
  // buffer on the heap, so that no thread needs 64 KB of stack for it.
  char small[kSmallFormatSize];
  va_list again;
  // The first formatting pass uses up args, so the second pass needs its own copy, taken
  // beforehand.
  va_copy(again, args);
  const int n = core::FormatV(small, sizeof small, format, args);
  // A result of 1023 bytes still fits with its terminating zero; 1024 goes to the large buffer. A
  // negative result also ends here and appends nothing.
  if (n < static_cast<int>(sizeof small)) {
    va_end(again);
    if (n > 0) Append(small, n);
    return;
  }
  char* buffer = static_cast<char*>(core::Allocate(kFormatBufferSize));
  const int m = core::FormatV(buffer, kFormatBufferSize, format, again);
  va_end(again);
  // m can exceed the buffer when the result was cut, so it is limited to the 65535 bytes in front
  // of the terminating zero.
  if (m > 0) Append(buffer, m < kFormatBufferSize ? m : kFormatBufferSize - 1);
  core::Free(buffer);
}

void String::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

// A null format leaves the temporary empty, so this String is emptied, whereas AppendFormatV
// leaves it unchanged.
void String::FormatV(const char* format, va_list args) {
  // Formatting goes to the work buffer first, so the arguments may be this String's own text.
  String result;
  result.AppendFormatV(format, args);
  *this = std::move(result);
}

void String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

String String::Formatted(const char* format, ...) {
  String result;
  va_list args;
  va_start(args, format);
  result.AppendFormatV(format, args);
  va_end(args);
  return result;
}

void String::AssignConcat(const char* const* texts, int count) {
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (texts[i] != nullptr) total += static_cast<int64_t>(strlen(texts[i]));
  }
  if (total > INT_MAX - 1024) FATAL_HERE();
  String result;
  if (total > 0) {
    // Reserve also sets the used length to total, so the copy loop must fill exactly that many
    // bytes. With total 0 the block stays null and this String ends up empty.
    result.Reserve(static_cast<int>(total), 1024);
    char* out = result.data_;
    for (int i = 0; i < count; ++i) {
      if (texts[i] == nullptr) continue;
      const size_t n = strlen(texts[i]);
      memcpy(out, texts[i], n);
      out += n;
    }
  }
  *this = std::move(result);
}

namespace {

// Maps every byte of data[0, length) through map; returns the number of bytes changed.
int MapBytes(char* data, int length, unsigned char (*map)(unsigned char)) {
  int changed = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    const unsigned char mapped = map(c);
    if (mapped != c) {
      data[i] = static_cast<char>(mapped);
      ++changed;
    }
  }
  return changed;
}

}  // namespace

int String::ToLower() { return MapBytes(data_, used_, &AsciiLower); }

int String::ToUpper() { return MapBytes(data_, used_, &AsciiUpper); }

int String::TrimLeft(const char* set) {
  if (set == nullptr) set = kTrimSet;
  int n = 0;
  while (n < used_ && InSet(static_cast<unsigned char>(data_[n]), set)) ++n;
  DeleteFirst(n);
  return n;
}

int String::TrimRight(const char* set) {
  if (set == nullptr) set = kTrimSet;
  int n = 0;
  while (n < used_ && InSet(static_cast<unsigned char>(data_[used_ - 1 - n]), set)) ++n;
  DeleteLast(n);
  return n;
}

// Trimming the right end first empties an all-blank text at once, so TrimLeft then finds nothing
// and no byte is counted twice: three blanks give 3 + 0.
int String::Trim(const char* set) {
  const int right = TrimRight(set);
  return right + TrimLeft(set);
}

int String::TrimChar(char c) {
  int tail = 0;
  while (tail < used_ && data_[used_ - 1 - tail] == c) ++tail;
  DeleteLast(tail);
  // The head is counted after the tail is gone, so a text made only of c is counted once.
  int head = 0;
  while (head < used_ && data_[head] == c) ++head;
  DeleteFirst(head);
  return head + tail;
}

bool String::Unquote(char c) {
  // The length test keeps a single quote character from serving as both the opening and the
  // closing one.
  if (used_ < 2 || data_[0] != c || data_[used_ - 1] != c) return false;
  DeleteLast(1);
  DeleteFirst(1);
  return true;
}

void String::TrimUnquote() {
  Trim();
  Unquote('"');
  Trim();
}

bool String::RemovePrefix(const char* text, bool no_case) {
  if (!StartsWith(text, no_case)) return false;
  DeleteFirst(static_cast<int>(strlen(text)));
  return true;
}

bool String::RemoveSuffix(const char* text, bool no_case) {
  if (!EndsWith(text, no_case)) return false;
  DeleteLast(static_cast<int>(strlen(text)));
  return true;
}

// Works in two passes, first measuring and counting, then writing into a block of the exact size.
// Both must step by BreakLength in the same way, or the output would not match new_length. For
// "a\nb\r\n" the first pass finds 1 change and 6 bytes.
int String::NormalizeLineBreaks() {
  int changes = 0;
  int64_t new_length = 0;
  for (int i = 0; i < used_;) {
    const int n = BreakLength(data_, used_, i);
    if (n == 0) {
      ++new_length;
      ++i;
      continue;
    }
    // Only CR-LF is already in the wanted form; LF-CR has the right length but still counts as a
    // change.
    if (!(n == 2 && data_[i] == '\r')) ++changes;
    new_length += 2;
    i += n;
  }
  // Leaves the block untouched when nothing differs, and guarantees at least one break, hence a
  // non-null result block, below.
  if (changes == 0) return 0;
  if (new_length > INT_MAX / 2) FATAL_HERE();
  String result;
  result.SetLengthExact(static_cast<int>(new_length));
  char* out = result.data_;
  for (int i = 0; i < used_;) {
    const int n = BreakLength(data_, used_, i);
    if (n == 0) {
      *out++ = data_[i++];
      continue;
    }
    *out++ = '\r';
    *out++ = '\n';
    i += n;
  }
  *this = std::move(result);
  return changes;
}

int String::ReplaceLineBreaks(const char* text) {
  const int text_length = text != nullptr ? static_cast<int>(strlen(text)) : 0;
  int count = 0;
  int64_t new_length = 0;
  for (int i = 0; i < used_;) {
    const int n = BreakLength(data_, used_, i);
    if (n == 0) {
      ++new_length;
      ++i;
      continue;
    }
    ++count;
    new_length += text_length;
    i += n;
  }
  if (count == 0) return 0;
  if (new_length > INT_MAX / 2) FATAL_HERE();
  String result;
  // The new length is 0 when the text holds only breaks and the replacement is empty; result then
  // has no block to write to, and moving it in empties this String.
  if (new_length > 0) {
    result.SetLengthExact(static_cast<int>(new_length));
    char* out = result.data_;
    for (int i = 0; i < used_;) {
      const int n = BreakLength(data_, used_, i);
      if (n == 0) {
        *out++ = data_[i++];
        continue;
      }
      if (text_length > 0) memcpy(out, text, static_cast<size_t>(text_length));
      out += text_length;
      i += n;
    }
  }
  *this = std::move(result);
  return count;
}

int String::CountTrailingLineBreaks() const {
  // Walks back to the start of the final CR/LF run, then counts forward so that pairs are matched
  // from the left: "x\r\n\n" gives 2.
  int first = used_;
  while (first > 0 && (data_[first - 1] == '\r' || data_[first - 1] == '\n')) --first;
  int count = 0;
  for (int i = first; i < used_; i += BreakLength(data_, used_, i)) ++count;
  return count;
}

}  // namespace core
