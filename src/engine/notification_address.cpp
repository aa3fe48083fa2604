// The notification's address and the HTML encoding of the version in it.
#include "engine/notification_address.h"

namespace engine {
namespace {

// The named entities of Latin-1 from 160 (no-break space) to 255 (y with diaeresis).
const char* const kLatin1Entities[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Null means no named entity, which leaves HtmlEncode to choose between a number and the plain
// byte. The apostrophe is not listed and so passes unchanged.
const char* AsciiEntity(unsigned char c) {
  switch (c) {
    case '"': return "quot";
    case '&': return "amp";
    case '<': return "lt";
    case '>': return "gt";
    default: return nullptr;
  }
}

}  // namespace

// Works byte by byte into a separate string, so its own output is not encoded again; entities
// already in the input are, and "&lt;" becomes "&amp;lt;".
core::String HtmlEncode(const core::String& text) {
  core::String encoded;
  for (int i = 0; i < text.Length(); ++i) {
    // Unsigned, because byte 233 in a signed char would be -23 and miss the range test below.
    const unsigned char c = static_cast<unsigned char>(text.At(i));
    // The table starts at 160: byte 233 takes index 73, "eacute", and 255 takes the last, 95.
    const char* name = c >= 160 ? kLatin1Entities[c - 160] : AsciiEntity(c);
    if (name != nullptr) {
      encoded.AppendChar('&');
      encoded.Append(name);
      encoded.AppendChar(';');
    } else if ((c < 32 || c > 127) && c != '\t' && c != '\r' && c != '\n') {
      // Reached by 128 to 159 and by most control characters: 128 gives "&#128;".
      encoded.AppendFormat("&#%d;", c);
    } else {
      encoded.AppendChar(static_cast<char>(c));
    }
  }
  return encoded;
}

core::String NotificationAddress(const core::String& address, const core::String& version) {
  core::String result = address;
  // Only the version is encoded; an '&' in the address stays. With version "2<3", "?v=%VERSION%"
  // becomes "?v=2&lt;3".
  const core::String encoded = HtmlEncode(version);
  result.Replace("%version%", encoded.Text(), core::FIND_NOCASE);
  return result;
}

}  // namespace engine
