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
#include <cstdio>

#include "core/c_format.h"

// printf-style format checking against the C runtime that formats (core/c_format.h): msvcrt's
// conversions on Windows.
#define CORE_PRINTF_FORMAT(f, a) CORE_C_FORMAT(f, a)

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
  // Copies length bytes of text; length < 1 or a null text empties. The text may lie inside the
  // own block; assigning a String to itself changes nothing.
  void Assign(const char* text, int length = kToZero);
  void Assign(const String& other);
  // Stores count 16-bit units (2 * count bytes); kToZero counts up to the terminating zero unit.
  // On hosts with a 32-bit wchar_t each unit is cut to 16 bits.
  void AssignWide(const wchar_t* text16, int count = kToZero);
  void AssignWide(const char16_t* text16, int count = kToZero);
  // Takes ownership of a block from core::Allocate holding length bytes and re-sizes it to
  // length + 2 with the two zero bytes; length < 1 frees the block and empties.
  void Adopt(char* block, int length);
  // Hands the block (null when empty) to the caller, who frees it with core::Free.
  char* Release();
  // Sets the used length; n <= 0 frees the block. Re-allocates to n + SlackA(n) when the block
  // is too small or more than 1,024 bytes too large. Content up to min(old, new) survives; new
  // bytes are not initialised, apart from the two zero bytes at n.
  void SetLength(int n);
  // As SetLength, but a failed allocation returns false and leaves the String as it was;
  // n < 0 is refused with false.
  bool TrySetLength(int n);
  // Re-allocates to exactly n + 2 bytes (n <= 0 frees); for buffers filled at once.
  void SetLengthExact(int n);
  // When n > Allocated() - 2 the block becomes n + max(extra, 2) bytes; then Length() is n.
  // n <= 0 empties.
  void Reserve(int n, int extra);
  void Clear() { SetLength(0); }
  const char* Text() const;             // never null
  char* Data() { return data_; }        // null when empty
  const char* Data() const { return data_; }
  int Length() const { return used_; }
  int Allocated() const { return allocated_; }
  bool IsEmpty() const { return used_ == 0; }
  // 16-bit view: characters = Length() / 2; never null, zero-terminated.
  const char16_t* Wide16() const;
#ifdef _WIN32
  const wchar_t* Wide() const;          // the same view for the wide Windows calls
