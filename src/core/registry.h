// RegistryKey: every registry access of the installer and the uninstaller. It holds a current
// key with its name (root long name, subkey path, trailing backslash), remembers the keys that
// were open before it so that nested opens are undone one by one, reads and writes typed values,
// deletes values and whole key trees and understands paths that begin with a root name.
//
// Errors come back as return codes, and every failing operation leaves the system's last-error
// value set to the registry call's result (or to ERROR_INVALID_HANDLE when no key is open, or
// ERROR_BAD_PATHNAME for a path without a root). With REGKEY_SHOW_ERROR failures of opening,
// creating and deleting keys are also shown in the "Registry Error" box. Option bits and access
// masks are in core/registry_path.h. Windows only.
#pragma once

#include <cstdint>

#include "core/registry_path.h"
#include "core/registry_value.h"
#include "core/string.h"
#include "core/vector.h"
#include "core/win32.h"

namespace core {

// The predefined handle of a root of the root table.
HKEY RegistryRootHandle(RegistryRoot root);
// The root-table row of a predefined handle, or -1 for any other handle.
int RegistryRootIndex(HKEY handle);

// The open descriptor: a discretionary list that lets Everyone (S-1-1-0) query, enumerate and
// set values, create subkeys, be notified and read the permissions (KEY_READ | KEY_WRITE), but
// not delete the key, change its permissions or take its ownership; Administrators and SYSTEM
// keep full control so that the key can still be removed. Every entry is inherited by subkeys.
// The security functions come from advapi32 by name at run time. The object points into itself:
// it is neither copied nor moved.
class OpenDescriptor {
 public:
  OpenDescriptor();
  OpenDescriptor(const OpenDescriptor&) = delete;
  OpenDescriptor& operator=(const OpenDescriptor&) = delete;

  // Builds the descriptor; false when a security function is missing or fails (then the caller
  // creates with default security). Keeps the last error.
  bool Build();
  // Security attributes (12 bytes, not inheritable) holding the descriptor; valid after Build.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }

  // Access that Everyone gets.
  static constexpr DWORD kEveryoneAccess = KEY_READ | KEY_WRITE;

 private:
  SECURITY_DESCRIPTOR descriptor_;
  SECURITY_ATTRIBUTES attributes_;
  alignas(DWORD) BYTE acl_[512];
};

class RegistryKey : public HierarchicalStore {
 public:
  RegistryKey() = default;
  ~RegistryKey() override;  // CloseAll, then closes a key opened without a way back
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // The new object takes over other's current key, the earlier keys with their names and the
  // write mode; other is left with no key open.
  RegistryKey(RegistryKey&& other) noexcept;
  // Closes every key this object holds (keeping the last error), then takes over other as above.
  RegistryKey& operator=(RegistryKey&& other) noexcept;

  // Write mode chooses writing in Exchange and creating in OpenChildForExchange. Default false.
  bool write_mode() const { return write_mode_; }
  void set_write_mode(bool on) { write_mode_ = on; }
  // The current key, or null when none is open.
  HKEY handle() const { return key_; }
  // "HKEY_LOCAL_MACHINE\Software\Example\" for the current key.
  const String& name() const { return name_; }
  // Number of earlier keys that Close can return to.
  int depth() const { return previous_keys_.Count(); }

  // --- opening and closing ---

  // Opens (REGKEY_OPEN_ONLY) or creates-or-opens subkey below root with the given access; the
  // current key is pushed unless REGKEY_NO_PUSH. Returns 0 on failure (current key and stacks
  // unchanged), 1 when an existing key was opened, 2 when a new key was created. New keys get
  // the system's default security unless REGKEY_OPEN_DESCRIPTOR asks for the open descriptor.
  int Open(HKEY root, const char* subkey, unsigned options, unsigned access);
  // Open below the current key; 0 with ERROR_INVALID_HANDLE when none is open.
  int OpenChild(const char* subkey, unsigned options, unsigned access);
  // Open of a path in the bracketed form "\HKLM\Software\X" (root compared in any case); any
  // other path gives 0 with ERROR_BAD_PATHNAME.
  int OpenFullPath(const String& path, unsigned options, unsigned access);
  // Write mode: OpenChild(name, 0, read-write); read mode: OpenChild(name, open only, read).
  bool OpenChildForExchange(const char* name) override;
  // The registry has no single root to go to: always false.
  bool GoToRoot() override;
  // Closes the current key (if any); the previous key and name become current again. Keeps the
  // last error.
  void Close() override;
  // Close while earlier keys remain.
  void CloseAll();

