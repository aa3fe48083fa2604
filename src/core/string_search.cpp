// String searching: the search engine with its FIND_ flags, the wildcard matcher, the line-end
// search and Replace.
//
// A wildcard pattern is cut at every single '*' into portions ("**" stays in its portion as one
// literal '*'). Portion 0 is searched with the other flags; the remaining portions are searched
// one after the other, each from just behind the previous one (and, unless FIND_WILD_CROSSES_LINES,
// without a CR or LF between the previous portion and the hit). When they fail, portion 0 is
// searched again from the byte after its previous hit. An empty portion never matches, so a
// pattern that begins or ends with a single '*' finds nothing.
#include <cstring>
#include <utility>

#include "core/fatal.h"
#include "core/string.h"
#include "core/vector.h"

namespace core {

// One portion of a wildcard pattern and where it matched in the last successful match.
struct WildcardA_Portion {
  String text;
  int position = -1;
};

// One occurrence of a wildcard pattern: the position of each of its portions.
struct WildcardA_Occurrence {
  Vector<int> positions;
};

namespace {

constexpr unsigned kPlainFlags = FIND_NOCASE | FIND_QMARK | FIND_SKIP_QUOTED | FIND_ANY_OF;

bool SameByte(unsigned char a, unsigned char b, bool no_case) {
  if (a == b) return true;
  return no_case && AsciiLower(a) == AsciiLower(b);
}

// Whether the needle matches text at pos (the caller guarantees room for it).
bool MatchAt(const char* text, int pos, const char* needle, int needle_length, unsigned flags) {
  const bool no_case = (flags & FIND_NOCASE) != 0;
  const bool qmark = (flags & FIND_QMARK) != 0;
  if (flags & FIND_ANY_OF) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    for (int i = 0; i < needle_length; ++i) {
      if (qmark && needle[i] == '?') return true;
      if (SameByte(c, static_cast<unsigned char>(needle[i]), no_case)) return true;
    }
    return false;
  }
  if (!no_case && !qmark) return memcmp(text + pos, needle, static_cast<size_t>(needle_length)) == 0;
  for (int i = 0; i < needle_length; ++i) {
    if (qmark && needle[i] == '?') continue;
    if (!SameByte(static_cast<unsigned char>(text[pos + i]),
                  static_cast<unsigned char>(needle[i]), no_case)) {
      return false;
    }
  }
  return true;
}

bool WordBounded(const char* text, int length, int pos, int match_length, bool high_is_word) {
  if (pos > 0 && IsWordChar(static_cast<unsigned char>(text[pos - 1]), high_is_word)) return false;
  const int end = pos + match_length;
  if (end < length && IsWordChar(static_cast<unsigned char>(text[end]), high_is_word)) return false;
  return true;
}

int MatchLength(int needle_length, unsigned flags) {
  return (flags & FIND_ANY_OF) ? 1 : needle_length;
}

// The search without wildcards over text[0, length): position of the match or -1.
int ScanPlain(const char* text, int length, int start, const char* needle, int needle_length,
              unsigned flags) {
  const int match_length = MatchLength(needle_length, flags);
  if (needle_length <= 0 || length <= 0 || match_length > length) return -1;
  const bool skip_quoted = (flags & FIND_SKIP_QUOTED) != 0;
  const bool whole_word = (flags & FIND_WHOLE_WORD) != 0;
  const bool high_is_word = (flags & FIND_HIGH_IS_WORD) != 0;
  const int last = length - match_length;
  if (flags & FIND_BACKWARD) {
    int pos = start < last ? start : last;
    while (pos >= 0) {
      if (skip_quoted && text[pos] == '"') {
        int open = pos - 1;
        while (open >= 0 && text[open] != '"') --open;
        if (open < 0) return -1;
        pos = open - 1;
        continue;
      }
      if (MatchAt(text, pos, needle, needle_length, flags)) {
        if (!whole_word || WordBounded(text, length, pos, match_length, high_is_word)) return pos;
        pos -= match_length;
        continue;
      }
      --pos;
    }
    return -1;
  }
  const bool exact = (flags & kPlainFlags) == 0;
  int pos = start < 0 ? 0 : start;
  while (pos <= last) {
    if (exact) {
      // Jump to the next candidate first byte.
      const void* hit = memchr(text + pos, needle[0], static_cast<size_t>(last - pos + 1));
      if (hit == nullptr) return -1;
      pos = static_cast<int>(static_cast<const char*>(hit) - text);
    } else if (skip_quoted && text[pos] == '"') {
      const void* close = memchr(text + pos + 1, '"', static_cast<size_t>(length - pos - 1));
      if (close == nullptr) return -1;
      pos = static_cast<int>(static_cast<const char*>(close) - text) + 1;
      continue;
    }
    if (MatchAt(text, pos, needle, needle_length, flags)) {
      if (!whole_word || WordBounded(text, length, pos, match_length, high_is_word)) return pos;
      pos += match_length;
      continue;
    }
    ++pos;
  }
  return -1;
}

// Cuts text at every single '*'; "**" becomes one literal '*' of its piece.
void CutAtStars(const char* text, int length, Vector<WildcardA_Portion>& pieces) {
  WildcardA_Portion piece;
  for (int i = 0; i < length; ++i) {
    if (text[i] != '*') {
      piece.text.AppendChar(text[i]);
    } else if (i + 1 < length && text[i + 1] == '*') {
      piece.text.AppendChar('*');
      ++i;
    } else {
      pieces.Append(std::move(piece));
      piece = WildcardA_Portion();
    }
  }
  pieces.Append(std::move(piece));
}

enum class RestResult { kMatched, kLineBreak, kMissing };

// Matches portions 1.. one after the other from `from`; records their positions.
RestResult MatchRest(const char* text, int length, Vector<WildcardA_Portion>& portions, int from,
                     unsigned flags, bool crosses_lines) {
  for (int k = 1; k < portions.Count(); ++k) {
    WildcardA_Portion& portion = portions[k];
    const int portion_length = portion.text.Length();
    int view = length;
    bool limited = false;
    if (!crosses_lines) {
      // The hit may not start behind the first line-break byte after `from`.
      for (int i = from; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
          if (i + portion_length < length) {
            view = i + portion_length;
            limited = true;
          }
          break;
        }
      }
    }
    const int hit = ScanPlain(text, view, from, portion.text.Data(), portion_length, flags);
    if (hit < 0) return limited ? RestResult::kLineBreak : RestResult::kMissing;
    portion.position = hit;
    from = hit + portion_length;
  }
  return RestResult::kMatched;
}