#endif
  int WideLength() const { return used_ / 2; }
  wchar_t WideAt(int index) const;      // bounds-tested: 0 <= index < WideLength(), else fatal

  // Byte access, bounds-tested: 0 <= i < Length(), otherwise fatal.
  char At(int i) const;
  void SetAt(int i, char c);
  char operator[](int i) const { return At(i); }
  // Last byte, or 0 when empty.
  char Last() const;

  // Integrity check: 0 when sound, else the first failing code 1..6. Verify() is fatal on
  // failure ("Damaged String (%d):...").
  int Check() const;
  void Verify() const;

  // --- editing ---
  // Replaces count bytes at pos (count cut to the end) by length bytes; the source may lie in
  // the own block. Returns false for pos < 0, pos > Length(), count < 0 or length < 0 and
  // changes nothing. Growing goes through Reserve(new, new + SlackB(new)), shrinking through
  // SetLength.
  bool ReplaceRange(int pos, int count, const char* bytes, int length);
  bool Insert(int pos, const char* text, int length = kToZero);
  bool Insert(int pos, const String& text);
  void Append(const char* text, int length = kToZero);
  void Append(const String& text);
  void AppendChar(char c);
  void AppendRepeated(char c, int count);  // count <= 0 appends nothing
  bool Delete(int pos, int count);
  bool DeleteFrom(int pos);                // deletes from pos to the end
  void DeleteFirst(int n);                 // n is clamped to 0..Length()
  void DeleteLast(int n);
  void AppendLine(const char* text = nullptr, int length = kToZero);  // text + "\r\n"
  // printf-style formatting through a 65,536-byte work buffer (a longer result is cut to 65,535
  // bytes); the arguments may point into this String. Format empties first.
  void AppendFormat(const char* format, ...) CORE_PRINTF_FORMAT(2, 3);
  void AppendFormatV(const char* format, va_list args);
  void Format(const char* format, ...) CORE_PRINTF_FORMAT(2, 3);
  void FormatV(const char* format, va_list args);
  static String Formatted(const char* format, ...) CORE_PRINTF_FORMAT(1, 2);
  // Concatenation of count zero-terminated texts (null ones are empty): reserves the total plus
  // 1,024. The texts may point into this String.
  void AssignConcat(const char* const* texts, int count);

  int ToLower();  // ASCII only; number of bytes changed
  int ToUpper();
  // Remove bytes of set (a zero-terminated byte set) from the ends; return the number removed.
  int Trim(const char* set = kTrimSet);
  int TrimLeft(const char* set = kTrimSet);
  int TrimRight(const char* set = kTrimSet);
  int TrimChar(char c);  // a run of c at both ends; number removed
  // When the text is at least two bytes long and starts and ends with c, removes both; true then.
  bool Unquote(char c = '"');
  void TrimUnquote();  // Trim, Unquote('"'), Trim
  // Remove text from that end when it is there (a non-empty text); return whether it was.
  bool RemovePrefix(const char* text, bool no_case = false);
  bool RemoveSuffix(const char* text, bool no_case = false);
  // Every lone CR, lone LF and LF-CR pair becomes CR-LF; returns the number of changes.
  int NormalizeLineBreaks();
  // Each line break (CR-LF and LF-CR count as one) becomes text; returns the count.
  int ReplaceLineBreaks(const char* text);
  // CR/LF bytes at the end, a CR-LF or LF-CR pair counting as one break.
  int CountTrailingLineBreaks() const;
  // Replaces occurrences of search (found with the FIND_ flags) from start: the first skip
  // occurrences are passed over, then up to max_count are replaced; the scan goes on behind each
  // occurrence. filter may veto an occurrence (not replaced, not counted; with a replacement as
  // long as the occurrence it still uses up one of max_count). Returns the occurrences met,
  // passed-over ones included; max_count <= 0 or an empty search returns 0. FIND_FIRST_ONLY
  // replaces one occurrence and returns its position (-1 when none). Under FIND_WILDCARD each
  // '*' of the replacement takes the text spanned by the matching '*' of the search; under
  // FIND_QMARK each '?' takes the byte matched by the matching '?'. FIND_BACKWARD with
  // FIND_WILDCARD replaces nothing.
  int Replace(const char* search, const char* replacement, unsigned flags = 0, int start = 0,
              int max_count = INT_MAX, int skip = 0, ReplaceFilter filter = nullptr,
              void* filter_context = nullptr);

  // --- searching and testing ---
  // Index of the first match from start under the FIND_ flags, or -1 (an empty needle or text
  // finds nothing). FIND_BACKWARD scans from min(start, Length() - needle length) toward 0.
  // FIND_RETURN_END returns the index behind the match; a single-byte search (a one-byte needle
  // or FIND_ANY_OF) then returns Length() instead of -1.
  int Find(const char* needle, int length = kToZero, int start = 0, unsigned flags = 0) const;
  int Find(const String& needle, int start = 0, unsigned flags = 0) const;
  int FindChar(char c, int start = 0, unsigned flags = 0) const;
  int FindLastChar(char c, int start = INT_MAX, unsigned flags = 0) const;  // backward
  int FindAnyOf(const char* set, int start = 0) const;
  int FindNotOf(const char* set, int start = 0) const;  // first byte not in set, or -1
  bool Contains(const char* needle) const;
  bool ContainsNoCase(const char* needle) const;
  // Index just behind the first line break from start (a CR-LF or LF-CR pair is one break), or
  // -1. LINE_RETURN_BREAK returns the index of the break byte; LINE_SKIP_QUOTED skips double-
  // quoted stretches; LINE_LENGTH_IF_NONE returns Length() instead of -1.
  int FindLineEnd(int start = 0, unsigned flags = 0) const;
  // 16-bit character search from character index start: index or -1; no_case compares through
  // the Latin-1 lower-case mapping.
  int FindWideChar(wchar_t c, int start = 0, bool no_case = false) const;

  // An empty text never matches (false).
  bool StartsWith(char c) const;
  bool StartsWith(const char* text, bool no_case = false) const;
  bool EndsWith(char c) const;
  bool EndsWith(const char* text, bool no_case = false) const;
  // Same length and same bytes (ASCII case folded for the NoCase forms).
  bool Equals(const char* text, int length = kToZero) const;
  bool Equals(const String& other) const;
  bool EqualsNoCase(const char* text, int length = kToZero) const;
  bool EqualsNoCase(const String& other) const;
  // Three-way (-1, 0, 1): unsigned bytes (ASCII lower-cased for CompareNoCase); the empty string
  // sorts first and a prefix before the longer text.
  int Compare(const String& other) const;
  int CompareNoCase(const String& other) const;
  bool IsBlank() const;  // empty or only bytes of the trim set
  bool EndsWithLineBreak() const;
  uint32_t Checksum() const;  // core::Checksum over the content; the hash of String keys

  String Left(int n) const;              // first n bytes (clamped)
  String Right(int n) const;             // last n bytes (clamped)
  String Mid(int pos, int count = INT_MAX) const;  // clamped to the content

  // --- numbers ---
  // Decimal from start under the NUM_ flags; no overflow check (the value wraps). Without any
  // digit: 0, or the minimum under NUM_FAIL_IS_MIN (-2147483648 for both integer parsers,
  // -1.7e308 for the float). *end receives the cursor behind what was read (start when no digit).
  int ParseInt(unsigned flags = 0, int start = 0, int* end = nullptr) const;
  int64_t ParseInt64(unsigned flags = 0, int start = 0, int* end = nullptr) const;
  double ParseFloat(unsigned flags = 0, int start = 0, int* end = nullptr) const;
  // Parse from the first digit, '+', '-' or '.', thousands commas allowed (the float also skips
  // blanks after the sign); 0 when there is none.
  int FirstInt() const;
  double FirstFloat() const;
  // Hexadecimal digits from start, up to the first non-hex byte (wraps).
  uint32_t ParseHex(int start = 0, int* end = nullptr) const;
  uint64_t ParseHex64(int start = 0, int* end = nullptr) const;
  static String FromInt(int64_t n);
  void AppendInt(int64_t n);
  // precision >= 0: "%.*f"; < 0: "%.6f" without trailing zeros and dot. A negative zero result
  // prints without its sign.
  static String FromFloat(double x, int precision);
  // Upper-case hex without leading zeros, left-padded with '0' to min_digits.
  static String FromHex64(uint64_t value, int min_digits = 1);
  // "%d bytes" below 1,024 (and for negative sizes), else "%.2f KB", "MB", "GB" or "TB".
  static String FormatSize(int64_t bytes);

  // --- split ---
  // Appends the fields to out under the SPLIT_ flags; returns the number appended.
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
  // Re-allocates data_ to block_size bytes (fatal on OOM); returns false only when the new mode
  // is off and the allocation failed (then nothing changed).
  bool Reallocate(int block_size);
  void AssignBytes(const char* bytes, int length);
  void FreeBlock();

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
