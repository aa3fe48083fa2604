// Variant: the library's tagged value, in which values travel to and from the registry layer,
// and HierarchicalStore, the small interface of a store of keys and values that RegistryKey
// implements.
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/string.h"

namespace core {

// A value of one kind at a time. The registry layer produces integers (REG_DWORD) and texts
// (the bytes of REG_SZ, REG_EXPAND_SZ, REG_BINARY and REG_MULTI_SZ as stored); callers may also
// hand in floating values and dates, which are written as their text. A Variant never given a
// value is empty.
class Variant {
 public:
  enum class Kind { kEmpty, kInteger, kText, kFloat, kDate, kDateTime };

  Variant() = default;
  explicit Variant(int32_t value) { SetInteger(value); }
  explicit Variant(const String& text) { SetText(text); }
  explicit Variant(const char* text) { SetText(String(text)); }
  explicit Variant(double value) { SetFloat(value); }
  explicit Variant(const Date& date) { SetDate(date); }
  explicit Variant(const DateTime& date_time) { SetDateTime(date_time); }

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::kEmpty; }
  bool IsInteger() const { return kind_ == Kind::kInteger; }
  bool IsText() const { return kind_ == Kind::kText; }

  void Clear();
  void SetInteger(int32_t value);
  void SetText(const String& text);
  void SetText(String&& text);
  void SetFloat(double value);
  void SetDate(const Date& date);
  void SetDateTime(const DateTime& date_time);

  // The stored text; the empty text for every other kind (see ToText for conversions).
  const String& Text() const { return text_; }

  // Integer: decimal. Text: itself. Float: the shortest decimal form (FromFloat, precision -1).
  // Date and DateTime: the default format of their type. Empty: the empty text.
  String ToText() const;
  // Integer: itself. Text: its leading decimal integer (0 without one). Float: truncated toward
  // zero. Others: 0.
  int32_t ToInt() const;
  // Integer: its value. Text: its leading decimal number. Float: itself. Others: 0.
  double ToDouble() const;
  // What the "delete when empty" write option treats as empty: an empty Variant, the integer 0
  // and the empty text.
  bool CountsAsEmpty() const;

 private:
  Kind kind_ = Kind::kEmpty;
  int32_t integer_ = 0;
  double float_ = 0.0;
  String text_;
  DateTime date_time_;  // a kDate value keeps its date in date_time_.date
};

// A store of keys and values walked by separator-separated paths. RegistryKey is the one
// implementation.
class HierarchicalStore {
 public:
  virtual ~HierarchicalStore() = default;

  // Walks path: a leading separator first calls GoToRoot; then each component that a separator
  // ends is opened with OpenChildForExchange; text after the last separator is not opened. An
  // empty path calls GoToRoot alone. Stops with false at the first failing step.
  virtual bool OpenPath(const String& path);
  // Makes the store's root current; false when the store has no such root.
  virtual bool GoToRoot() = 0;
  // Writes value under name in write mode, else reads it into value; true on success.
  virtual bool Exchange(const char* name, Variant* value) = 0;
  // Closes the current key and makes the previous one current again.
  virtual void Close() = 0;
  // Opens (in write mode: creates) the child key name below the current key; true on success.
  virtual bool OpenChildForExchange(const char* name) = 0;

  // The path separator.
  static constexpr char kSeparator = '\\';
};

}  // namespace core
