/*
 * Reads, writes, enumerates and deletes Windows registry keys and values through one current key
 * and a stack of the keys opened before it. Open normally pushes the current key with its name,
 * and Close undoes one such step, so the helpers that take a root and a path pair the two to give
 * the caller's key back. Reads pass through QueryValue into a Variant, writes through WriteRaw or
 * RemoveValue. The registry functions return their error codes, which the methods copy to the
 * thread's last error. Deletion recurses over the same stack, one entry per level.
 */
#include "core/registry.h"

#include <cstring>
#include <utility>

#include "core/fatal.h"
#include "core/handles_win32.h"
#include "core/system_library.h"

namespace core {

namespace {

constexpr DWORD kFirstQuerySize = 32;
// Limit in bytes for reading a value: 1048576 is still accepted, 1048577 is refused before a
// buffer of that size is requested.
constexpr DWORD kMaxValueSize = 1048576;
// Subkey names are at most 255 characters; the buffer holds that and the zero.
constexpr DWORD kSubkeyNameBuffer = 256;

// The rows must follow the order of the RegistryRoot enumerators, because RegistryRootHandle uses
// the enumerator as index and RegistryRootIndex hands the row number to KeyNameAfterOpen.
const HKEY kRootHandles[kRegistryRootCount] = {
    HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,   HKEY_CLASSES_ROOT,
    HKEY_USERS,         HKEY_CURRENT_CONFIG, HKEY_DYN_DATA,
};

// A 16-bit copy of an 8-bit value name (code page 1252).
String WideName(const char* name) {
  String wide;
  // The length -1 makes the count include the terminating zero: "Path" gives 5 characters, so 10
  // bytes are filled and the length is then cut to 8. A null name becomes the empty name, which
  // stands for the key's default value.
  const int chars = MultiByteToWideChar(1252, 0, name ? name : "", -1, nullptr, 0);
  if (chars <= 0) return wide;
  wide.SetLength(chars * 2);
  MultiByteToWideChar(1252, 0, name ? name : "", -1, reinterpret_cast<wchar_t*>(wide.Data()),
                      chars);
  wide.SetLength((chars - 1) * 2);
  return wide;
}

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_BINARY || type == REG_MULTI_SZ;
}

// The security functions of the open descriptor, looked up in advapi32 by name.
struct SecurityFunctions {
  using CreateWellKnownSidFn = BOOL(WINAPI*)(WELL_KNOWN_SID_TYPE, PSID, PSID, DWORD*);
  using GetLengthSidFn = DWORD(WINAPI*)(PSID);
  using InitializeAclFn = BOOL(WINAPI*)(PACL, DWORD, DWORD);
  using AddAccessAllowedAceExFn = BOOL(WINAPI*)(PACL, DWORD, DWORD, DWORD, PSID);
  using InitializeSecurityDescriptorFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD);
  using SetSecurityDescriptorDaclFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL);

  CreateWellKnownSidFn create_well_known_sid = nullptr;
  GetLengthSidFn get_length_sid = nullptr;
  InitializeAclFn initialize_acl = nullptr;
  AddAccessAllowedAceExFn add_access_allowed_ace_ex = nullptr;
  InitializeSecurityDescriptorFn initialize_security_descriptor = nullptr;
  SetSecurityDescriptorDaclFn set_security_descriptor_dacl = nullptr;

  // GetModuleHandleA finds advapi32 only when it is already loaded and adds no reference, so
  // nothing has to be freed. One missing function fails the whole binding, which lets Build call
  // the pointers without testing them.
  bool Bind() {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    if (!advapi) return false;
    create_well_known_sid = core::FindProc<CreateWellKnownSidFn>(advapi, "CreateWellKnownSid");
    get_length_sid = FindProc<GetLengthSidFn>(advapi, "GetLengthSid");
    initialize_acl = FindProc<InitializeAclFn>(advapi, "InitializeAcl");
    add_access_allowed_ace_ex = FindProc<AddAccessAllowedAceExFn>(advapi, "AddAccessAllowedAceEx");
    initialize_security_descriptor = FindProc<InitializeSecurityDescriptorFn>(advapi, "InitializeSecurityDescriptor");
    set_security_descriptor_dacl = FindProc<SetSecurityDescriptorDaclFn>(advapi, "SetSecurityDescriptorDacl");
    return create_well_known_sid && get_length_sid && initialize_acl &&
           add_access_allowed_ace_ex && initialize_security_descriptor &&
           set_security_descriptor_dacl;
  }
};

}  // namespace

