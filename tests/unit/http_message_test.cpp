// The texts of the form post's HTTP exchange: how an address becomes host, port and path, the
// multipart form byte for byte, the request text, status and header lines, chunk sizes, the
// content type and where each kind of redirect leads.
#include "engine/http_message.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

using core::String;

// Passing the length keeps bytes after an embedded NUL, which a conversion from Text() alone would
// cut off.
std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// ParseHttpAddress splits an address into the host as written, with its port, the bare name to
// look up, the port number, the path and the TLS flag. Without a port in the address, the scheme
// decides: 80, or 443 for https. The path ends at the first blank or tab and keeps its query, so
// "host/a/b?x=1 trailing words" gives "/a/b?x=1"; a missing path becomes "/".
TEST(HttpAddressTest, SchemeSlashesAndBlanksAreRemoved) {
  struct Case {
    const char* address;
    const char* host;
    const char* host_name;
    int port;
    const char* path;
    bool secure;
  } cases[] = {
      {"host/formmail.php", "host", "host", 80, "/formmail.php", false},
      {"http://host/formmail.php", "host", "host", 80, "/formmail.php", false},
      {"HTTP:host/formmail.php", "host", "host", 80, "/formmail.php", false},
      {"///host/formmail.php", "host", "host", 80, "/formmail.php", false},
      {"  http://host/formmail.php  \r\n", "host", "host", 80, "/formmail.php", false},
      {"host", "host", "host", 80, "/", false},
      {"host/", "host", "host", 80, "/", false},
      {"host/a/b?x=1 trailing words", "host", "host", 80, "/a/b?x=1", false},
      {"host/a\tb", "host", "host", 80, "/a", false},
      {"https://secure.example/f.php", "secure.example", "secure.example", 443, "/f.php", true},
      {"HTTPS:secure.example", "secure.example", "secure.example", 443, "/", true},
      {"127.0.0.1:8080/formmail.php", "127.0.0.1:8080", "127.0.0.1", 8080, "/formmail.php",
       false},
      {"https://h:8443/x", "h:8443", "h", 8443, "/x", true},
      // Not a port: the whole part is the name to look up.
      {"h:80x/x", "h:80x", "h:80x", 80, "/x", false},
      {"h:99999/x", "h:99999", "h:99999", 80, "/x", false},
  };
  for (const auto& c : cases) {
    HttpTarget target;
    // Stops at the first address that is refused, since the fields of target would say nothing
    // after that.
    ASSERT_TRUE(ParseHttpAddress(c.address, &target)) << c.address;
    EXPECT_EQ(Bytes(target.host), c.host) << c.address;
    EXPECT_EQ(Bytes(target.host_name), c.host_name) << c.address;
    EXPECT_EQ(target.port, c.port) << c.address;
    EXPECT_EQ(Bytes(target.path), c.path) << c.address;
    EXPECT_EQ(target.secure, c.secure) << c.address;
  }
}

TEST(HttpAddressTest, NothingLeftIsNoAddress) {
  // In "/ host" the leading slash is dropped and the blank then ends the address at once, so no
  // host is left even though a word follows.
  for (const char* address : {"", "   ", "http:", "https://", "///", " \t", "/ host"}) {
    HttpTarget target;
    EXPECT_FALSE(ParseHttpAddress(address, &target)) << address;
  }
}

TEST(HttpRequestTextTest, RequestLineHostAndTheCallersText) {
  HttpTarget target;
  ASSERT_TRUE(ParseHttpAddress("http://host/formmail.php", &target));
  // The caller's text goes in unchanged after the Host line and is followed by one more CR LF. It
  // must therefore bring its own blank line between headers and body.
  EXPECT_EQ(Bytes(BuildRequestText(true, target, "X: 1\r\n\r\nbody")),
            "POST /formmail.php HTTP/1.1\r\nHost: host\r\nX: 1\r\n\r\nbody\r\n");
  // Filling the same target again must replace the old path: the request below asks for "/" and
  // not for "/formmail.php".
  ASSERT_TRUE(ParseHttpAddress("host", &target));
  // With no caller's text, the added CR LF is itself the blank line that ends the headers.
  EXPECT_EQ(Bytes(BuildRequestText(false, target, "")), "GET / HTTP/1.1\r\nHost: host\r\n\r\n");
}

