// The texts of an HTTP/1.1 exchange as the form post writes and reads them: the address, the
// multipart form, the request text, the status and header lines, chunk sizes, the content type
// and where a redirect leads. Pure: no socket is touched here.
#pragma once

#include <cstdint>

#include "core/hash_table.h"
#include "core/string.h"
#include "core/vector.h"

namespace engine {

// One field of a multipart form.
struct FormField {
  core::String name;
  core::String value;
};

// Request flags.
enum : unsigned {
  HTTP_POST = 0x1,               // POST, otherwise GET
  HTTP_NO_FOLLOW_302 = 0x2,      // a 302 answer is returned, not followed
  HTTP_NO_FOLLOW_301 = 0x4,      // a 301 answer is returned, not followed
};

// The client's result codes when no HTTP status ends the request.
constexpr int kHttpReceiveFailed = 1001;
constexpr int kHttpBadStatusLine = 1002;
constexpr int kHttpNoAddress = 1004;      // empty address, or no socket to send on
constexpr int kHttpConnectFailed = 1005;  // the socket error is recorded
constexpr int kHttpCancelled = 1006;
constexpr int kHttpIdleTimeout = 1007;
constexpr int kHttpHostNotFound = 1008;
constexpr int kHttpNoSocket = 1009;

constexpr int kHttpDefaultPort = 80;
constexpr int kHttpsDefaultPort = 443;
constexpr int kMaxRedirects = 10;

// Response headers: lower-cased name to trimmed value, made for 20 entries.
using HeaderTable = core::List<core::Bucket<core::String, core::String>>;
constexpr int kHeaderTableEntries = 20;

// Where one request goes.
struct HttpTarget {
  bool secure = false;     // the address began with "https:"
  core::String host;       // the host part as written (with a ":port" when one was given)
  core::String host_name;  // the name to resolve: the host part without its ":port"
  int port = kHttpDefaultPort;
  core::String path;       // begins with '/'
};

// Reads an address: trims it, removes a leading "http:" or "https:" (case-insensitive; https
// gives port 443 and a secure target), the '/' characters after it and everything from the
// first blank, CR, LF or tab on, then splits at the first '/' into host and path (a missing path
// is "/"). A host part that ends in ':' and decimal digits names the port. False for an empty
// address (the request's 1004).
bool ParseHttpAddress(const core::String& address, HttpTarget* target);

// The multipart form (boundary "AaB03x") of the fields up to the first one without a name: the
// Content-Type and Content-Length header lines, an empty line and the body.
core::String BuildMultipartForm(const core::Vector<FormField>& fields);

// The request: method, path and "HTTP/1.1", the Host line, the caller's header-and-body text
// and a closing CR-LF.
core::String BuildRequestText(bool post, const HttpTarget& target,
                              const core::String& header_and_body);

// The status code of a status line: the decimal number after the first blank; -1 when the line
// has no blank (the request's 1002).
int ParseStatusLine(const core::String& line);

// Stores one header line in the table: split at its first ':', the name lower-cased, both parts
// trimmed. A line without ':' is stored as a name with an empty value.
void AddHeaderLine(const core::String& line, HeaderTable* headers);

// The header's value, or the empty text when it is missing.
core::String HeaderValue(const HeaderTable& headers, const char* name);

// Whether "transfer-encoding" contains "chunked" (case-insensitive).
bool IsChunked(const HeaderTable& headers);
// The "content-length" when it starts with a digit, else -1 (read to the end of the connection).
int64_t ContentLength(const HeaderTable& headers);
// The size on a chunk-size line: its leading hexadecimal digits (upper or lower case); a line
// without any is 0, which ends the body. Sizes beyond 2^31 - 1 are cut to it.
int64_t ParseChunkSize(const core::String& line);

// What "content-type" says: type and subtype around '/', and the "charset" parameter (name
// compared case-insensitively, value unquoted), each trimmed and lower-cased.
struct ContentType {
  core::String type;
  core::String subtype;
  core::String charset;
  // A "text" type with charset "utf-8": the response is converted to the system code page.
  bool IsUtf8Text() const;
};
ContentType ParseContentType(const core::String& value);

// The address that a redirect answer leads to: status 301 (unless HTTP_NO_FOLLOW_301) or 302
// (unless HTTP_NO_FOLLOW_302) with a "location" header. The location is taken unchanged when it
// contains '/' and does not begin with it; the host followed by the location when it begins with
// '/'; the current host and path up to its last '/', then "/" and the location, when it has no
// '/'. A relative location keeps the current target's "https:". False when the answer is not a
// redirect to follow.
bool RedirectAddress(int status, unsigned flags, const HeaderTable& headers,
                     const HttpTarget& current, core::String* next);

}  // namespace engine