HKEY RegistryRootHandle(RegistryRoot root) { return kRootHandles[static_cast<int>(root)]; }

int RegistryRootIndex(HKEY handle) {
  for (int i = 0; i < kRegistryRootCount; ++i) {
    if (kRootHandles[i] == handle) return i;
  }
  return -1;
}

// --- OpenDescriptor ---

OpenDescriptor::OpenDescriptor() {
  memset(&descriptor_, 0, sizeof(descriptor_));
  memset(&attributes_, 0, sizeof(attributes_));
  memset(acl_, 0, sizeof(acl_));
}

// Fills the access list, then the descriptor that points to it, then the attributes that point to
// the descriptor. These pointers lead into this object, so it must stay alive and in place while
// its attributes are in use.
bool OpenDescriptor::Build() {
  KeepLastError keep;
  SecurityFunctions f;
  if (!f.Bind()) return false;

  struct Entry {
    WELL_KNOWN_SID_TYPE sid_type;
    DWORD access;
  } const entries[] = {
      {WinWorldSid, kEveryoneAccess},
      {WinBuiltinAdministratorsSid, KEY_ALL_ACCESS},
      {WinLocalSystemSid, KEY_ALL_ACCESS},
  };
  constexpr int kEntries = sizeof(entries) / sizeof(entries[0]);
  alignas(DWORD) BYTE sids[kEntries][SECURITY_MAX_SID_SIZE];
  DWORD acl_size = sizeof(ACL);
  for (int i = 0; i < kEntries; ++i) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!f.create_well_known_sid(entries[i].sid_type, nullptr, sids[i], &size)) return false;
    // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, so that DWORD is taken off
    // before the full SID length is added. SIDs of 12, 16 and 12 bytes give entries of 20, 24 and
    // 20 bytes; with the 8-byte ACL header the total is 72.
    acl_size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + f.get_length_sid(sids[i]);
  }
  if (acl_size > sizeof(acl_)) return false;
  PACL acl = reinterpret_cast<PACL>(acl_);
  if (!f.initialize_acl(acl, acl_size, ACL_REVISION)) return false;
  for (int i = 0; i < kEntries; ++i) {
    // CONTAINER_INHERIT_ACE passes the entry on to subkeys created below the key.
    if (!f.add_access_allowed_ace_ex(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, entries[i].access,
                                     sids[i])) {
      return false;
    }
  }
  if (!f.initialize_security_descriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) return false;
  if (!f.set_security_descriptor_dacl(&descriptor_, TRUE, acl, FALSE)) return false;
  attributes_.nLength = sizeof(SECURITY_ATTRIBUTES);
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  return true;
}

// --- RegistryKey: opening and closing ---

RegistryKey::~RegistryKey() {
  // CloseAll stops as soon as the stack is empty, which leaves a key first opened with
  // REGKEY_NO_PUSH still current; the extra Close releases it.
  CloseAll();
  Close();
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept { TakeFrom(other); }

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    CloseAll();
    Close();
    TakeFrom(other);
  }
  return *this;
}

// Overwrites the members without closing anything, so the target must hold no open key: the
// constructor starts fresh and the assignment closes first. The source gives up its handles,
// otherwise both destructors would close the same ones.
void RegistryKey::TakeFrom(RegistryKey& other) {
  write_mode_ = other.write_mode_;
  key_ = other.key_;
  name_ = std::move(other.name_);
  previous_keys_ = std::move(other.previous_keys_);
  previous_names_ = std::move(other.previous_names_);
  other.key_ = nullptr;
  other.name_.Clear();
  other.previous_keys_.Clear();
  other.previous_names_.Clear();
}