  // Replaces the current key's discretionary access list by the descriptor's (the handle needs
  // WRITE_DAC access); false with the last error set when it fails or no key is open.
  bool SetAccessList(PSECURITY_DESCRIPTOR descriptor);

  // --- reading (fail with ERROR_INVALID_HANDLE when no key is open) ---

  // Reads value name into *value: REG_DWORD of 4 bytes as an integer; REG_SZ, REG_EXPAND_SZ,
  // REG_BINARY and REG_MULTI_SZ as text of the stored bytes (REG_SZ and REG_EXPAND_SZ lose one
  // terminating zero unless REGKEY_KEEP_ZERO). Other types, other REG_DWORD sizes and values of
  // more than 1,048,576 bytes fail. With REGKEY_REQUIRED a missing value is fatal. On failure
  // *value is left unchanged.
  bool ReadValue(const char* name, Variant* value, unsigned options);
  // The value as text (an integer in decimal), or default_text when the read fails.
  String ReadString(const char* name, const String& default_text, unsigned options);
  // The value as an integer (text: its leading decimal integer), or default_value.
  int ReadInt(const char* name, int default_value, unsigned options);
  // Integer: non-zero. Text: TextIsTrue. default_value when the read fails.
  bool ReadBool(const char* name, bool default_value, unsigned options);
  // The value as a number (text: its leading decimal number), or default_value.
  double ReadDouble(const char* name, double default_value, unsigned options);
  // Clears *items, then adds the pieces of a text value (ParseMultiString; REGKEY_UNQUOTE drops
  // a pair of quotes per item). True only when the value exists as text.
  bool ReadMultiString(const char* name, Vector<String>* items, unsigned options);
  bool ValueExists(const char* name);
  // Number of subkeys of the current key, -1 on failure.
  int SubkeyCount();
  // True when the current key has neither subkeys nor values, and also when no key is open or
  // the query fails.
  bool IsEmpty();
  using SubkeyCallback = void (*)(const String& name, void* context);
  // Calls callback with each subkey name in the system's order and returns the count; the last
  // error is 0 when the enumeration ran to its end.
  int EnumerateSubkeys(SubkeyCallback callback, void* context);
  // WriteValue(name, *value, 0) in write mode, else ReadValue(name, value, 0).
  bool Exchange(const char* name, Variant* value) override;

  // --- writing ---

  // The system's set-value call with size bytes of type; the last error is its result.
  bool WriteRaw(const char* name, DWORD type, const void* bytes, int size);
  // REG_SZ (REGKEY_BINARY: REG_BINARY, REGKEY_EXPAND: REG_EXPAND_SZ) of the text's full length,
  // zero bytes included, without a terminating zero. With REGKEY_DELETE_EMPTY an empty text
  // deletes the value instead: true only when it existed and was deleted.
  bool WriteString(const char* name, const String& text, unsigned options);
  // REG_DWORD. With REGKEY_DELETE_EMPTY the value 0 deletes the value instead: true when it is
  // gone afterwards (deleted or never there).
  bool WriteDword(const char* name, uint32_t value, unsigned options);
  bool WriteBool(const char* name, bool flag);  // WriteDword of 1 or 0
  bool WriteDouble(const char* name, double x);  // WriteString of the shortest decimal text
  // An empty value, or with REGKEY_DELETE_EMPTY one that counts as empty, deletes the value
  // (true when it is gone afterwards); an integer is written as REG_DWORD; anything else as its
  // text, typed as in WriteString.
  bool WriteValue(const char* name, const Variant& value, unsigned options);
  // REG_MULTI_SZ of the items (MultiStringBuilder; REGKEY_QUOTE wraps each item in quotes).
  bool WriteMultiString(const char* name, const Vector<String>& items, unsigned options);