// The wildcard search: position of portion 0 of the first match from start, or -1; the
// portions' positions are recorded.
int ScanWildcard(const char* text, int length, int start, Vector<WildcardA_Portion>& portions,
                 unsigned flags) {
  for (int k = 0; k < portions.Count(); ++k) {
    if (portions[k].text.IsEmpty()) return -1;
  }
  const bool backward = (flags & FIND_BACKWARD) != 0;
  const bool whole_word = (flags & FIND_WHOLE_WORD) != 0;
  const bool high_is_word = (flags & FIND_HIGH_IS_WORD) != 0;
  const bool crosses_lines = (flags & FIND_WILD_CROSSES_LINES) != 0;
  const unsigned first_flags = flags & (kPlainFlags | FIND_BACKWARD);
  const unsigned rest_flags = flags & kPlainFlags;
  WildcardA_Portion& first = portions[0];
  const int first_length = first.text.Length();
  int from = start;
  for (;;) {
    const int hit = ScanPlain(text, length, from, first.text.Data(), first_length, first_flags);
    if (hit < 0) return -1;
    const RestResult rest =
        MatchRest(text, length, portions, hit + first_length, rest_flags, crosses_lines);
    if (rest == RestResult::kMatched) {
      first.position = hit;
      const WildcardA_Portion& last = portions[portions.Count() - 1];
      const int end = last.position + last.text.Length();
      if (!whole_word || WordBounded(text, length, hit, end - hit, high_is_word)) return hit;
      from = backward ? hit - 1 : hit + first_length;
      continue;
    }
    // A later portion that exists nowhere behind this hit exists behind no later hit either.
    if (rest == RestResult::kMissing && !backward) return -1;
    from = backward ? hit - 1 : hit + 1;
  }
}