// Returns 0 on failure, with the current key and the stack unchanged, 1 for an existing key and 2
// for a created one. With REGKEY_OPEN_ONLY the disposition keeps its initial value, so the result
// is never 2.
int RegistryKey::Open(HKEY root, const char* subkey, unsigned options, unsigned access) {
  if (!subkey) subkey = "";
  HKEY opened = nullptr;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  LONG result;
  if (options & REGKEY_OPEN_ONLY) {
    result = RegOpenKeyExA(root, subkey, 0, access, &opened);
  } else {
    SECURITY_ATTRIBUTES* attributes = nullptr;
    // Declared outside the condition because attributes points into it until RegCreateKeyExA has
    // returned.
    OpenDescriptor descriptor;
    if ((options & REGKEY_OPEN_DESCRIPTOR) && !(options & REGKEY_DEFAULT_SECURITY) &&
        descriptor.Build()) {
      attributes = descriptor.attributes();
    }
    result = RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                             attributes, &opened, &disposition);
    // If creation with the descriptor fails, a second attempt uses the default security, and only
    // its result counts.
    if (result != ERROR_SUCCESS && attributes) {
      result = RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                               nullptr, &opened, &disposition);
    }
  }
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    ShowRegistryError(options);
    return 0;
  }

  // Built while name_ is still the parent's name: with "HKEY_CURRENT_USER\Software\" current,
  // opening the child "X" gives "HKEY_CURRENT_USER\Software\X\".
  String new_name = KeyNameAfterOpen(name_, RegistryRootIndex(root), subkey);
  if (options & REGKEY_NO_PUSH) {
    // The old key is closed only after the new one is open, because root may be this very handle,
    // as in a call from OpenChild.
    if (key_) RegCloseKey(key_);
  } else {
    // The first open pushes a null key and an empty name, so each pushed open is matched by one
    // Close, the last of which restores the state without a key.
    previous_keys_.Append(key_);
    previous_names_.Append(name_);
  }
  key_ = opened;
  name_ = std::move(new_name);
  SetLastError(ERROR_SUCCESS);
  return disposition == REG_CREATED_NEW_KEY ? 2 : 1;
}

int RegistryKey::OpenChild(const char* subkey, unsigned options, unsigned access) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return Open(key_, subkey, options, access);
}

int RegistryKey::OpenFullPath(const String& path, unsigned options, unsigned access) {
  RegistryRoot root;
  String rest;
  if (!MatchBracketedRoot(path, &root, &rest)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return 0;
  }
  return Open(RegistryRootHandle(root), rest.Text(), options, access);
}

// Write mode creates missing children, so OpenPath can build a whole path; read mode fails at the
// first missing one.
bool RegistryKey::OpenChildForExchange(const char* name) {
  if (write_mode_) return OpenChild(name, 0, kRegistryReadWrite) != 0;
  return OpenChild(name, REGKEY_OPEN_ONLY, kRegistryRead) != 0;
}

// The registry has no single root above the predefined ones, so OpenPath fails at once for an
// empty path or a leading separator.
bool RegistryKey::GoToRoot() { return false; }

bool RegistryKey::SetAccessList(PSECURITY_DESCRIPTOR descriptor) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Replaces only the access list; owner and group stay. The handle needs WRITE_DAC, which none of
  // the three kRegistry access masks contains, so the key must have been opened with another mask.
  const LONG result = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, descriptor);
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

// Undoes the latest pushed Open, or just closes the current key when the stack is empty. Keys and
// names are pushed in pairs and must be popped in pairs, or a key would get the wrong name.
void RegistryKey::Close() {
  KeepLastError keep;
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
  name_.Clear();
  const int count = previous_keys_.Count();
  if (count > 0) {
    key_ = previous_keys_.At(count - 1);
    previous_keys_.Delete(count - 1);
  }
  const int names = previous_names_.Count();
  if (names > 0) {
    name_ = std::move(previous_names_.At(names - 1));
    previous_names_.Delete(names - 1);
  }
}

void RegistryKey::CloseAll() {
  while (previous_keys_.Count() > 0) Close();
}

// --- reading ---

bool RegistryKey::ReadValue(const char* name, Variant* value, unsigned options) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return QueryValue(name, value, options);
}