  // --- deleting ---

  // 1 deleted; 2 did not exist (or no key is open: last error 6); 3 other failure.
  int DeleteValue(const char* name);
  // Opens root\key_path (open only, read-write-delete), DeleteValue, closes. When the key cannot
  // be opened: 2 when it does not exist, else 3.
  int DeleteValueAt(HKEY root, const char* key_path, const char* value_name);
  // path = root name (long or short, optionally after one backslash), backslash, key path,
  // backslash, value name. 5 with ERROR_BAD_PATHNAME when no root name matches; otherwise as
  // DeleteValueAt. A path without a key part names a value directly below the root.
  int DeleteValueByRootPath(const String& path);
  // Deletes subkey with its whole subtree: 1 deleted; 2 did not exist (or no key open, or no
  // name); 3 failed; 4 not deleted because REGKEY_ONLY_IF_EMPTY was given and it is not empty.
  int DeleteKey(const char* subkey, unsigned options);
  // DeleteKey of every subkey (names collected first): 2 when there was none, 1 when all were
  // deleted, 3 when at least one was not.
  int DeleteSubkeys(unsigned options);
  // Opens root\parent_path (open only, read-write-delete; failure gives 2), DeleteKey, closes.
  int DeleteKeyAt(HKEY root, const char* parent_path, const char* key_name, unsigned options);
  // DeleteKeyAt with path split at its last backslash; 2 for a path without a backslash.
  int DeleteKeyByPath(HKEY root, const String& path, unsigned options);
  // Removes Software\path below HKEY_CURRENT_USER (per_user) or HKEY_LOCAL_MACHINE with all it
  // holds, then each parent below Software while it is empty (at most 20 steps). Software itself
  // is never touched; an empty path does nothing. Returns the result of the first deletion.
  int DeleteSoftwareKeyTree(bool per_user, const String& path);

  // --- path operations (each opens and closes its own key; the current key is kept) ---

  // Opens root\path (never creating) with KEY_READ (REGKEY_EXISTS_READ) or KEY_ALL_ACCESS and
  // closes it at once. An empty path: false.
  bool KeyExists(HKEY root, const char* path, unsigned options);
  // Open(root, key_path, options & REGKEY_OPEN_ONLY, read), ReadString(value_name, "", options),
  // Close. False only when the key could not be opened (then *text is unchanged). Without
  // REGKEY_OPEN_ONLY a missing key is created (empty).
  bool ReadStringAt(HKEY root, const char* key_path, const char* value_name, String* text,
                    unsigned options);
  // path = key path, backslash, value name (or "X:name", split after the colon); ReadStringAt.
  // default_text when the path has no split or the key cannot be opened, else the text as read.
  String ReadStringByPath(HKEY root, const String& path, const String& default_text,
                          unsigned options);
  // path = "\HKLM\key path\value name": the value's text, empty when the path has no backslash
  // or the key is missing.
  String ReadByFullPath(const String& path);
  // path = "\HKLM\key path\value name": creates the key when needed and writes text as REG_SZ.
  bool WriteByFullPath(const String& path, const String& text);

  // With REGKEY_SHOW_ERROR shows the system's text of the last error in a message box without
  // owner, caption "Registry Error", error icon, and returns true; otherwise false. The last
  // error is kept.
  static bool ShowRegistryError(unsigned options);

 private:
  // ReadValue after the open-key check, for the typed readers.
  bool QueryValue(const char* name, Variant* value, unsigned options);
  // Deletes value name of the current key; returns the system's result.
  LONG RemoveValue(const char* name);
  // Takes over other's keys and names; other holds none afterwards.
  void TakeFrom(RegistryKey& other);

  bool write_mode_ = false;
  HKEY key_ = nullptr;
  String name_;
  Vector<HKEY> previous_keys_;
  Vector<String> previous_names_;
};

}  // namespace core
