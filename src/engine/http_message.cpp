// The texts of an HTTP/1.1 exchange: address, form, request, status, headers, chunks, content
// type and redirects.
#include "engine/http_message.h"

#include <climits>

namespace engine {
namespace {

constexpr char kBoundary[] = "AaB03x";

core::String Trimmed(const core::String& text) {
  core::String copy = text;
  copy.Trim();
  return copy;
}

core::String Lowered(const core::String& text) {
  core::String copy = text;
  copy.ToLower();
  return copy;
}

// The position of the port's ':' in a host part that ends in ':' and digits, else -1.
int PortSeparator(const core::String& host) {
  // For "example.com:8080" this is 11. A ':' at the very start or end, or one followed by a
  // character that is not a digit, does not count as a port separator.
  const int colon = host.FindLastChar(':');
  if (colon <= 0 || colon == host.Length() - 1) return -1;
  for (int i = colon + 1; i < host.Length(); ++i) {
    if (!core::IsDigit(static_cast<unsigned char>(host.At(i)))) return -1;
  }
  return colon;
}

}  // namespace

bool ParseHttpAddress(const core::String& address, HttpTarget* target) {
  core::String text = address;
  text.Trim();
  *target = HttpTarget();
  // Nothing more to do for "http:": the fresh target already stands for a plain request to port
  // 80, as it does for an address without a scheme.
  if (text.RemovePrefix("http:", true)) {
  } else if (text.RemovePrefix("https:", true)) {
    target->secure = true;
    target->port = kHttpsDefaultPort;
  }
  // The slashes have to go before the split below: in "//example.com/a" the first '/' would
  // otherwise end an empty host part.
  text.TrimLeft("/");
  const int end = text.FindAnyOf(" \r\n\t");
  if (end >= 0) text.DeleteFrom(end);
  if (text.IsEmpty()) return false;

  const int slash = text.FindChar('/');
  if (slash < 0) {
    target->host = text;
    target->path = "/";
  } else {
    target->host = text.Left(slash);
    target->path = text.Mid(slash);
  }
  target->host_name = target->host;
  const int colon = PortSeparator(target->host);
  if (colon > 0) {
    const int port = target->host.ParseInt(0, colon + 1);
    // With "example.com:8080" the port becomes 8080 and host_name "example.com", while host keeps
    // the ":8080" for the Host line. A number outside 1 to 65535 changes neither the port nor
    // host_name.
    if (port > 0 && port <= 65535) {
      target->port = port;
      target->host_name = target->host.Left(colon);
    }
  }
  return !target->host_name.IsEmpty();
}

core::String BuildMultipartForm(const core::Vector<FormField>& fields) {
  core::String body;
  for (int i = 0; i < fields.Count(); ++i) {
    const FormField& field = fields[i];
    if (field.name.IsEmpty()) break;
    body.Append("--");
    body.Append(kBoundary);
    body.Append("\r\nContent-Disposition: form-data; name=\"");
    body.Append(field.name);
    body.Append("\"\r\n\r\n");
    body.Append(field.value);
    body.Append("\r\n");
  }
  body.Append("--");
  body.Append(kBoundary);
  body.Append("--\r\n");

  core::String text = "Content-Type: multipart/form-data; boundary=";
  text.Append(kBoundary);
  text.Append("\r\n");
  // The body is built first because its length goes into the header. The count covers the closing
  // boundary line too, but not the empty line written here.
  text.AppendFormat("Content-Length: %d\r\n\r\n", body.Length());
  text.Append(body);
  return text;
}

core::String BuildRequestText(bool post, const HttpTarget& target,
                              const core::String& header_and_body) {
  core::String text = post ? "POST" : "GET";
  text.Append(" ");
  text.Append(target.path);
  text.Append(" HTTP/1.1\r\nHost: ");
  text.Append(target.host);
  text.Append("\r\n");
  text.Append(header_and_body);
  // When the caller's text is header lines alone, this CR-LF is the empty line that ends the
  // headers. After a form it follows the body and lies outside its Content-Length.
  text.Append("\r\n");
  return text;
}

int ParseStatusLine(const core::String& line) {
  // In "HTTP/1.1 200 OK" the blank is at 8, so the number is read from 9 and gives 200.
  const int blank = line.FindChar(' ');
  if (blank < 0) return -1;
  return line.ParseInt(0, blank + 1);
}

void AddHeaderLine(const core::String& line, HeaderTable* headers) {
  const int colon = line.FindChar(':');
  core::String name = colon >= 0 ? line.Left(colon) : line;
  core::String value = colon >= 0 ? line.Mid(colon + 1) : core::String();
  name.Trim();
  // The readers of the table look names up in lower case ("location", "content-type"), so a name
  // stored in another case would not be found.
  name.ToLower();
  value.Trim();
  headers->Set(name, value);
}

core::String HeaderValue(const HeaderTable& headers, const char* name) {
  const core::String* value = headers.Lookup(core::String(name));
  return value != nullptr ? *value : core::String();
}

bool IsChunked(const HeaderTable& headers) {
  return HeaderValue(headers, "transfer-encoding").ContainsNoCase("chunked");
}

int64_t ContentLength(const HeaderTable& headers) {
  const core::String value = HeaderValue(headers, "content-length");
  if (value.IsEmpty() || !core::IsDigit(static_cast<unsigned char>(value.At(0)))) return -1;
  int64_t length = 0;
  for (int i = 0; i < value.Length() && core::IsDigit(static_cast<unsigned char>(value.At(i)));
       ++i) {
    length = length * 10 + (value.At(i) - '0');
    // Testing after each digit keeps length within INT_MAX before the next multiplication, so the
    // 64-bit value cannot overflow however many digits follow.
    if (length > INT_MAX) return INT_MAX;
  }
  return length;
}

int64_t ParseChunkSize(const core::String& line) {
  const core::String text = Trimmed(line);
  int64_t size = 0;
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.At(i));
    if (!core::IsHexDigit(c)) break;
    const int digit = core::IsDigit(c) ? c - '0' : core::AsciiLower(c) - 'a' + 10;
    // "1A;x=y" gives 1, then 1 * 16 + 10 = 26, and the loop stops at the ';', which leaves out
    // chunk extensions.
    size = size * 16 + digit;
    if (size > INT_MAX) return INT_MAX;
  }
  return size;
}

