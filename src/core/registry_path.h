// The pure side of registry access: the option bits and access masks of RegistryKey, the table
// of predefined roots with their long and short names, the two ways a path names its root, the
// splitting of value paths, the current-key name rule, and the byte layout of multi-string and
// text values. Nothing here touches the registry; core/registry.h does.
#pragma once

#include "core/string.h"

namespace core {

// Option word of the RegistryKey operations. Each operation reads only the bits it names.
enum : unsigned {
  REGKEY_NO_PUSH = 0x1,            // open: replace the current key, keep no way back
  REGKEY_REQUIRED = 0x2,           // read: a missing key or value is fatal
  REGKEY_EXISTS_READ = 0x4,        // KeyExists: test with KEY_READ instead of KEY_ALL_ACCESS
  REGKEY_DELETE_EMPTY = 0x8,       // write: an empty text or a zero integer deletes the value
  REGKEY_SHOW_ERROR = 0x10,        // open, create, delete: show the "Registry Error" box
  REGKEY_ONLY_IF_EMPTY = 0x20,     // key deletion: only a key without subkeys and values
  REGKEY_OPEN_ONLY = 0x40,         // open: never create
  REGKEY_BINARY = 0x80,            // write text as REG_BINARY
  REGKEY_EXPAND = 0x100,           // write text as REG_EXPAND_SZ (when REGKEY_BINARY is clear)
  REGKEY_UNQUOTE = 0x200,          // multi-string read: drop one pair of quotes per item
  REGKEY_QUOTE = 0x400,            // multi-string write: wrap each item in quotes
  REGKEY_DEFAULT_SECURITY = 0x800,  // create with the system's default security (the default)
  REGKEY_WIDE = 0x1000,            // read: 16-bit value name, text arrives as 16-bit characters
  REGKEY_KEEP_ZERO = 0x2000,       // read: keep a terminating zero of REG_SZ/REG_EXPAND_SZ text
  // Create with the open descriptor (Everyone may read and write values and create subkeys, but
  // neither delete the key nor change its owner or permissions). Without this bit keys get the
  // system's default security; REGKEY_DEFAULT_SECURITY wins when both are given.
  REGKEY_OPEN_DESCRIPTOR = 0x4000,
};

// Requested access of Open: read (KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS, READ_CONTROL),
// read-write (plus KEY_SET_VALUE, KEY_CREATE_SUB_KEY) and read-write-delete (plus DELETE).
constexpr unsigned kRegistryRead = 0x20009;
constexpr unsigned kRegistryReadWrite = 0x2000F;
constexpr unsigned kRegistryReadWriteDelete = 0x3000F;

// The six predefined roots in the order in which their names are searched.
enum class RegistryRoot {
  kLocalMachine,
  kCurrentUser,
  kClassesRoot,
  kUsers,
  kCurrentConfig,
  kDynData,
};
constexpr int kRegistryRootCount = 6;

struct RegistryRootName {
  RegistryRoot root;
  const char* long_name;   // "HKEY_LOCAL_MACHINE"
  const char* short_name;  // "HKLM"
};
// Indexed by the RegistryRoot value.
extern const RegistryRootName kRegistryRootNames[kRegistryRootCount];

// The bracketed form: "\HKLM\Software\X" (short name between backslashes, any case). On a
// match sets *root, sets *rest to the text after the closing backslash and returns true;
// otherwise returns false and leaves both unchanged.
bool MatchBracketedRoot(const String& path, RegistryRoot* root, String* rest);

// A root name in a path: "HKLM\Software\X\Val", "\HKEY_LOCAL_MACHINE\Software\X\Val",
// "hkcu\...". One leading backslash is dropped; each root's long name, then its short name, must
// be followed by a backslash or the end. On a match sets *root and *rest (the text after the name
// and its backslash) and returns true; otherwise false and both unchanged.
bool MatchRootName(const String& path, RegistryRoot* root, String* rest);

// Splits at the last backslash: *head before it, *tail after it. False (both unchanged) when the
// path has no backslash.
bool SplitAtLastBackslash(const String& path, String* head, String* tail);

// The split of ReadStringByPath: at the last backslash; a path without one but with a colon
// ("X:name") splits just after the last colon, the colon staying in *key. False when neither.
bool SplitValuePath(const String& path, String* key, String* value);

// The current key's name after an open: with a root of the first five rows (root_index 0..4)
// the root's long name and a backslash, otherwise previous_name (a key opened under an open key
// or under HKEY_DYN_DATA); then the subkey path, and a backslash unless the name ends in one.
// root_index < 0 means "not a predefined root".
String KeyNameAfterOpen(const String& previous_name, int root_index, const char* subkey);

// The next step of DeleteSoftwareKeyTree: removes trailing backslashes, then the last component
// with the backslash before it. False when no component is left (path becomes empty).
bool CutLastComponent(String* path);

// Builds REG_MULTI_SZ bytes: each added item (wrapped in double quotes when quote is set)
// followed by a zero byte, and Finish adds one more zero byte after the last item; no items give
// no bytes at all.
class MultiStringBuilder : public StringSink {
 public:
  explicit MultiStringBuilder(bool quote) : quote_(quote) {}
  void Add(const String& item) override;
  // The bytes of the items added so far; the builder is empty afterwards.
  String Finish();

 private:
  bool quote_;
  int count_ = 0;
  String data_;
};

// Adds the zero-terminated pieces of multi-string bytes to out, in order, up to the end of the
// data (a last piece without its zero counts too); the final empty piece that the closing zero
// makes adds nothing. With unquote each piece loses one pair of surrounding double quotes.
// Returns the number of items added. (Writing a list and reading it back gives the same list.)
int ParseMultiString(const String& data, bool unquote, StringSink& out);

// Removes one terminating zero (for 16-bit text: one zero character, two zero bytes at an even
// length) when the text ends with it.
void RemoveTerminatingZero(String* text, bool wide);

// The text rule of ReadBool: after trimming, empty, "0", "n", "no", "f" and "false" (any case)
// are false; any other text is true.
bool TextIsTrue(const String& text);

// The text of the required-key failure for the application name, the current key's name and the
// value name.
String RequiredKeyMessage(const char* application, const String& key_name, const char* value_name);

}  // namespace core
