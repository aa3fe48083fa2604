// String: a counted 8-bit byte string (also carries UTF-16 text).
//
// Layout is fixed: data pointer, used length, allocated length. An empty String owns no block.
// When a block exists two zero bytes follow the content, so Text() is usable as an 8-bit or a
// 16-bit zero-terminated text. Lengths and positions are signed 32-bit byte counts; a length of
// kToZero (INT_MAX) means "up to the terminating zero" of the given text, and a null text pointer
// is the empty text. Byte access out of range, a failed integrity check and other impossible
// states end the process through the fatal path (core/fatal.h).
#pragma once

#include <climits>
#include <cstdarg>
#include <cstdint>

namespace core {

constexpr int kToZero = INT_MAX;

// Search engine flags (Find, Replace, wildcard matcher).
enum : unsigned {
  FIND_NOCASE = 0x1,
  FIND_WHOLE_WORD = 0x2,
  FIND_QMARK = 0x4,
  FIND_FIRST_ONLY = 0x8,  // Replace: first occurrence only, return its position
  FIND_SKIP_QUOTED = 0x10,
  FIND_BACKWARD = 0x20,
  FIND_RETURN_END = 0x2000,
  FIND_ANY_OF = 0x4000,
  FIND_WILDCARD = 0x80000,
  FIND_HIGH_IS_WORD = 0x100000,
  FIND_WILD_CROSSES_LINES = 0x200000,
};

// FindLineEnd flags.
enum : unsigned {
  LINE_SKIP_QUOTED = 0x10,
  LINE_RETURN_BREAK = 0x40,
  LINE_LENGTH_IF_NONE = 0x80,
};

// Split flags.
enum : unsigned {
  SPLIT_KEEP_EMPTY = 0x1,
  SPLIT_AT_NUL = 0x2,
  SPLIT_AT_LINE_BREAKS = 0x4,
  SPLIT_TRIM = 0x8,
  SPLIT_PROTECT_QUOTES = 0x10,
  SPLIT_KEEP_SEPARATOR = 0x20,
  SPLIT_UNQUOTE = 0x100,
  SPLIT_UNDOUBLE_QUOTES = 0x200,
  SPLIT_DOUBLED_SEPARATOR = 0x400,
  SPLIT_BACKSLASH_ESCAPE = 0x800,
};

// Number parser flags.
enum : unsigned {
  NUM_SKIP_LEADING_SPACE = 0x1,
  NUM_SKIP_TRAILING_SPACE = 0x2,
  NUM_NO_SIGN = 0x4,
  NUM_FAIL_IS_MIN = 0x8,
  NUM_SKIP_COMMA_AFTER = 0x10,
  NUM_THOUSANDS_COMMAS = 0x20,
  NUM_SPACE_AFTER_SIGN = 0x40,
};

// Character classes (bytes).
bool IsSpace(unsigned char c);      // tab, LF, CR, blank
bool IsDigit(unsigned char c);
bool IsHexDigit(unsigned char c);
bool IsLetter(unsigned char c);     // ASCII letters
bool IsAlnum(unsigned char c);
bool IsWordChar(unsigned char c, bool high_is_word);
unsigned char AsciiLower(unsigned char c);
unsigned char AsciiUpper(unsigned char c);
// Latin-1 lower-case mapping used by the 16-bit case-insensitive search; an installed callback
// (SetLatin1LowerCallback) takes precedence. Pass null to restore the built-in table.
unsigned short Latin1Lower(unsigned short c);
void SetLatin1LowerCallback(unsigned short (*callback)(unsigned short));

extern const char kTrimSet[];  // " \r\n\t"

// Seeded sum of 32-bit little-endian words (see Checksum in the docs of the payload): start
// 0x79E2BC9D, add whole words with wrap-around, add the 1..3 tail bytes sign-extended, add length.
uint32_t Checksum(const void* data, int length);

class String;

// A container that Split can fill (a Vector<String> or a list of String).
class StringSink {
 public:
  virtual ~StringSink() = default;
  virtual void Add(const String& field) = 0;
};

// Callback of Replace: may veto an occurrence (return false) at pos with length bytes.
using ReplaceFilter = bool (*)(const String& text, int pos, int length, void* context);

class String {
 public:
  String() = default;
  String(const char* text, int length = kToZero);  // NOLINT(runtime/explicit): texts convert
  String(const String& other);
  String(String&& other) noexcept;
  ~String();
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  String& operator=(const char* text);

  // --- holding text ---
  void Assign(const char* text, int length = kToZero);  // length < 1 or null text empties
  void Assign(const String& other);
  void AssignWide(const wchar_t* text16, int count = kToZero);  // 16-bit text, 2*count bytes
  void AssignWide(const char16_t* text16, int count = kToZero);
  void Adopt(char* block, int length);  // takes a heap block (from core::Allocate)
  char* Release();                      // hands the block to the caller, leaves String empty
  void SetLength(int n);                // slack A rule; n <= 0 frees
  bool TrySetLength(int n);             // as SetLength, but a failed allocation returns false
  void SetLengthExact(int n);           // block becomes exactly n + 2
  void Reserve(int n, int extra);       // grows to n + max(extra, 2) when too small; length = n
  void Clear() { SetLength(0); }
  const char* Text() const;             // never null
  char* Data() { return data_; }        // null when empty
  const char* Data() const { return data_; }
  int Length() const { return used_; }
  int Allocated() const { return allocated_; }
  bool IsEmpty() const { return used_ == 0; }
  // 16-bit view: characters = Length() / 2.
  const wchar_t* Wide() const;
  int WideLength() const { return used_ / 2; }
  wchar_t WideAt(int index) const;      // bounds-tested (fatal)