bool ContentType::IsUtf8Text() const { return type.Equals("text") && charset.Equals("utf-8"); }

ContentType ParseContentType(const core::String& value) {
  ContentType result;
  core::Vector<core::String> parts;
  // Empty parts are kept so that parts[0] is the media type even when nothing stands before the
  // first ';'. For 'Text/HTML; Charset="UTF-8"' the result is "text", "html" and "utf-8".
  value.Split(";", core::SPLIT_KEEP_EMPTY | core::SPLIT_TRIM, parts);
  if (parts.Count() == 0) return result;
  const core::String& media = parts[0];
  const int slash = media.FindChar('/');
  result.type = Lowered(Trimmed(slash >= 0 ? media.Left(slash) : media));
  if (slash >= 0) result.subtype = Lowered(Trimmed(media.Mid(slash + 1)));
  for (int i = 1; i < parts.Count(); ++i) {
    const int equals = parts[i].FindChar('=');
    if (equals < 0) continue;
    if (!Trimmed(parts[i].Left(equals)).EqualsNoCase("charset")) continue;
    core::String charset = Trimmed(parts[i].Mid(equals + 1));
    charset.Unquote('"');
    // The loop goes on after a match, so the last of several charset parameters counts.
    result.charset = Lowered(Trimmed(charset));
  }
  return result;
}

bool RedirectAddress(int status, unsigned flags, const HeaderTable& headers,
                     const HttpTarget& current, core::String* next) {
  if (status == 301) {
    if ((flags & HTTP_NO_FOLLOW_301) != 0) return false;
  } else if (status == 302) {
    if ((flags & HTTP_NO_FOLLOW_302) != 0) return false;
  } else {
    return false;
  }
  const core::String* found = headers.Lookup(core::String("location"));
  if (found == nullptr || found->IsEmpty()) return false;
  const core::String& location = *found;
  const int slash = location.FindChar('/');
  if (slash > 0) {
    *next = location;
    return true;
  }
  // A location on the current host keeps the current scheme: a page reached over TLS is never
  // left for plain text by a relative redirect.
  *next = current.secure ? "https://" : "";
  if (slash == 0) {
    // The host part is used with its port: "/new" on "example.com:8080" leads to
    // "example.com:8080/new", not to the default port.
    next->Append(current.host);
    next->Append(location);
  } else {
    // For host "example.com", path "/a/b" and location "c" this leads to "example.com/a/c". The
    // path begins with '/', so a last '/' is found.
    const core::String address = current.host + current.path;
    next->Append(address.Left(address.FindLastChar('/')));
    next->Append("/");
    next->Append(location);
  }
  return true;
}

}  // namespace engine
