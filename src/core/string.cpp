// String: holding text, the block growth rules, byte and 16-bit access, the integrity check,
// comparisons and the character classes.
#include "core/string.h"

#include <cstring>
#include <utility>

#include "core/fatal.h"

namespace core {

namespace {

// A single hook for the whole process. While it is null, Latin1Lower uses its built-in ranges.
unsigned short (*g_latin1_lower_callback)(unsigned short) = nullptr;

const char16_t kEmptyWide[1] = {0};

// True when p points into [block, block + size): such a source is freed or moved by the
// re-allocation of the block, so it must be copied first.
bool PointsInto(const void* p, const char* block, int size) {
  if (p == nullptr || block == nullptr) return false;
  // The addresses are compared as integers because ordering pointers into unrelated blocks has no
  // defined result.
  const uintptr_t q = reinterpret_cast<uintptr_t>(p);
  const uintptr_t b = reinterpret_cast<uintptr_t>(block);
  return q >= b && q < b + static_cast<uintptr_t>(size);
}

// Bytes compare as unsigned, so those from 128 up sort after ASCII, and a prefix sorts before the
// longer text: "ab" before "abc". Null pointers are harmless with a length of 0, because the loop
// then does not run.
int CompareBytes(const char* a, int a_len, const char* b, int b_len, bool no_case) {
  const int n = a_len < b_len ? a_len : b_len;
  for (int i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Folding to lower case also affects the order: '_' (95) sorts after 'A' (65) normally, but
    // before it here, where 'A' counts as 97.
    if (no_case) {
      x = AsciiLower(x);
      y = AsciiLower(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a_len == b_len) return 0;
  return a_len < b_len ? -1 : 1;
}

bool SameBytesNoCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (AsciiLower(static_cast<unsigned char>(a[i])) !=
        AsciiLower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A null text has length 0 whatever length says. Negative lengths other than kToZero pass through
// unchanged; Assign treats them as empty and Equals finds them unequal.
int TextLength(const char* text, int length) {
  if (text == nullptr) return 0;
  if (length == kToZero) return static_cast<int>(strlen(text));
  return length;
}

}  // namespace

const char kTrimSet[] = " \r\n\t";

bool IsSpace(unsigned char c) { return c == 9 || c == 10 || c == 13 || c == 32; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAlnum(unsigned char c) { return IsDigit(c) || IsLetter(c); }
bool IsWordChar(unsigned char c, bool high_is_word) {
  return c == '_' || IsAlnum(c) || (high_is_word && c >= 128);
}
// Bytes from 128 up stay as they are, so multi-byte UTF-8 sequences survive the folding.
unsigned char AsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}
unsigned char AsciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

unsigned short Latin1Lower(unsigned short c) {
  if (g_latin1_lower_callback != nullptr) return g_latin1_lower_callback(c);
  // The gap at 215 is the multiplication sign, which has no lower case, and the range stops before
  // 223, the sharp s.
  if ((c >= 65 && c <= 90) || (c >= 192 && c <= 214) || (c >= 216 && c <= 222)) {
    return static_cast<unsigned short>(c + 32);
  }
  // In Windows-1252 code 159 is Y with diaeresis, whose lower case is 255 and does not follow the
  // +32 rule.
  if (c == 159) return 255;
  return c;
}

void SetLatin1LowerCallback(unsigned short (*callback)(unsigned short)) {
  g_latin1_lower_callback = callback;
}

// Spare bytes added to a block for n bytes of text, at least 2 for the closing zeros. Lengths 10,
// 100 and 20000 give blocks of 12, 140 and 21024. The largest step, 1024, matches the overflow
// limits and the shrink threshold in SetLength.
int SlackA(int n) {
  if (n < 64) return 2;
  if (n < 16384) return 40;
  return 1024;
}

int SlackB(int n) {
  if (n < 128) return 14;
  if (n < 4096) return 48;
  if (n < 16384) return 96;
  return 2048;
}

// --- construction ---

String::String(const char* text, int length) { Assign(text, length); }

String::String(const String& other) { AssignBytes(other.data_, other.used_); }

String::String(String&& other) noexcept
    : data_(other.data_), used_(other.used_), allocated_(other.allocated_) {
  // The source gives up its block, so its destructor does not free what now belongs here.
  other.data_ = nullptr;
  other.used_ = 0;
  other.allocated_ = 0;
}

String::~String() { FreeBlock(); }

String& String::operator=(const String& other) {
  Assign(other);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  // Without this test a self-move would free the block and then take back the dangling pointer.
  if (this != &other) {
    FreeBlock();
    data_ = other.data_;
    used_ = other.used_;
    allocated_ = other.allocated_;
    other.data_ = nullptr;
    other.used_ = 0;
    other.allocated_ = 0;
  }
  return *this;
}

String& String::operator=(const char* text) {
  Assign(text);
  return *this;
}

// --- holding text ---

void String::FreeBlock() {
  if (data_ != nullptr) core::Free(data_);
  data_ = nullptr;
  used_ = 0;
  allocated_ = 0;
}

bool String::Reallocate(int block_size) {
  void* block = data_ == nullptr ? core::Allocate(static_cast<size_t>(block_size))
                                 : core::Reallocate(data_, static_cast<size_t>(block_size));
  // The fields change only after success, so a failure leaves the old text intact, which
  // TrySetLength relies on. Length and closing zeros are left to the callers.
  if (block == nullptr) return false;
  data_ = static_cast<char*>(block);
  allocated_ = block_size;
  return true;
}

void String::AssignBytes(const char* bytes, int length) {
  if (bytes == nullptr || length < 1) {
    FreeBlock();
    return;
  }
  // The test covers the whole allocated block, not just the used part. SetLength could move or
  // free that block before the bytes were copied.
  if (PointsInto(bytes, data_, allocated_)) {
    // The source lives in the own block: copy it into a new one before the old one goes.
    if (length > INT_MAX - 1024 - 2) FATAL_HERE();
    const int size = length + SlackA(length);
    char* block = static_cast<char*>(core::Allocate(static_cast<size_t>(size)));
    memcpy(block, bytes, static_cast<size_t>(length));
    // Two zeros end the text for byte readers and for readers of 16-bit units alike.
    block[length] = 0;
    block[length + 1] = 0;
    core::Free(data_);
    data_ = block;
    used_ = length;
    allocated_ = size;
    return;
  }
  SetLength(length);
  memcpy(data_, bytes, static_cast<size_t>(length));
}

void String::Assign(const char* text, int length) {
  AssignBytes(text, TextLength(text, length));
}

void String::Assign(const String& other) {
  // Self-assignment ends here, so the block is neither copied nor moved.
  if (&other == this) return;
  AssignBytes(other.data_, other.used_);
}

void String::AssignWide(const char16_t* text16, int count) {
  if (text16 != nullptr && count == kToZero) {
    count = 0;
    while (text16[count] != 0) ++count;
  }
  if (text16 == nullptr || count < 1) {
    FreeBlock();
    return;
  }
  // The limit is halved because the length is stored in bytes: 2 units become a length of 4.
  if (count > (INT_MAX - 1024 - 2) / 2) FATAL_HERE();
  AssignBytes(reinterpret_cast<const char*>(text16), count * 2);
}

void String::AssignWide(const wchar_t* text16, int count) {
  if (sizeof(wchar_t) == sizeof(char16_t)) {
    AssignWide(reinterpret_cast<const char16_t*>(text16), count);
    return;
  }
  if (text16 != nullptr && count == kToZero) {
    count = 0;
    while (text16[count] != 0) ++count;
  }
  if (text16 == nullptr || count < 1) {
    FreeBlock();
    return;
  }
  if (count > (INT_MAX - 1024 - 2) / 2) FATAL_HERE();
  // The units are gathered in a separate String, so a source inside this one stays readable until
  // the final move.
  String wide;
  wide.SetLength(count * 2);
  for (int i = 0; i < count; ++i) {
    const char16_t unit = static_cast<char16_t>(text16[i]);
    memcpy(wide.data_ + 2 * i, &unit, 2);
  }
  *this = std::move(wide);
}

void String::Adopt(char* block, int length) {
  // Ownership of the block passes to this String, which later resizes and frees it with the core
  // allocator, so it must come from there. If it is already the own block, it must not be freed
  // first.
  if (block != data_) FreeBlock();
  if (length < 1) {
    if (block != nullptr) core::Free(block);
    data_ = nullptr;
    used_ = 0;
    allocated_ = 0;
    return;
  }
  if (length > INT_MAX - 2) FATAL_HERE();
  data_ = block;
  // The real size of the block is unknown. Resizing it to length + 2 makes the size known and
  // gives room for the two zeros.
  allocated_ = 0;
  Reallocate(length + 2);
  used_ = length;
  data_[length] = 0;
  data_[length + 1] = 0;
}

// The caller now owns the block and must free it with the core allocator; the result is null for
// an empty String.
char* String::Release() {
  char* block = data_;
  data_ = nullptr;
  used_ = 0;
  allocated_ = 0;
  return block;
}

void String::SetLength(int n) {
  // Damage is caught before the block is resized or freed on the strength of wrong lengths.
  Verify();
  if (n <= 0) {
    FreeBlock();
    return;
  }
  if (n == used_) return;
  // The block is kept unless the zeros no longer fit or more than 1024 bytes would lie spare. With
  // 140 allocated, lengths up to 138 stay in place and 139 moves to 179; with 5040 allocated,
  // shrinking starts below 4016. Bytes gained by growing are not set here; the caller fills them.
  if (n > allocated_ - 2 || n < allocated_ - 1024) {
    if (n > INT_MAX - 1024) FATAL_HERE();
    Reallocate(n + SlackA(n));
  }
  used_ = n;
  data_[n] = 0;
  data_[n + 1] = 0;
}

bool String::TrySetLength(int n) {
  // A negative or excessive length is an ordinary failure here, whereas SetLength empties the
  // String or ends in the fatal path.
  if (n < 0 || n > INT_MAX - 1024) return false;
  if (n == 0) {
    FreeBlock();
    return true;
  }
  if (n == used_) return true;
  if (n > allocated_ - 2 || n < allocated_ - 1024) {
    const bool previous = SetNewMode(false);
    const bool ok = Reallocate(n + SlackA(n));
    // The previous mode is restored before the result is tested, so both outcomes leave it as it
    // was found.
    SetNewMode(previous);
    if (!ok) return false;
  }
  used_ = n;
  data_[n] = 0;
  data_[n + 1] = 0;
  return true;
}

void String::SetLengthExact(int n) {
  if (n <= 0) {
    FreeBlock();
    return;
  }
  if (n > INT_MAX - 2) FATAL_HERE();
  // The block has no slack beyond the zeros, so nearly every change of length re-allocates.
  if (n + 2 != allocated_) Reallocate(n + 2);
  used_ = n;
  data_[n] = 0;
  data_[n + 1] = 0;
}

void String::Reserve(int n, int extra) {
  if (n <= 0) {
    FreeBlock();
    return;
  }
  // Apart from n <= 0, the block never shrinks here, yet the length always becomes n. With n =
  // 5000 and extra 4096 the block has 9096 bytes, and lengths up to 9094 need no further
  // allocation.
  if (n > allocated_ - 2) {
    if (extra < 2) extra = 2;
    if (n > INT_MAX - extra) {
      // Beyond what a block can hold: the least room that still fits, or nothing.
      if (n > INT_MAX - 2) FATAL_HERE();
      // For n = INT_MAX - 100 and extra 4096 the room is cut to 100, so the sum is exactly
      // INT_MAX.
      extra = INT_MAX - n;
    }
    Reallocate(n + extra);
  }
  used_ = n;
  data_[n] = 0;
  data_[n + 1] = 0;
}

const char* String::Text() const { return data_ != nullptr ? data_ : ""; }

const char16_t* String::Wide16() const {
  return data_ != nullptr ? reinterpret_cast<const char16_t*>(data_) : kEmptyWide;
}

#ifdef _WIN32
const wchar_t* String::Wide() const { return reinterpret_cast<const wchar_t*>(Wide16()); }
#endif

wchar_t String::WideAt(int index) const {
  // The index counts 16-bit units and an odd last byte is out of reach: a length of 5 allows
  // indexes 0 and 1.
  if (index < 0 || index >= used_ / 2) FATAL_HERE();
  char16_t unit;
  memcpy(&unit, data_ + 2 * index, 2);
  return static_cast<wchar_t>(unit);
}

char String::At(int i) const {
  if (i < 0 || i >= used_) FATAL_HERE();
  return data_[i];
}

void String::SetAt(int i, char c) {
  if (i < 0 || i >= used_) FATAL_HERE();
  data_[i] = c;
}

char String::Last() const { return used_ > 0 ? data_[used_ - 1] : 0; }

int String::Check() const {
  if (used_ < 0) return 1;
  if (allocated_ < 0) return 2;
  // The order matters: the null case must leave before the zeros are read, and test 5 must pass
  // before test 6 so that both reads stay inside the block.
  if (data_ == nullptr) {
    if (used_ != 0) return 3;
    if (allocated_ != 0) return 4;
    return 0;
  }
  if (used_ > allocated_ - 2) return 5;
  if (data_[used_] != 0 || data_[used_ + 1] != 0) return 6;
  return 0;
}

void String::Verify() const {
  const int code = Check();
  if (code != 0) {
    Fatal("Damaged String (%d):\r\nused length=%d\r\nallocated length=%d", code,
          static_cast<int>(used_), static_cast<int>(allocated_));
  }
}

// --- comparing ---

bool String::StartsWith(char c) const { return used_ > 0 && data_[0] == c; }

bool String::EndsWith(char c) const { return used_ > 0 && data_[used_ - 1] == c; }

bool String::StartsWith(const char* text, bool no_case) const {
  const int n = TextLength(text, kToZero);
  // An empty or null text counts as no prefix, so StartsWith("") is false; EndsWith follows the
  // same rule.
  if (n == 0 || n > used_) return false;
  return no_case ? SameBytesNoCase(data_, text, n) : memcmp(data_, text, n) == 0;
}

bool String::EndsWith(const char* text, bool no_case) const {
  const int n = TextLength(text, kToZero);
  if (n == 0 || n > used_) return false;
  const char* tail = data_ + used_ - n;
  return no_case ? SameBytesNoCase(tail, text, n) : memcmp(tail, text, n) == 0;
}

bool String::Equals(const char* text, int length) const {
  const int n = TextLength(text, length);
  if (n != used_) return false;
  // The test for 0 keeps a null data_ away from memcmp. Zero bytes inside the text are compared
  // like others when the length is given.
  return n == 0 || memcmp(data_, text, static_cast<size_t>(n)) == 0;
}

bool String::Equals(const String& other) const { return Equals(other.data_, other.used_); }

bool String::EqualsNoCase(const char* text, int length) const {
  const int n = TextLength(text, length);
  if (n != used_) return false;
  return n == 0 || SameBytesNoCase(data_, text, n);
}

bool String::EqualsNoCase(const String& other) const {
  return EqualsNoCase(other.data_, other.used_);
}

int String::Compare(const String& other) const {
  return CompareBytes(data_, used_, other.data_, other.used_, false);
}

int String::CompareNoCase(const String& other) const {
  return CompareBytes(data_, used_, other.data_, other.used_, true);
}

bool String::IsBlank() const {
  // The loop does not run for an empty String, which therefore counts as blank.
  for (int i = 0; i < used_; ++i) {
    if (!IsSpace(static_cast<unsigned char>(data_[i]))) return false;
  }
  return true;
}

bool String::EndsWithLineBreak() const {
  return used_ > 0 && (data_[used_ - 1] == '\r' || data_[used_ - 1] == '\n');
}

uint32_t String::Checksum() const { return core::Checksum(data_, used_); }

// --- pieces ---

String String::Left(int n) const {
  if (n > used_) n = used_;
  return String(data_, n < 0 ? 0 : n);
}

String String::Right(int n) const {
  if (n > used_) n = used_;
  // The early return keeps a negative n out of the pointer arithmetic below.
  if (n <= 0) return String();
  return String(data_ + used_ - n, n);
}

String String::Mid(int pos, int count) const {
  // A negative pos moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc".
  if (pos < 0) pos = 0;
  if (pos >= used_ || count <= 0) return String();
  // Comparing with the remainder avoids the sum pos + count, which could overflow. Mid(4, INT_MAX)
  // of six bytes gives the last two.
  if (count > used_ - pos) count = used_ - pos;
  return String(data_ + pos, count);
}

String operator+(const String& a, const String& b) {
  String result;
  const char* texts[2] = {a.Text(), b.Text()};
  const int lengths[2] = {a.Length(), b.Length()};
  if (lengths[0] > INT_MAX - 1024 - lengths[1]) FATAL_HERE();
  // The full length is set once, so both copies go into one block. Two empty operands leave it
  // null, and the copies are skipped.
  result.SetLength(lengths[0] + lengths[1]);
  if (lengths[0] > 0) memcpy(result.Data(), texts[0], static_cast<size_t>(lengths[0]));
  if (lengths[1] > 0) memcpy(result.Data() + lengths[0], texts[1], static_cast<size_t>(lengths[1]));
  return result;
}

// A null b counts as an empty text, since TextLength gives 0 for it.
String operator+(const String& a, const char* b) { return a + String(b); }

String operator+(const char* a, const String& b) { return String(a) + b; }

}  // namespace core