// Reads in at most two calls: 10 bytes of text fit the 32-byte buffer at once, while for 100 bytes
// the first call gives ERROR_MORE_DATA with size set to 100 and the second fetches the data.
// *value changes only on success. The caller must have checked key_.
bool RegistryKey::QueryValue(const char* name, Variant* value, unsigned options) {
  const bool wide = (options & REGKEY_WIDE) != 0;
  const String wide_name = wide ? WideName(name) : String();
  auto query = [&](BYTE* buffer, DWORD* size, DWORD* type) -> LONG {
    if (wide) {
      return RegQueryValueExW(key_, reinterpret_cast<const wchar_t*>(wide_name.Text()), nullptr,
                              type, buffer, size);
    }
    return RegQueryValueExA(key_, name, nullptr, type, buffer, size);
  };

  alignas(DWORD) BYTE small[kFirstQuerySize];
  DWORD type = REG_NONE;
  DWORD size = kFirstQuerySize;
  LONG result = query(small, &size, &type);
  if ((result == ERROR_SUCCESS || result == ERROR_MORE_DATA) && size > kMaxValueSize) {
    SetLastError(result == ERROR_SUCCESS ? ERROR_INVALID_DATA : result);
    return false;
  }
  String text;
  if (result == ERROR_SUCCESS) {
    if (type == REG_DWORD) {
      // The registry does not enforce the length of a REG_DWORD, and copying 4 bytes of a shorter
      // one would pick up bytes that were never filled in.
      if (size != 4) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
      }
      int32_t number;
      memcpy(&number, small, 4);
      value->SetInteger(number);
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    if (!IsTextType(type)) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    text.Assign(reinterpret_cast<const char*>(small), static_cast<int>(size));
  } else if (result == ERROR_MORE_DATA) {
    if (size > 0) {
      text.SetLength(static_cast<int>(size));
      // The value may change between the two calls. If it grew, this call fails with
      // ERROR_MORE_DATA and is not repeated; if it shrank, size gives the new length and the text
      // is cut to it.
      result = query(reinterpret_cast<BYTE*>(text.Data()), &size, &type);
      if (result != ERROR_SUCCESS) {
        SetLastError(result);
        return false;
      }
      if (!IsTextType(type) || size > static_cast<DWORD>(text.Length())) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
      }
      text.SetLength(static_cast<int>(size));
    }
  } else {
    SetLastError(result);
    // Only a missing key or value is fatal; other errors, such as denied access, return false even
    // with REGKEY_REQUIRED.
    if ((result == ERROR_FILE_NOT_FOUND || result == ERROR_BADKEY) &&
        (options & REGKEY_REQUIRED)) {
      const String message = RequiredKeyMessage(ApplicationName(), name_, name);
      Fatal("%s", message.Text());
    }
    return false;
  }
  // Binary and multi-string data keep their closing zeros, which belong to the content; in a
  // multi-string they end the items.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && !(options & REGKEY_KEEP_ZERO)) {
    RemoveTerminatingZero(&text, wide);
  }
  value->SetText(std::move(text));
  SetLastError(ERROR_SUCCESS);
  return true;
}

String RegistryKey::ReadString(const char* name, const String& default_text, unsigned options) {
  Variant value;
  if (!ReadValue(name, &value, options)) return default_text;
  return value.ToText();
}

// A REG_DWORD passes through int32_t, so a stored 0xFFFFFFFF comes back as -1. Text without a
// leading number gives 0, not default_value, which serves failed reads only.
int RegistryKey::ReadInt(const char* name, int default_value, unsigned options) {
  Variant value;
  if (!ReadValue(name, &value, options)) return default_value;
  return value.ToInt();
}

bool RegistryKey::ReadBool(const char* name, bool default_value, unsigned options) {
  Variant value;
  if (!ReadValue(name, &value, options)) return default_value;
  // Any nonzero integer is true, while text goes by its wording; an existing but empty text is
  // false and does not give the default.
  if (value.IsInteger()) return value.ToInt() != 0;
  return TextIsTrue(value.Text());
}

double RegistryKey::ReadDouble(const char* name, double default_value, unsigned options) {
  Variant value;
  if (!ReadValue(name, &value, options)) return default_value;
  return value.ToDouble();
}

namespace {

// Adds the pieces of a multi-string to a Vector<String>.
class VectorSink : public StringSink {
 public:
  explicit VectorSink(Vector<String>* items) : items_(items) {}
  void Add(const String& field) override { items_->Append(field); }

 private:
  Vector<String>* items_;
};

}  // namespace

bool RegistryKey::ReadMultiString(const char* name, Vector<String>* items, unsigned options) {
  // Cleared first, so a failed read leaves an empty list instead of the former items.
  items->Clear();
  Variant value;
  if (!ReadValue(name, &value, options)) return false;
  if (!value.IsText()) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  VectorSink sink(items);
  ParseMultiString(value.Text(), (options & REGKEY_UNQUOTE) != 0, sink);
  return true;
}

bool RegistryKey::ValueExists(const char* name) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const LONG result = RegQueryValueExA(key_, name, nullptr, nullptr, nullptr, nullptr);
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

