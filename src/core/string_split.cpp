// String::Split: one walk over the text that cuts it into fields under the SPLIT_ flags.
#include <cstring>

#include "core/string.h"

namespace core {

namespace {

bool IsSeparator(unsigned char c, const char* separators) {
  return c != 0 && separators != nullptr && strchr(separators, c) != nullptr;
}

void TrimRange(const char*& begin, const char*& end) {
  while (begin < end && IsSpace(static_cast<unsigned char>(*begin))) ++begin;
  while (end > begin && IsSpace(static_cast<unsigned char>(end[-1]))) --end;
}

// Applies the field flags to the collected bytes [begin, end) (which may be rewritten in place)
// and hands the field to out when it is to be kept. Returns 1 when a field was appended.
int EmitField(char* begin, char* end, unsigned flags, StringSink& out) {
  const char* first = begin;
  const char* last = end;
  if (flags & SPLIT_TRIM) TrimRange(first, last);
  if ((flags & SPLIT_UNQUOTE) && last - first >= 2 && *first == '"' && last[-1] == '"') {
    ++first;
    --last;
    if (flags & SPLIT_UNDOUBLE_QUOTES) {
      char* write = begin + (first - begin);
      const char* read = first;
      const char* stop = last;
      first = write;
      while (read < stop) {
        if (read[0] == '"' && read + 1 < stop && read[1] == '"') ++read;
        *write++ = *read++;
      }
      last = write;
    }
    if (flags & SPLIT_TRIM) TrimRange(first, last);
  }
  if (first == last && !(flags & SPLIT_KEEP_EMPTY)) return 0;
  out.Add(String(first, static_cast<int>(last - first)));
  return 1;
}

}  // namespace

int String::Split(const char* separators, unsigned flags, StringSink& out) const {
  if (used_ == 0) return 0;
  // Fields are collected into one scratch block as long as the text (a field never grows).
  String scratch;
  scratch.SetLengthExact(used_);
  char* field = scratch.data_;
  int field_length = 0;
  int count = 0;
  bool in_quotes = false;
  const bool protect_quotes = (flags & SPLIT_PROTECT_QUOTES) != 0;
  const bool keep_separator = (flags & SPLIT_KEEP_SEPARATOR) != 0;
  for (int i = 0; i < used_;) {
    const unsigned char c = static_cast<unsigned char>(data_[i]);
    if ((flags & SPLIT_BACKSLASH_ESCAPE) && c == '\\' && i + 1 < used_) {
      field[field_length++] = data_[i + 1];
      i += 2;
      continue;
    }
    if (protect_quotes && c == '"') {
      in_quotes = !in_quotes;
      field[field_length++] = data_[i++];
      continue;
    }
    int end_length = 0;  // bytes of the separator or line break that ends the field here
    if (!in_quotes) {
      if (IsSeparator(c, separators)) {
        if ((flags & SPLIT_DOUBLED_SEPARATOR) && i + 1 < used_ && data_[i + 1] == data_[i]) {
          field[field_length++] = data_[i];
          field[field_length++] = data_[i + 1];
          i += 2;
          continue;
        }
        end_length = 1;
      } else if (c == 0 && (flags & SPLIT_AT_NUL)) {
        end_length = 1;
      } else if ((c == '\r' || c == '\n') && (flags & SPLIT_AT_LINE_BREAKS)) {
        end_length = 1;
        if (i + 1 < used_) {
          const char d = data_[i + 1];
          if ((d == '\r' || d == '\n') && d != data_[i]) end_length = 2;
        }
      }
    }
    if (end_length == 0) {
      field[field_length++] = data_[i++];
      continue;
    }
    if (keep_separator) {
      memcpy(field + field_length, data_ + i, static_cast<size_t>(end_length));
      field_length += end_length;
    }
    i += end_length;
    count += EmitField(field, field + field_length, flags, out);
    field = scratch.data_;
    field_length = 0;
  }
  // The last field; after a separator at the very end it is the final empty field.
  count += EmitField(field, field + field_length, flags, out);
  return count;
}

}  // namespace core