// A prepared needle: plain bytes, or the portions of a wildcard pattern.
class Needle {
 public:
  Needle(const char* bytes, int length, unsigned flags)
      : bytes_(bytes, length), flags_(flags), wildcard_((flags & FIND_WILDCARD) != 0) {
    if (wildcard_) CutAtStars(bytes_.Data(), bytes_.Length(), portions_);
  }

  // Position of the next match from start in text, or -1; *match_length gets its length.
  int Search(const char* text, int length, int start, int* match_length) {
    if (!wildcard_) {
      *match_length = MatchLength(bytes_.Length(), flags_);
      return ScanPlain(text, length, start, bytes_.Data(), bytes_.Length(), flags_);
    }
    const int hit = ScanWildcard(text, length, start, portions_, flags_);
    if (hit >= 0) {
      const WildcardA_Portion& last = portions_[portions_.Count() - 1];
      *match_length = last.position + last.text.Length() - hit;
    }
    return hit;
  }

  bool wildcard() const { return wildcard_; }
  const String& bytes() const { return bytes_; }
  Vector<WildcardA_Portion>& portions() { return portions_; }

 private:
  String bytes_;
  unsigned flags_;
  bool wildcard_;
  Vector<WildcardA_Portion> portions_;
};

}  // namespace

int String::Find(const char* needle, int length, int start, unsigned flags) const {
  if (needle == nullptr) return -1;
  if (length == kToZero) length = static_cast<int>(strlen(needle));
  const unsigned search_flags = flags & ~(FIND_RETURN_END | FIND_FIRST_ONLY);
  const bool single_byte = !(flags & FIND_WILDCARD) && (length == 1 || (flags & FIND_ANY_OF));
  const bool return_end = (flags & FIND_RETURN_END) != 0;
  int hit = -1;
  int match_length = MatchLength(length, search_flags);
  if (length > 0 && used_ > 0) {
    if (search_flags & FIND_WILDCARD) {
      Needle prepared(needle, length, search_flags);
      hit = prepared.Search(data_, used_, start, &match_length);
    } else {
      hit = ScanPlain(data_, used_, start, needle, length, search_flags);
    }
  }
  if (!return_end) return hit;
  if (hit < 0) return single_byte ? used_ : -1;
  return hit + match_length;
}

int String::Find(const String& needle, int start, unsigned flags) const {
  return Find(needle.Text(), needle.Length(), start, flags);
}

int String::FindChar(char c, int start, unsigned flags) const { return Find(&c, 1, start, flags); }

int String::FindLastChar(char c, int start, unsigned flags) const {
  return Find(&c, 1, start, flags | FIND_BACKWARD);
}

int String::FindAnyOf(const char* set, int start) const {
  return Find(set, kToZero, start, FIND_ANY_OF);
}

int String::FindNotOf(const char* set, int start) const {
  if (start < 0) start = 0;
  for (int i = start; i < used_; ++i) {
    const unsigned char c = static_cast<unsigned char>(data_[i]);
    if (c == 0 || set == nullptr || strchr(set, c) == nullptr) return i;
  }
  return -1;
}

bool String::Contains(const char* needle) const { return Find(needle) >= 0; }

bool String::ContainsNoCase(const char* needle) const {
  return Find(needle, kToZero, 0, FIND_NOCASE) >= 0;
}

int String::FindLineEnd(int start, unsigned flags) const {
  if (start < 0) start = 0;
  const int none = (flags & LINE_LENGTH_IF_NONE) ? used_ : -1;
  for (int i = start; i < used_; ++i) {
    const char c = data_[i];
    if ((flags & LINE_SKIP_QUOTED) && c == '"') {
      const void* close = memchr(data_ + i + 1, '"', static_cast<size_t>(used_ - i - 1));
      if (close == nullptr) return none;
      i = static_cast<int>(static_cast<const char*>(close) - data_);
      continue;
    }
    if (c != '\r' && c != '\n') continue;
    if (flags & LINE_RETURN_BREAK) return i;
    if (i + 1 < used_ && (data_[i + 1] == '\r' || data_[i + 1] == '\n') && data_[i + 1] != c) {
      return i + 2;
    }
    return i + 1;
  }
  return none;
}