TEST(MultipartFormTest, TwoFieldsMakeA126ByteBody) {
  core::Vector<FormField> fields;
  fields.Append({"a", "1"});
  fields.Append({"b", "2"});
  const std::string body =
      "--AaB03x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
      "--AaB03x\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n"
      "--AaB03x--\r\n";
  // Each field takes 57 bytes: 10 for the boundary line, 42 for the disposition line, 2 for the
  // blank line and 3 for the value with its line end. Two fields and the 12 bytes of the closing
  // boundary make 114 + 12 = 126. The ASSERT checks the expected text itself before it is
  // compared.
  ASSERT_EQ(body.size(), 126u);
  // The form text begins with its own two headers and the blank line, so it can be handed to
  // BuildRequestText as it is. Content-Length counts only what follows that blank line.
  EXPECT_EQ(Bytes(BuildMultipartForm(fields)),
            "Content-Type: multipart/form-data; boundary=AaB03x\r\n"
            "Content-Length: 126\r\n\r\n" + body);
}

TEST(MultipartFormTest, AFieldWithoutNameEndsTheFormAndValuesKeepTheirBytes) {
  core::Vector<FormField> fields;
  // The length 15 is given because the value holds a NUL after "line"; read as a C string it would
  // end there, after 12 bytes.
  fields.Append({"body", String("line 1\r\nline\0 2", 15)});
  // An empty name marks the end of the list, so the named field after it must not appear in the
  // form either.
  fields.Append({"", "ignored"});
  fields.Append({"after", "ignored too"});
  const std::string body =
      "--AaB03x\r\nContent-Disposition: form-data; name=\"body\"\r\n\r\n" +
      std::string("line 1\r\nline\0 2", 15) + "\r\n--AaB03x--\r\n";
  EXPECT_EQ(Bytes(BuildMultipartForm(fields)),
            "Content-Type: multipart/form-data; boundary=AaB03x\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);

  // With no fields the body is just the closing boundary: 10 characters and CR LF, hence the
  // length of 12.
  core::Vector<FormField> none;
  EXPECT_EQ(Bytes(BuildMultipartForm(none)),
            "Content-Type: multipart/form-data; boundary=AaB03x\r\nContent-Length: 12\r\n\r\n"
            "--AaB03x--\r\n");
}

TEST(HttpStatusLineTest, TheNumberAfterTheFirstBlank) {
  EXPECT_EQ(ParseStatusLine("HTTP/1.1 200 OK"), 200);
  EXPECT_EQ(ParseStatusLine("HTTP/1.0 404 Not Found"), 404);
  EXPECT_EQ(ParseStatusLine("HTTP/1.1 302"), 302);
  // A blank with no number behind it gives 0, while a line without any blank gives -1, so a caller
  // can tell a missing number from a line that is no status line.
  EXPECT_EQ(ParseStatusLine("HTTP/1.1 "), 0);
  EXPECT_EQ(ParseStatusLine("HTTP/1.1"), -1);
  EXPECT_EQ(ParseStatusLine(""), -1);
}

TEST(HttpHeaderTest, NamesAreLowerCasedAndBothPartsTrimmed) {
  HeaderTable headers(kHeaderTableEntries);
  AddHeaderLine("Content-Type:  text/html; charset=UTF-8 ", &headers);
  // The line is split at its first colon only, so the colons inside the address stay in the value.
  AddHeaderLine("  LOCATION : http://other/x:y", &headers);
  AddHeaderLine("X-Empty:", &headers);
  // A line without a colon is kept as a name, in lower case as the others are, and not dropped.
  AddHeaderLine("no colon here", &headers);
  EXPECT_EQ(Bytes(HeaderValue(headers, "content-type")), "text/html; charset=UTF-8");
  EXPECT_EQ(Bytes(HeaderValue(headers, "location")), "http://other/x:y");
  // HeaderValue returns an empty text both for an empty header and for a missing one; Contains is
  // what tells them apart.
  EXPECT_TRUE(headers.Contains("x-empty"));
  EXPECT_EQ(Bytes(HeaderValue(headers, "x-empty")), "");
  EXPECT_TRUE(headers.Contains("no colon here"));
  EXPECT_EQ(Bytes(HeaderValue(headers, "missing")), "");
  // A repeated header keeps the last value.
  AddHeaderLine("Location: /second", &headers);
  EXPECT_EQ(Bytes(HeaderValue(headers, "location")), "/second");
}

TEST(HttpHeaderTest, ChunkingAndLength) {
  struct Case {
    const char* line;
    bool chunked;
    int64_t length;
  } cases[] = {
      {"Transfer-Encoding: chunked", true, -1},
      {"Transfer-Encoding: gzip, CHUNKED", true, -1},
      {"Content-Length: 42", false, 42},
      {"Content-Length: 0", false, 0},
      {"Content-Length: 12abc", false, 12},
      {"Content-Length: abc", false, -1},
      {"Content-Length: -5", false, -1},
      {"Content-Length: 99999999999", false, 2147483647},
      {"X-Other: 1", false, -1},
  };
  for (const auto& c : cases) {
    HeaderTable headers(kHeaderTableEntries);
    AddHeaderLine(c.line, &headers);
    // The word is found in any case and also behind another coding, as in "gzip, CHUNKED".
    EXPECT_EQ(IsChunked(headers), c.chunked) << c.line;
    EXPECT_EQ(ContentLength(headers), c.length) << c.line;
  }
}

// Chunk sizes are hexadecimal: "1a" is 16 + 10 = 26, and "10" is 16. Reading stops at the first
// character that is no hex digit, which drops an extension such as ";name=value". Text without a
// leading digit gives 0, and a size too big for 31 bits stops at 2147483647.
TEST(HttpChunkTest, SizesInEitherCase) {
  EXPECT_EQ(ParseChunkSize("1a"), 26);
  EXPECT_EQ(ParseChunkSize("1A"), 26);
  EXPECT_EQ(ParseChunkSize("FfFf"), 65535);
  EXPECT_EQ(ParseChunkSize("10;name=value"), 16);
  EXPECT_EQ(ParseChunkSize(" 8 "), 8);
  EXPECT_EQ(ParseChunkSize("0"), 0);
  EXPECT_EQ(ParseChunkSize(""), 0);
  EXPECT_EQ(ParseChunkSize("xyz"), 0);
  EXPECT_EQ(ParseChunkSize("FFFFFFFFFFFF"), 2147483647);
}

// All parts come back in lower case, quotes around the charset are removed and other parameters
// are skipped. IsUtf8Text needs both the type text and the charset utf-8, so JSON in UTF-8 fails
// it, and so does text/plain that names no charset.
TEST(HttpContentTypeTest, TypeSubtypeAndCharset) {
  struct Case {
    const char* value;
    const char* type;
    const char* subtype;
    const char* charset;
    bool utf8_text;
  } cases[] = {
      {"text/html; charset=UTF-8", "text", "html", "utf-8", true},
      {"Text/Plain ; Charset=\"utf-8\"", "text", "plain", "utf-8", true},
      {"text/plain; format=flowed; charset=iso-8859-1", "text", "plain", "iso-8859-1", false},
      {"application/json; charset=utf-8", "application", "json", "utf-8", false},
      {"text/plain", "text", "plain", "", false},
      {"text", "text", "", "", false},
      {"", "", "", "", false},
  };
  for (const auto& c : cases) {
    const ContentType type = ParseContentType(c.value);
    EXPECT_EQ(Bytes(type.type), c.type) << c.value;
    EXPECT_EQ(Bytes(type.subtype), c.subtype) << c.value;
    EXPECT_EQ(Bytes(type.charset), c.charset) << c.value;
    EXPECT_EQ(type.IsUtf8Text(), c.utf8_text) << c.value;
  }
}

// RedirectAddress returns an address as text, ready for ParseHttpAddress. A location with a
// leading slash replaces the whole path, one without any slash replaces the part after the last
// slash, and one with a slash further on, like "other/x", is taken as host and path. The current
// port is kept for the first two kinds.
TEST(HttpRedirectTest, WhereEachLocationLeads) {
  struct Case {
    const char* current;
    const char* location;
    const char* next;
  } cases[] = {
      {"host/dir/page.php", "http://other/x", "http://other/x"},
      {"host/dir/page.php", "other/x", "other/x"},
      {"host/dir/page.php", "/root.php", "host/root.php"},
      {"host:8080/dir/page.php", "/root.php", "host:8080/root.php"},
      {"host/dir/page.php", "next.php", "host/dir/next.php"},
      {"host", "next.php", "host/next.php"},
      // A relative location keeps TLS; an absolute one says for itself.
      {"https://host/dir/page", "/root", "https://host/root"},
      {"https://host/dir/page", "sibling", "https://host/dir/sibling"},
      {"https://host/dir/page", "http://plain/x", "http://plain/x"},
  };
  for (const auto& c : cases) {
    HttpTarget current;
    ASSERT_TRUE(ParseHttpAddress(c.current, &current));
    HeaderTable headers(kHeaderTableEntries);
    AddHeaderLine(std::string("Location: ").append(c.location).c_str(), &headers);
    // Both followed statuses must lead to the same place; flags of 0 leave both of them enabled.
    for (int status : {301, 302}) {
      String next;
      ASSERT_TRUE(RedirectAddress(status, 0, headers, current, &next)) << c.location;
      EXPECT_EQ(Bytes(next), c.next) << c.current << " + " << c.location;
    }
  }
}

TEST(HttpRedirectTest, WhatIsNotFollowed) {
  HttpTarget current;
  ASSERT_TRUE(ParseHttpAddress("host/x", &current));
  HeaderTable with_location(kHeaderTableEntries);
  AddHeaderLine("Location: /y", &with_location);
  HeaderTable without_location(kHeaderTableEntries);
  HeaderTable empty_location(kHeaderTableEntries);
  AddHeaderLine("Location:", &empty_location);
  String next;
  // Each flag switches off its own status and leaves the other alone, so the four checks cross
  // both flags with both statuses.
  EXPECT_FALSE(RedirectAddress(302, HTTP_NO_FOLLOW_302, with_location, current, &next));
  EXPECT_TRUE(RedirectAddress(301, HTTP_NO_FOLLOW_302, with_location, current, &next));
  EXPECT_FALSE(RedirectAddress(301, HTTP_NO_FOLLOW_301, with_location, current, &next));
  EXPECT_TRUE(RedirectAddress(302, HTTP_NO_FOLLOW_301, with_location, current, &next));
  // Apart from 301 and 302 a status is not followed even when a location is present; that includes
  // the redirects 303, 307 and 308.
  for (int status : {200, 303, 307, 308, 500}) {
    EXPECT_FALSE(RedirectAddress(status, 0, with_location, current, &next)) << status;
  }
  EXPECT_FALSE(RedirectAddress(302, 0, without_location, current, &next));
  // A Location header without a value counts as none, although the table does contain its name.
  EXPECT_FALSE(RedirectAddress(302, 0, empty_location, current, &next));
}

}  // namespace
}  // namespace engine