int RegistryKey::SubkeyCount() {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  DWORD subkeys = 0;
  const LONG result = RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  SetLastError(result);
  return result == ERROR_SUCCESS ? static_cast<int>(subkeys) : -1;
}

bool RegistryKey::IsEmpty() {
  if (!key_) return true;
  DWORD subkeys = 0;
  DWORD values = 0;
  const LONG result = RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                       nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  SetLastError(result);
  if (result != ERROR_SUCCESS) return true;
  return subkeys == 0 && values == 0;
}

// Returns the number of direct subkeys found; the last error tells a complete run (ERROR_SUCCESS)
// from one that broke off. Subkeys are found by index, so the callback must not add or delete any.
// key_ is read anew on each pass, so the callback must also close what it opens on this object.
int RegistryKey::EnumerateSubkeys(SubkeyCallback callback, void* context) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  int count = 0;
  for (DWORD index = 0;; ++index) {
    char buffer[kSubkeyNameBuffer];
    // RegEnumKeyExA replaces the buffer size with the length of the name, so it is set again on
    // each pass.
    DWORD length = kSubkeyNameBuffer;
    const LONG result =
        RegEnumKeyExA(key_, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) {
      SetLastError(ERROR_SUCCESS);
      return count;
    }
    if (result != ERROR_SUCCESS) {
      SetLastError(result);
      return count;
    }
    ++count;
    if (callback) callback(String(buffer, static_cast<int>(length)), context);
  }
}

bool RegistryKey::Exchange(const char* name, Variant* value) {
  if (write_mode_) return WriteValue(name, *value, 0);
  return ReadValue(name, value, 0);
}

// --- writing ---

bool RegistryKey::WriteRaw(const char* name, DWORD type, const void* bytes, int size) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (size < 0) size = 0;
  const LONG result = RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(bytes),
                                     static_cast<DWORD>(size));
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

// Does not test key_; the callers do so first.
LONG RegistryKey::RemoveValue(const char* name) {
  const LONG result = RegDeleteValueA(key_, name);
  SetLastError(result);
  return result;
}

bool RegistryKey::WriteString(const char* name, const String& text, unsigned options) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if ((options & REGKEY_DELETE_EMPTY) && text.IsEmpty()) {
    return RemoveValue(name) == ERROR_SUCCESS;
  }
  DWORD type = REG_SZ;
  if (options & REGKEY_BINARY) {
    type = REG_BINARY;
  } else if (options & REGKEY_EXPAND) {
    type = REG_EXPAND_SZ;
  }
  return WriteRaw(name, type, text.Text(), text.Length());
}

bool RegistryKey::WriteDword(const char* name, uint32_t value, unsigned options) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if ((options & REGKEY_DELETE_EMPTY) && value == 0) {
    const LONG result = RemoveValue(name);
    // The aim is that no such value exists, so one that was already missing counts as success.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
  }
  return WriteRaw(name, REG_DWORD, &value, 4);
}

bool RegistryKey::WriteBool(const char* name, bool flag) {
  return WriteDword(name, flag ? 1 : 0, 0);
}

bool RegistryKey::WriteDouble(const char* name, double x) {
  // Stored as text, since the registry has no floating type; ReadDouble parses it again.
  return WriteString(name, String::FromFloat(x, -1), 0);
}

bool RegistryKey::WriteValue(const char* name, const Variant& value, unsigned options) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // An empty Variant deletes the value whatever the options say; integer 0 and empty text do so
  // only with REGKEY_DELETE_EMPTY.
  if (value.IsEmpty() || ((options & REGKEY_DELETE_EMPTY) && value.CountsAsEmpty())) {
    const LONG result = RemoveValue(name);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
  }
  if (value.IsInteger()) {
    return WriteDword(name, static_cast<uint32_t>(value.ToInt()), options);
  }
  if (value.IsText()) return WriteString(name, value.Text(), options);
  return WriteString(name, value.ToText(), options);
}

bool RegistryKey::WriteMultiString(const char* name, const Vector<String>& items,
                                   unsigned options) {
  // The items "a" and "bc" become the 6 bytes a, 0, b, c, 0, 0. An empty list is written as a
  // value of zero bytes, not deleted.
  MultiStringBuilder builder((options & REGKEY_QUOTE) != 0);
  for (int i = 0; i < items.Count(); ++i) builder.Add(items.At(i));
  const String data = builder.Finish();
  return WriteRaw(name, REG_MULTI_SZ, data.Text(), data.Length());
}

