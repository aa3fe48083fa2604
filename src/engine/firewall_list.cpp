/*
 * Turns the firewall list text into lines and fields, and builds the log texts for what became of
 * them. SplitFirewallLines cuts the list and keeps the line ends, so a line can be copied
 * unchanged into the uninstall record; ParseFirewallLine then takes one such line apart. The
 * accessors of FirewallLine read fields by position, so Complete has to be true before they are
 * used; IsPort tests that itself.
 */
#include "engine/firewall_list.h"

namespace engine {
namespace {

bool AllDigits(const core::String& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.Length(); ++i) {
    if (!core::IsDigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The leading decimal digits of text as an unsigned number that wraps at 32 bits.
uint32_t UnsignedDecimal(const core::String& text) {
  uint32_t value = 0;
  for (int i = 0; i < text.Length() && core::IsDigit(static_cast<unsigned char>(text[i])); ++i) {
    // "80x" gives 80, "x" gives 0 and "4294967297" wraps to 1.
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  return value;
}

}  // namespace

core::Array<core::String> SplitFirewallLines(const core::String& list) {
  core::Array<core::String> lines;
  int start = 0;
  int i = 0;
  const int length = list.Length();
  while (i < length) {
    const char c = list[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    // A CR-LF or LF-CR pair is one line end.
    int end = i + 1;
    // Only two different characters pair up, so LF-LF is two line ends and the second makes a
    // blank line of its own, which parses to no fields.
    if (end < length && (list[end] == '\r' || list[end] == '\n') && list[end] != c) ++end;
    lines.Append(list.Mid(start, end - start));
    start = i = end;
  }
  if (start < length) lines.Append(list.Mid(start));
  return lines;
}

FirewallLine ParseFirewallLine(const core::String& line) {
  FirewallLine parsed;
  int length = line.Length();
  while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
  core::String field;
  // The pass at i == length closes the last field as a ';' would. Empty fields are dropped before
  // counting, so "80;;3;1" has three fields and is incomplete, while "80;web;3;1" has four.
  for (int i = 0; i <= length; ++i) {
    if (i == length || line[i] == ';') {
      if (!field.IsEmpty()) parsed.fields.Append(field);
      field.Clear();
    } else {
      field.AppendChar(line[i]);
    }
  }
  return parsed;
}

bool FirewallLine::IsPort() const { return Complete() && AllDigits(fields[0]); }
uint32_t FirewallLine::Port() const { return UnsignedDecimal(fields[0]); }
uint32_t FirewallLine::Protocols() const { return UnsignedDecimal(fields[2]); }
// A '1' anywhere in the field counts, so "10" keeps the exception and "0" does not.
bool FirewallLine::Keep() const { return fields[3].FindChar('1') >= 0; }

core::String FirewallConnectFailure(int code) {
  return core::String::Formatted("Failed to connect to the firewall service: code %d\r\n", code);
}

core::String FirewallPortFailure(uint32_t port, int code) {
  return core::String::Formatted("Failed to open firewall port %d, code %d\r\n",
                                 static_cast<int>(port), code);
}

core::String FirewallPortAdded(int protocol, uint32_t port) {
  return core::String::Formatted("Added firewall exception: %s port %d\r\n",
                                 protocol == kFirewallUdp ? "UDP" : "TCP", static_cast<int>(port));
}

core::String FirewallProgramMissing(const core::String& path) {
  core::String text("Failed to add firewall exception for \"");
  text.Append(path);
  text.Append("\": file does not exist\r\n");
  return text;
}

core::String FirewallProgramFailure(const core::String& path, int code) {
  core::String text("Failed to add firewall exception for \"");
  // The path is appended as plain text, so a '%' in it is not taken as a format.
  text.Append(path);
  text.AppendFormat("\", code %d\r\n", code);
  return text;
}

core::String FirewallProgramAdded(const core::String& path) {
  core::String text("Added firewall exception: ");
  text.Append(path);
  text.Append("\r\n");
  return text;
}

}  // namespace engine
