// The ASCII form of a TOML text.
#include "builder/toml_text.h"

#include <cstdint>
#include <cstdio>

namespace builder {
namespace {

bool Beyond(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decodes the UTF-8 sequence at text[*i] (a byte beyond ASCII) into *code and moves *i past it;
// false for a sequence that is not well-formed UTF-8 (overlong forms and surrogates included).
bool DecodeUtf8(const std::string& text, size_t* i, uint32_t* code) {
  const unsigned char lead = static_cast<unsigned char>(text[*i]);
  int length = 0;
  uint32_t value = 0;
  uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  if (*i + length > text.size()) return false;
  for (int k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[*i + k]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *i += length;
  *code = value;
  return true;
}

void AppendEscape(uint32_t code, std::string* out) {
  char escape[12];
  if (code <= 0xFFFF) {
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
  } else {
    std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(code));
  }
  out->append(escape);
}

class Rewriter {
 public:
  Rewriter(const std::string& text, const std::string& name, std::string* out, std::string* error)
      : text_(text), name_(name), out_(out), error_(error) {}

  bool Run() {
    out_->clear();
    out_->reserve(text_.size());
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '#') {
        Comment();
      } else if (c == '"' && Starts("\"\"\"")) {
        if (!BasicText(true)) return false;
      } else if (c == '"') {
        if (!BasicText(false)) return false;
      } else if (c == '\'' && Starts("'''")) {
        if (!LiteralText(true)) return false;
      } else if (c == '\'') {
        if (!LiteralText(false)) return false;
      } else if (Beyond(c)) {
        return Fail("a character beyond ASCII outside a quoted text (TOML allows such characters "
                    "only in texts and comments)");
      } else {
        Copy();
      }
    }
    return true;
  }

 private:
  bool Starts(const char* with) const { return text_.compare(i_, 3, with) == 0; }
  bool Fail(const char* what) {
    *error_ = name_ + ":" + std::to_string(line_) + ": syntax error: " + what;
    return false;
  }
  void Copy() {
    if (text_[i_] == '\n') ++line_;
    out_->push_back(text_[i_++]);
  }
  void Comment() {
    while (i_ < text_.size() && text_[i_] != '\n') {
      out_->push_back(Beyond(text_[i_]) ? '?' : text_[i_]);
      ++i_;
    }
  }
  // A character beyond ASCII inside a text, as its escape.
  bool Escaped() {
    uint32_t code = 0;
    if (!DecodeUtf8(text_, &i_, &code)) return Fail("a text that is not UTF-8");
    AppendEscape(code, out_);
    return true;
  }
  // "..." or """...""": escapes are copied, characters beyond ASCII escaped.
  bool BasicText(bool multi_line) {
    const size_t quotes = multi_line ? 3 : 1;
    for (size_t k = 0; k < quotes; ++k) Copy();
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (multi_line ? Starts("\"\"\"") : c == '"') {
        for (size_t k = 0; k < quotes; ++k) Copy();
        // Quotes right after the closing three belong to the text: the parser sorts them out.
        return true;
      }
      if (!multi_line && c == '\n') return true;  // unfinished: the parser's error
      if (c == '\\') {
        Copy();
        if (i_ >= text_.size()) return true;
        if (Beyond(text_[i_])) return Fail("a character beyond ASCII after an escape's backslash");
        if (multi_line && Blank(text_[i_])) {
          // A line-ending backslash: the parser skips the blanks and line breaks after it.
          while (i_ < text_.size() && Blank(text_[i_])) Copy();
          continue;
        }
        Copy();
        continue;
      }
      if (Beyond(c)) {
        if (!Escaped()) return false;
        continue;
      }
      Copy();
    }
    return true;
  }
  // '...' or '''...''': copied as it is when it is ASCII; otherwise written as the equal basic
  // text, with its backslashes and quotes escaped.
  bool LiteralText(bool multi_line) {
    const size_t quotes = multi_line ? 3 : 1;
    size_t end = i_ + quotes;
    bool beyond = false;
    while (end < text_.size()) {
      if (multi_line ? text_.compare(end, 3, "'''") == 0 : text_[end] == '\'') break;
      if (!multi_line && text_[end] == '\n') break;
      beyond = beyond || Beyond(text_[end]);
      ++end;
    }
    const bool closed = end < text_.size() && text_[end] == '\'';
    if (!beyond || !closed) {
      while (i_ < end) Copy();
      if (closed) {
        for (size_t k = 0; k < quotes; ++k) Copy();
      }
      if (!beyond) return true;
      return Fail("a character beyond ASCII in an unfinished literal text");
    }
    out_->append(multi_line ? "\"\"\"" : "\"");
    i_ += quotes;
    while (i_ < end) {
      const char c = text_[i_];
      if (Beyond(c)) {
        if (!Escaped()) return false;
      } else if (c == '\\' || c == '"') {
        out_->push_back('\\');
        out_->push_back(c);
        ++i_;
      } else {
        Copy();
      }
    }
    out_->append(multi_line ? "\"\"\"" : "\"");
    i_ += quotes;
    return true;
  }

  const std::string& text_;
  const std::string& name_;
  std::string* out_;
  std::string* error_;
  size_t i_ = 0;
  int line_ = 1;
};

}  // namespace

bool AsciiTomlText(const std::string& text, const std::string& name, std::string* ascii,
                   std::string* error) {
  return Rewriter(text, name, ascii, error).Run();
}

}  // namespace builder