int String::FindWideChar(wchar_t c, int start, bool no_case) const {
  const int count = used_ / 2;
  if (start < 0) start = 0;
  const unsigned short wanted = static_cast<unsigned short>(c);
  const unsigned short folded = no_case ? Latin1Lower(wanted) : wanted;
  for (int i = start; i < count; ++i) {
    unsigned short unit;
    memcpy(&unit, data_ + 2 * i, 2);
    if (unit == wanted || (no_case && Latin1Lower(unit) == folded)) return i;
  }
  return -1;
}

// --- Replace ---

namespace {

// Builds the replacement of one occurrence: '*' fills from the spans between the portions,
// '?' fills from the bytes that the search's '?' matched.
class Replacement {
 public:
  Replacement(const char* text, unsigned flags, Needle& needle) : needle_(needle) {
    const int length = text != nullptr ? static_cast<int>(strlen(text)) : 0;
    if (flags & FIND_WILDCARD) {
      CutAtStars(text, length, pieces_);
    } else {
      WildcardA_Portion whole;
      whole.text.Assign(text, length);
      pieces_.Append(std::move(whole));
    }
    qmark_ = (flags & FIND_QMARK) != 0 && (flags & FIND_ANY_OF) == 0;
  }

  // Length of the plain replacement (the same for every occurrence when there is no wildcard).
  int FixedLength() const { return pieces_[0].text.Length(); }

  // Appends the replacement of the occurrence whose portion positions are given.
  void Write(const char* text, const int* positions, String& out) {
    int qmark_index = 0;
    for (int k = 0; k < pieces_.Count(); ++k) {
      if (k > 0) {
        // The fill of the k-th '*': the span between portion k - 1 and portion k.
        if (needle_.wildcard() && k < needle_.portions().Count()) {
          const int span_start = positions[k - 1] + needle_.portions()[k - 1].text.Length();
          out.Append(text + span_start, positions[k] - span_start);
        } else {
          out.AppendChar('*');
        }
      }
      const String& piece = pieces_[k].text;
      for (int i = 0; i < piece.Length(); ++i) {
        const char c = piece.Data()[i];
        if (qmark_ && c == '?') {
          out.AppendChar(QmarkByte(text, positions, qmark_index++));
        } else {
          out.AppendChar(c);
        }
      }
    }
  }

 private:
  // The byte that the n-th '?' of the search matched; '?' itself when the search has fewer.
  char QmarkByte(const char* text, const int* positions, int n) {
    if (!needle_.wildcard()) {
      const String& search = needle_.bytes();
      for (int i = 0; i < search.Length(); ++i) {
        if (search.Data()[i] == '?' && n-- == 0) return text[positions[0] + i];
      }
      return '?';
    }
    Vector<WildcardA_Portion>& portions = needle_.portions();
    for (int k = 0; k < portions.Count(); ++k) {
      const String& portion = portions[k].text;
      for (int i = 0; i < portion.Length(); ++i) {
        if (portion.Data()[i] == '?' && n-- == 0) return text[positions[k] + i];
      }
    }
    return '?';
  }

