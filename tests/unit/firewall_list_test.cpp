// The firewall list: its lines with their line ends as written, the four fields of a line, port
// and program lines, the keep field, and the step's log texts.
#include "engine/firewall_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

std::vector<std::string> Lines(const char* list) {
  std::vector<std::string> lines;
  for (const String& line : SplitFirewallLines(list)) lines.push_back(Bytes(line));
  return lines;
}

TEST(FirewallListTest, LinesKeepTheirLineEndsOfEveryKind) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines(""), V{});
  EXPECT_EQ(Lines("a;b;1;0"), V{"a;b;1;0"});
  EXPECT_EQ(Lines("a\r\nb\r\n"), (V{"a\r\n", "b\r\n"}));
  EXPECT_EQ(Lines("a\nb\rc\n\rd\r\ne"), (V{"a\n", "b\r", "c\n\r", "d\r\n", "e"}));
  // Two CR-LF: two line ends, the second line empty; a CR CR is two ends as well.
  EXPECT_EQ(Lines("a\r\n\r\nb"), (V{"a\r\n", "\r\n", "b"}));
  EXPECT_EQ(Lines("a\r\rb"), (V{"a\r", "\r", "b"}));
  EXPECT_EQ(Lines("\n"), V{"\n"});
}

TEST(FirewallListTest, FieldsDropEmptiesAndTheLineEnd) {
  const struct {
    const char* line;
    int count;
    bool port;
  } cases[] = {
      {"8080;My Server;3;0\r\n", 4, true},
      {"8080;My Server;3;0", 4, true},
      {"%InstallDir%\\demo.exe;Demo;0;0\n", 4, false},
      {"bin\\server.exe;Server;0;1", 4, false},
      // Empty fields are not counted: a missing name leaves three.
      {"8080;;1;0\r\n", 3, true},
      {";8080;;Name;;1;;0;", 4, true},
      {"8080;Name;1;\r\n", 3, true},
      {"8080;Name;1;0;extra", 5, true},
      {"\r\n", 0, false},
      {"", 0, false},
      // Digits only make a port; a sign or a blank do not.
      {"+80;Name;1;0", 4, false},
      {"80 ;Name;1;0", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const FirewallLine line = ParseFirewallLine(c.line);
    EXPECT_EQ(line.fields.Count(), c.count);
    EXPECT_EQ(line.Complete(), c.count == kFirewallFieldCount);
    if (line.Complete()) {
      EXPECT_EQ(line.IsPort(), c.port);
    }
  }
}

TEST(FirewallListTest, PortNumbersProtocolsAndKeep) {
  const FirewallLine both = ParseFirewallLine("8080;My Server;3;0\r\n");
  EXPECT_EQ(both.Port(), 8080u);
  EXPECT_EQ(both.Protocols(), kFirewallTcpBit | kFirewallUdpBit);
  EXPECT_EQ(Bytes(both.Name()), "My Server");
  EXPECT_FALSE(both.Keep());
  EXPECT_TRUE(ParseFirewallLine("8080;My Server;3;1").Keep());
  EXPECT_TRUE(ParseFirewallLine("8080;My Server;3;keep1").Keep());
  EXPECT_FALSE(ParseFirewallLine("8080;My Server;3;yes").Keep());
  EXPECT_EQ(ParseFirewallLine("53;DNS;2;0").Protocols(), kFirewallUdpBit);
  EXPECT_EQ(ParseFirewallLine("53;DNS;x;0").Protocols(), 0u);
  const FirewallLine program = ParseFirewallLine("C:\\P\\a.exe;App;0;0");
  EXPECT_EQ(Bytes(program.Target()), "C:\\P\\a.exe");
}

TEST(FirewallListTest, LogTexts) {
  EXPECT_EQ(Bytes(FirewallConnectFailure(2)),
            "Failed to connect to the firewall service: code 2\r\n");
  EXPECT_EQ(Bytes(FirewallPortFailure(8080, 13)), "Failed to open firewall port 8080, code 13\r\n");
  EXPECT_EQ(Bytes(FirewallPortAdded(kFirewallTcp, 8080)),
            "Added firewall exception: TCP port 8080\r\n");
  EXPECT_EQ(Bytes(FirewallPortAdded(kFirewallUdp, 53)),
            "Added firewall exception: UDP port 53\r\n");
  EXPECT_EQ(Bytes(FirewallProgramMissing("C:\\100%s\\a.exe")),
            "Failed to add firewall exception for \"C:\\100%s\\a.exe\": file does not exist\r\n");
  EXPECT_EQ(Bytes(FirewallProgramFailure("C:\\a.exe", 11)),
            "Failed to add firewall exception for \"C:\\a.exe\", code 11\r\n");
  EXPECT_EQ(Bytes(FirewallProgramAdded("C:\\a.exe")), "Added firewall exception: C:\\a.exe\r\n");
}

}  // namespace
}  // namespace engine
