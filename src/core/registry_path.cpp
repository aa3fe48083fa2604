/*
 * Takes registry path texts apart, builds the display name of an open key, and converts between
 * string lists and zero-separated multi-string data. It handles text only and opens no key. One
 * root table serves both directions: the match functions search it by name, and KeyNameAfterOpen
 * indexes it by row. MultiStringBuilder gathers items until Finish hands over the bytes and resets
 * it, and ParseMultiString reads that layout back.
 */
#include "core/registry_path.h"

#include <cstring>
#include <utility>

namespace core {

// Row positions matter, since KeyNameAfterOpen takes a row number; reordering the rows changes
// which root name it writes.
const RegistryRootName kRegistryRootNames[kRegistryRootCount] = {
    {RegistryRoot::kLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegistryRoot::kCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegistryRoot::kClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegistryRoot::kUsers, "HKEY_USERS", "HKU"},
    {RegistryRoot::kCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {RegistryRoot::kDynData, "HKEY_DYN_DATA", "HKDD"},
};

namespace {

// True when text begins with name (any case) and the byte after it is a backslash or the end.
bool NameAt(const String& text, int start, const char* name, bool end_allowed) {
  const int length = static_cast<int>(strlen(name));
  if (text.Length() - start < length) return false;
  if (!text.Mid(start, length).EqualsNoCase(name, length)) return false;
  if (text.Length() == start + length) return end_allowed;
  // The check for a backslash keeps "HKLMX" from matching "HKLM".
  return text[start + length] == '\\';
}

}  // namespace

bool MatchBracketedRoot(const String& path, RegistryRoot* root, String* rest) {
  if (!path.StartsWith('\\')) return false;
  for (const RegistryRootName& row : kRegistryRootNames) {
    // The name must be followed by a backslash, so "\HKLM" alone fails. The 2 added below skips
    // both backslashes: "\HKLM\Software" leaves "Software".
    if (NameAt(path, 1, row.short_name, false)) {
      *root = row.root;
      *rest = path.Mid(static_cast<int>(strlen(row.short_name)) + 2);
      return true;
    }
  }
  return false;
}

bool MatchRootName(const String& path, RegistryRoot* root, String* rest) {
  const int start = path.StartsWith('\\') ? 1 : 0;
  for (const RegistryRootName& row : kRegistryRootNames) {
    for (const char* name : {row.long_name, row.short_name}) {
      if (NameAt(path, start, name, true)) {
        *root = row.root;
        *rest = path.Mid(start + static_cast<int>(strlen(name)) + 1);
        return true;
      }
    }
  }
  return false;
}

// The head is written before the tail is cut, so path must not be the same object as *head.
// Without a backslash both outputs stay untouched.
bool SplitAtLastBackslash(const String& path, String* head, String* tail) {
  const int at = path.FindLastChar('\\');
  if (at < 0) return false;
  *head = path.Left(at);
  *tail = path.Mid(at + 1);
  return true;
}

bool SplitValuePath(const String& path, String* key, String* value) {
  // The colon is tried only when there is no backslash, and unlike the backslash it stays with the
  // key part.
  if (SplitAtLastBackslash(path, key, value)) return true;
  const int colon = path.FindLastChar(':');
  if (colon < 0) return false;
  *key = path.Left(colon + 1);
  *value = path.Mid(colon + 1);
  return true;
}

String KeyNameAfterOpen(const String& previous_name, int root_index, const char* subkey) {
  String name;
  if (root_index >= 0 && root_index < kRegistryRootCount - 1) {
    name = kRegistryRootNames[root_index].long_name;
    name.AppendChar('\\');
  } else {
    // A handle that is no root extends the current name: "HKEY_USERS\A\" and "B" give
    // "HKEY_USERS\A\B\".
    name = previous_name;
  }
  name.Append(subkey);
  // The closing backslash is what lets the next nested name be appended directly; an empty subkey
  // gets no second one.
  if (!name.EndsWith('\\')) name.AppendChar('\\');
  return name;
}

// Returns whether a parent is left, so a caller can climb in a loop: "a\b\" becomes "a" with true,
// then empty with false.
bool CutLastComponent(String* path) {
  while (path->EndsWith('\\')) path->DeleteLast(1);
  const int at = path->FindLastChar('\\');
  if (at < 0) {
    path->Clear();
    return false;
  }
  path->DeleteFrom(at);
  while (path->EndsWith('\\')) path->DeleteLast(1);
  return !path->IsEmpty();
}

void MultiStringBuilder::Add(const String& item) {
  if (quote_) data_.AppendChar('"');
  data_.Append(item);
  if (quote_) data_.AppendChar('"');
  data_.AppendChar('\0');
  ++count_;
}

String MultiStringBuilder::Finish() {
  // The extra zero closes the list, so "a" and "b" give the five bytes a, 0, b, 0, 0; no items
  // give empty data.
  if (count_ > 0) data_.AppendChar('\0');
  count_ = 0;
  String data = std::move(data_);
  // Puts the moved-from text into a known empty state so that the builder can be used again.
  data_.Clear();
  return data;
}

int ParseMultiString(const String& data, bool unquote, StringSink& out) {
  int added = 0;
  int pos = 0;
  const int length = data.Length();
  // Data without closing zeros still yields its last piece, and an empty piece in the middle is
  // kept as an empty item.
  while (pos < length) {
    int end = pos;
    while (end < length && data[end] != '\0') ++end;
    // The empty piece ended by the very last byte is the closing zero of the list.
    if (end == pos && end == length - 1) break;
    String item = data.Mid(pos, end - pos);
    if (unquote) item.Unquote('"');
    out.Add(item);
    ++added;
    pos = end + 1;
  }
  return added;
}

void RemoveTerminatingZero(String* text, bool wide) {
  const int zeros = wide ? 2 : 1;
  const int length = text->Length();
  // Wide text of odd length can't end in a whole two-byte zero, so it is left alone.
  if (length < zeros || length % zeros != 0) return;
  for (int i = length - zeros; i < length; ++i) {
    if (text->At(i) != '\0') return;
  }
  text->DeleteLast(zeros);
}

bool TextIsTrue(const String& text) {
  String t = text;
  t.Trim();
  if (t.IsEmpty()) return false;
  // Whatever is not listed counts as true, including "off" and "00".
  for (const char* no : {"0", "n", "no", "f", "false"}) {
    if (t.EqualsNoCase(no)) return false;
  }
  return true;
}

String RequiredKeyMessage(const char* application, const String& key_name,
                          const char* value_name) {
  // Null names are replaced by empty texts because %s needs a valid pointer.
  return String::Formatted(
      "The following registry key is required by %s, but is invalid or does not exist:\n\n%s%s"
      "\n\nIf you have tried moving this program to a different computer by copying files, this "
      "will not work.  This program must be reinstalled.",
      application ? application : "", key_name.Text(), value_name ? value_name : "");
}

}  // namespace core