  Needle& needle_;
  Vector<WildcardA_Portion> pieces_;
  bool qmark_;
};

// The portion positions of an occurrence found at hit: every portion's under a wildcard search,
// else the hit alone.
WildcardA_Occurrence OccurrenceAt(Needle& needle, int hit, bool wildcard) {
  WildcardA_Occurrence occurrence;
  if (wildcard) {
    for (int k = 0; k < needle.portions().Count(); ++k) {
      occurrence.positions.Append(needle.portions()[k].position);
    }
  } else {
    occurrence.positions.Append(hit);
  }
  return occurrence;
}

// The text (data, used bytes) with every occurrence (in text order) replaced, built once in a
// block sized for the final length. fixed_match is the length of a match without wildcards.
String WithReplacements(const char* data, int used,
                        const Vector<WildcardA_Occurrence>& occurrences, Replacement& builder,
                        Needle& needle, bool wildcard, int fixed_match) {
  Vector<String> texts;
  Vector<int> match_lengths;
  int64_t total = used;
  for (int i = 0; i < occurrences.Count(); ++i) {
    const int* positions = &occurrences[i].positions[0];
    String text;
    builder.Write(data, positions, text);
    int match_length = fixed_match;
    if (wildcard) {
      // From the first portion's start to the last portion's end.
      const int last = needle.portions().Count() - 1;
      match_length = positions[last] + needle.portions()[last].text.Length() - positions[0];
    }
    total += text.Length() - match_length;
    texts.Append(std::move(text));
    match_lengths.Append(match_length);
  }
  if (total > INT_MAX / 2) FATAL_HERE();
  String result;
  result.SetLengthExact(static_cast<int>(total));
  char* out = result.Data();
  if (out == nullptr) return result;
  int copied = 0;
  for (int i = 0; i < occurrences.Count(); ++i) {
    const int hit = occurrences[i].positions[0];
    memcpy(out, data + copied, static_cast<size_t>(hit - copied));
    out += hit - copied;
    const String& text = texts[i];
    if (text.Length() > 0) memcpy(out, text.Data(), static_cast<size_t>(text.Length()));
    out += text.Length();
    copied = hit + match_lengths[i];
  }
  memcpy(out, data + copied, static_cast<size_t>(used - copied));
  return result;
}

}  // namespace

int String::Replace(const char* search, const char* replacement, unsigned flags, int start,
                    int max_count, int skip, ReplaceFilter filter, void* filter_context) {
  const bool first_only = (flags & FIND_FIRST_ONLY) != 0;
  const int nothing = first_only ? -1 : 0;
  const int search_length = search != nullptr ? static_cast<int>(strlen(search)) : 0;
  if (max_count <= 0 || search_length == 0) return nothing;
  const bool wildcard = (flags & FIND_WILDCARD) != 0;
  const bool backward = (flags & FIND_BACKWARD) != 0;
  if (wildcard && backward) return nothing;
  if (first_only) max_count = 1;
  if (skip < 0) skip = 0;

  const unsigned search_flags = flags & ~(FIND_RETURN_END | FIND_FIRST_ONLY);
  // Both texts are copied, so that they may come from this String's own block.
  Needle needle(search, search_length, search_flags);
  const String replacement_copy(replacement);
  Replacement builder(replacement_copy.Text(), search_flags, needle);
  // A replacement as long as every match is written over the match as it is found; otherwise
  // the occurrences are collected and the text is rebuilt once at the end.
  const int fixed_match = MatchLength(search_length, flags);
  const bool in_place = !wildcard && builder.FixedLength() == fixed_match;

  int met = 0;
  int first_position = -1;
  int budget = max_count;
  Vector<WildcardA_Occurrence> occurrences;
  String piece;
  int pos = start;
  while (budget > 0 && used_ > 0) {
    int match_length = 0;
    const int hit = needle.Search(data_, used_, pos, &match_length);
    if (hit < 0) break;
    pos = backward ? hit - match_length : hit + match_length;
    if (filter != nullptr && !filter(*this, hit, match_length, filter_context)) {
      if (in_place) --budget;
      continue;
    }
    ++met;
    if (met <= skip) continue;
    WildcardA_Occurrence occurrence = OccurrenceAt(needle, hit, wildcard);
    if (in_place) {
      piece.Clear();
      builder.Write(data_, &occurrence.positions[0], piece);
      if (match_length > 0) memcpy(data_ + hit, piece.Data(), static_cast<size_t>(match_length));
    } else {
      occurrences.Append(std::move(occurrence));
    }
    --budget;
    if (first_position < 0) first_position = hit;
  }

  if (!in_place && occurrences.Count() > 0) {
    if (backward) occurrences.Reverse();
    *this = WithReplacements(data_, used_, occurrences, builder, needle, wildcard, fixed_match);
  }
  return first_only ? first_position : met;
}

}  // namespace core