  // Byte access, bounds-tested: 0 <= i < Length(), otherwise fatal.
  char At(int i) const;
  void SetAt(int i, char c);
  char operator[](int i) const { return At(i); }
  // Last byte, or 0 when empty.
  char Last() const;

  // Integrity check: 0 when sound, else the first failing code 1..6. Verify() is fatal on failure.
  int Check() const;
  void Verify() const;

  // --- editing ---
  // Replaces count bytes at pos (count cut to the end) by length bytes; the source may lie in
  // the own block. Returns false for pos < 0, pos > Length() or count < 0 and changes nothing.
  bool ReplaceRange(int pos, int count, const char* bytes, int length);
  bool Insert(int pos, const char* text, int length = kToZero);
  bool Insert(int pos, const String& text);
  void Append(const char* text, int length = kToZero);
  void Append(const String& text);
  void AppendChar(char c);
  void AppendRepeated(char c, int count);
  bool Delete(int pos, int count);
  bool DeleteFrom(int pos);
  void DeleteFirst(int n);
  void DeleteLast(int n);
  void AppendLine(const char* text = nullptr, int length = kToZero);  // text + "\r\n"
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormatV(const char* format, va_list args);
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  static String Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Concatenation of several texts: reserves the total plus 1,024.
  void AssignConcat(const char* const* texts, int count);

  int ToLower();  // ASCII only; number of bytes changed
  int ToUpper();
  int Trim(const char* set = kTrimSet);
  int TrimLeft(const char* set = kTrimSet);
  int TrimRight(const char* set = kTrimSet);
  int TrimChar(char c);  // a run of c at both ends; number removed
  bool Unquote(char c = '"');
  void TrimUnquote();
  bool RemovePrefix(const char* text, bool no_case = false);
  bool RemoveSuffix(const char* text, bool no_case = false);
  int NormalizeLineBreaks();
  int ReplaceLineBreaks(const char* text);
  int CountTrailingLineBreaks() const;
  // See the header comment of string_search.cpp for the rules.
  int Replace(const char* search, const char* replacement, unsigned flags = 0, int start = 0,
              int max_count = INT_MAX, int skip = 0, ReplaceFilter filter = nullptr,
              void* filter_context = nullptr);

  // --- searching and testing ---
  int Find(const char* needle, int length = kToZero, int start = 0, unsigned flags = 0) const;
  int Find(const String& needle, int start = 0, unsigned flags = 0) const;
  int FindChar(char c, int start = 0, unsigned flags = 0) const;
  int FindLastChar(char c, int start = INT_MAX, unsigned flags = 0) const;
  int FindAnyOf(const char* set, int start = 0) const;
  int FindNotOf(const char* set, int start = 0) const;
  bool Contains(const char* needle) const;
  bool ContainsNoCase(const char* needle) const;
  int FindLineEnd(int start = 0, unsigned flags = 0) const;
  // 16-bit character search; no_case uses the Latin-1 lower-case mapping.
  int FindWideChar(wchar_t c, int start = 0, bool no_case = false) const;

  bool StartsWith(char c) const;
  bool StartsWith(const char* text, bool no_case = false) const;
  bool EndsWith(char c) const;
  bool EndsWith(const char* text, bool no_case = false) const;
  bool Equals(const char* text, int length = kToZero) const;
  bool Equals(const String& other) const;
  bool EqualsNoCase(const char* text, int length = kToZero) const;
  bool EqualsNoCase(const String& other) const;
  int Compare(const String& other) const;        // three-way; empty first; prefix first
  int CompareNoCase(const String& other) const;
  bool IsBlank() const;
  bool EndsWithLineBreak() const;
  uint32_t Checksum() const;

  String Left(int n) const;              // first n bytes (clamped)
  String Right(int n) const;             // last n bytes (clamped)
  String Mid(int pos, int count = INT_MAX) const;

  // --- numbers ---
  int ParseInt(unsigned flags = 0, int start = 0, int* end = nullptr) const;
  int64_t ParseInt64(unsigned flags = 0, int start = 0, int* end = nullptr) const;
  double ParseFloat(unsigned flags = 0, int start = 0, int* end = nullptr) const;
  int FirstInt() const;
  double FirstFloat() const;
  uint32_t ParseHex(int start = 0, int* end = nullptr) const;
  uint64_t ParseHex64(int start = 0, int* end = nullptr) const;
  static String FromInt(int64_t n);
  void AppendInt(int64_t n);
  static String FromFloat(double x, int precision);
  static String FromHex64(uint64_t value, int min_digits = 1);
  static String FormatSize(int64_t bytes);

  // --- split ---
  // Appends the fields to out; returns the number appended.
  int Split(const char* separators, unsigned flags, StringSink& out) const;

  bool operator==(const String& o) const { return Equals(o); }
  bool operator!=(const String& o) const { return !Equals(o); }
  bool operator==(const char* o) const { return Equals(o); }
  bool operator!=(const char* o) const { return !Equals(o); }
  bool operator<(const String& o) const { return Compare(o) < 0; }
  String& operator+=(const char* text) { Append(text); return *this; }
  String& operator+=(const String& text) { Append(text); return *this; }
  String& operator+=(char c) { AppendChar(c); return *this; }

 private:
  void Reallocate(int block_size);  // re-allocates data_ to block_size bytes (fatal on OOM)

  char* data_ = nullptr;
  int32_t used_ = 0;
  int32_t allocated_ = 0;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);

// Slack functions of the growth rules (exposed for tests and for Vector's string helpers).
int SlackA(int n);
int SlackB(int n);

}  // namespace core
