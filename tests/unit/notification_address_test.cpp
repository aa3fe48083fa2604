// The notification's address: "%version%" in any case becomes the HTML-encoded version.
#include "engine/notification_address.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// Built from the explicit length, so a zero byte inside the result would show up in the comparison
// instead of ending it.
std::string Bytes(const core::String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

TEST(NotificationAddressTest, VersionInAnyCase) {
  EXPECT_EQ(Bytes(NotificationAddress("http://h/n?v=%version%", "2.1")), "http://h/n?v=2.1");
  // Both placeholders are replaced, while the address's own & stays bare: only the inserted
  // version is encoded.
  EXPECT_EQ(Bytes(NotificationAddress("http://h/n?v=%VERSION%&w=%Version%", "2.1")),
            "http://h/n?v=2.1&w=2.1");
  // Without the closing percent sign there is no placeholder, and the text stays as it is.
  EXPECT_EQ(Bytes(NotificationAddress("http://h/n?v=%version", "2.1")), "http://h/n?v=%version");
  EXPECT_EQ(Bytes(NotificationAddress("http://h/%version%", "")), "http://h/");
  // The version is not searched again for the placeholder.
  EXPECT_EQ(Bytes(NotificationAddress("h/%version%", "%version%")), "h/%version%");
}

TEST(NotificationAddressTest, HtmlEncoding) {
  struct Case {
    std::string text;
    // Bytes from 0xA0 up are expected as named Latin-1 entities, 0x80 and 0x9F as decimal
    // references (0x80 gives &#128;); the apostrophe, 0x7F, tab, CR and LF pass unchanged.
    const char* encoded;
  } cases[] = {
      {"1.0 beta", "1.0 beta"},
      {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
      {"\xA0\xA9\xE9\xFF", "&nbsp;&copy;&eacute;&yuml;"},
      {"\xC6\xD7\xF7", "&AElig;&times;&divide;"},
      {"\x80\x9F", "&#128;&#159;"},
      {std::string("\x01\x1F\x7F\t\r\n", 6), "&#1;&#31;\x7F\t\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(HtmlEncode(core::String(c.text.data(), static_cast<int>(c.text.size())))),
              c.encoded)
        << c.text;
  }
  // Encoding applies to the inserted version too: byte 0xB2 becomes &sup2; and its & becomes
  // &amp;.
  EXPECT_EQ(Bytes(NotificationAddress("h/?v=%version%", "2\xB2 & more")),
            "h/?v=2&sup2; &amp; more");
}

}  // namespace
}  // namespace engine