// --- deleting ---

int RegistryKey::DeleteValue(const char* name) {
  // Returns 1 for deleted, 2 for nothing to delete, which includes having no open key, and 3 for
  // other failures.
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 2;
  }
  const LONG result = RemoveValue(name);
  if (result == ERROR_SUCCESS) return 1;
  if (result == ERROR_FILE_NOT_FOUND) return 2;
  return 3;
}

int RegistryKey::DeleteValueAt(HKEY root, const char* key_path, const char* value_name) {
  if (!Open(root, key_path, REGKEY_OPEN_ONLY, kRegistryReadWriteDelete)) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 2 : 3;
  }
  const int result = DeleteValue(value_name);
  Close();
  return result;
}

int RegistryKey::DeleteValueByRootPath(const String& path) {
  RegistryRoot root;
  String rest;
  if (!MatchRootName(path, &root, &rest)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return 5;
  }
  String key_path;
  String value_name;
  // For "HKCU\Val" the rest is "Val" without a backslash: key_path stays empty and the value is
  // deleted in the root key itself.
  if (!SplitAtLastBackslash(rest, &key_path, &value_name)) value_name = rest;
  return DeleteValueAt(RegistryRootHandle(root), key_path.Text(), value_name.Text());
}

int RegistryKey::DeleteKey(const char* subkey, unsigned options) {
  // An empty name would name the current key itself.
  if (!key_ || !subkey || !*subkey) {
    SetLastError(key_ ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 2;
  }
  if (options & REGKEY_ONLY_IF_EMPTY) {
    if (Open(key_, subkey, REGKEY_OPEN_ONLY, kRegistryRead)) {
      const bool empty = IsEmpty();
      Close();
      if (!empty) return 4;
    }
  }
  // RegDeleteKeyA refuses a key that still has subkeys, so these go first: Open makes the subkey
  // current, DeleteSubkeys calls DeleteKey for each child, and Close returns to the parent. The
  // handle is closed before the deletion because a key with open handles is only marked for
  // deletion.
  if (Open(key_, subkey, REGKEY_OPEN_ONLY, kRegistryReadWriteDelete)) {
    // The result is not needed, since a leftover subkey makes RegDeleteKeyA fail below. With the
    // show bit removed, failures deeper down open no boxes of their own.
    DeleteSubkeys(options & ~REGKEY_SHOW_ERROR);
    Close();
  }
  const LONG result = RegDeleteKeyA(key_, subkey);
  SetLastError(result);
  if (result == ERROR_SUCCESS) return 1;
  if (result == ERROR_FILE_NOT_FOUND) return 2;
  ShowRegistryError(options);
  return 3;
}

namespace {

void CollectName(const String& name, void* context) {
  static_cast<Vector<String>*>(context)->Append(name);
}

}  // namespace

// Collects the names before deleting, because deletions during the enumeration would shift the
// indexes and skip subkeys. Returns 1 when the subkeys found are gone, 2 when there were none and
// 3 when the enumeration or a deletion failed.
int RegistryKey::DeleteSubkeys(unsigned options) {
  Vector<String> names;
  EnumerateSubkeys(&CollectName, &names);
  // Saved at once, since the deletions overwrite the last error.
  const DWORD enumeration_error = GetLastError();
  if (names.Count() == 0) return enumeration_error == ERROR_SUCCESS ? 2 : 3;
  bool failed = enumeration_error != ERROR_SUCCESS;
  for (int i = 0; i < names.Count(); ++i) {
    const int result = DeleteKey(names.At(i).Text(), options);
    if (result != 1 && result != 2) failed = true;
  }
  return failed ? 3 : 1;
}

int RegistryKey::DeleteKeyAt(HKEY root, const char* parent_path, const char* key_name,
                             unsigned options) {
  if (!Open(root, parent_path, REGKEY_OPEN_ONLY, kRegistryReadWriteDelete)) return 2;
  const int result = DeleteKey(key_name, options);
  Close();
  return result;
}

int RegistryKey::DeleteKeyByPath(HKEY root, const String& path, unsigned options) {
  String parent;
  String key_name;
  // "Software\X\Y" splits into the parent "Software\X" and the key "Y"; a lone "X" has no parent
  // part and gives 2.
  if (!SplitAtLastBackslash(path, &parent, &key_name)) return 2;
  return DeleteKeyAt(root, parent.Text(), key_name.Text(), options);
}

// Deletes a key below Software, then climbs through its parents. For "Vendor\App" step 0 deletes
// Software\Vendor\App with its content and step 1 tries Software\Vendor under
// REGKEY_ONLY_IF_EMPTY; then no component remains, so Software itself is never a target. The
// result is that of step 0 alone, or 2 for an empty path.
int RegistryKey::DeleteSoftwareKeyTree(bool per_user, const String& path) {
  HKEY root = per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  String rest = path;
  while (rest.StartsWith('\\')) rest.DeleteFirst(1);
  while (rest.EndsWith('\\')) rest.DeleteLast(1);
  int first = 2;
  for (int step = 0; step < 20 && !rest.IsEmpty(); ++step) {
    // The key itself goes with everything in it; a parent only when nothing else is left in it.
    const unsigned options = step == 0 ? 0u : unsigned{REGKEY_ONLY_IF_EMPTY};
    const int result = DeleteKeyByPath(root, String("Software\\") + rest, options);
    if (step == 0) first = result;
    // A parent that stays keeps those above it non-empty, so the climb ends here. It also ends
    // when the first key was missing.
    if (result != 1) break;
    if (!CutLastComponent(&rest)) break;
  }
  return first;
}

// --- path operations ---

bool RegistryKey::KeyExists(HKEY root, const char* path, unsigned options) {
  if (!path || !*path) return false;
  // The default test demands full access, so an existing key that may only be read counts as
  // missing unless REGKEY_EXISTS_READ is given.
  const unsigned access = (options & REGKEY_EXISTS_READ) ? KEY_READ : KEY_ALL_ACCESS;
  if (!Open(root, path, REGKEY_OPEN_ONLY | (options & REGKEY_SHOW_ERROR), access)) return false;
  Close();
  return true;
}

bool RegistryKey::ReadStringAt(HKEY root, const char* key_path, const char* value_name,
                               String* text, unsigned options) {
  // Only the REGKEY_OPEN_ONLY bit reaches Open; without it a missing key is created. A true result
  // means that the key was opened, and a missing value then gives the empty text.
  if (!Open(root, key_path, options & REGKEY_OPEN_ONLY, kRegistryRead)) return false;
  *text = ReadString(value_name, String(), options);
  Close();
  return true;
}

String RegistryKey::ReadStringByPath(HKEY root, const String& path, const String& default_text,
                                     unsigned options) {
  String key_path;
  String value_name;
  if (!SplitValuePath(path, &key_path, &value_name)) return default_text;
  String text;
  if (!ReadStringAt(root, key_path.Text(), value_name.Text(), &text, options)) {
    return default_text;
  }
  return text;
}

String RegistryKey::ReadByFullPath(const String& path) {
  String key_path;
  String value_name;
  // "\HKLM\Software\X\Val" is cut into the key "\HKLM\Software\X", which OpenFullPath resolves,
  // and the value "Val". Failures give the empty text, so the result alone does not tell a missing
  // value from an empty one.
  if (!SplitAtLastBackslash(path, &key_path, &value_name)) return String();
  if (!OpenFullPath(key_path, REGKEY_OPEN_ONLY, kRegistryRead)) return String();
  String text = ReadString(value_name.Text(), String(), 0);
  Close();
  return text;
}

bool RegistryKey::WriteByFullPath(const String& path, const String& text) {
  String key_path;
  String value_name;
  if (!SplitAtLastBackslash(path, &key_path, &value_name)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  // Option 0 lets Open create the keys of the path that do not exist yet.
  if (!OpenFullPath(key_path, 0, kRegistryReadWrite)) return false;
  const bool written = WriteString(value_name.Text(), text, 0);
  Close();
  return written;
}

// Returns true only when the box was shown. The text describes the last error, so callers must set
// it first.
bool RegistryKey::ShowRegistryError(unsigned options) {
  if (!(options & REGKEY_SHOW_ERROR)) return false;
  KeepLastError keep;
  const DWORD error = GetLastError();
  LocalMemory text;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
  // through the buffer argument, hence the cast. Inserts are ignored because no arguments are
  // supplied for them.
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, error, 0, reinterpret_cast<char*>(text.Receive()), 0, nullptr);
  MessageBoxA(nullptr, text.IsValid() ? static_cast<const char*>(text.Get()) : "",
              "Registry Error", MB_OK | MB_ICONERROR);
  return true;
}

}  // namespace core
