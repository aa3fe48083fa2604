// The run-time binding of the advapi32 security functions and their two wrapper conventions.
#include "core/security_holders_win32.h"

#include "core/fault_guard.h"
#include "core/system_library.h"

namespace core {
namespace advapi {
namespace {

// The library's own codes of the error-code convention.
constexpr uint32_t kInvalidParameter = ERROR_INVALID_PARAMETER;  // 87
constexpr uint32_t kUnavailable = ERROR_DLL_NOT_FOUND;           // 1157
constexpr uint32_t kExceptionInCall = 1124;

// A slot stays null when its function was not found, so a wrapper tests its slot before calling.
// The signatures must match the system's exactly, WINAPI included: in 32-bit code the called
// function removes its arguments from the stack, and a wrong parameter list would unbalance it.
struct Functions {
  HMODULE library = nullptr;
  BOOL(WINAPI* open_process_token)(HANDLE, DWORD, PHANDLE) = nullptr;
  BOOL(WINAPI* open_thread_token)(HANDLE, DWORD, BOOL, PHANDLE) = nullptr;
  BOOL(WINAPI* duplicate_token)(HANDLE, SECURITY_IMPERSONATION_LEVEL, PHANDLE) = nullptr;
  BOOL(WINAPI* get_token_information)
  (HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD) = nullptr;
  BOOL(WINAPI* lookup_privilege_value)(LPCSTR, LPCSTR, PLUID) = nullptr;
  BOOL(WINAPI* adjust_token_privileges)
  (HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD) = nullptr;
  BOOL(WINAPI* allocate_and_initialize_sid)
  (PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
   PSID*) = nullptr;
  BOOL(WINAPI* create_well_known_sid)(WELL_KNOWN_SID_TYPE, PSID, PSID, DWORD*) = nullptr;
  BOOL(WINAPI* copy_sid)(DWORD, PSID, PSID) = nullptr;
  DWORD(WINAPI* get_length_sid)(PSID) = nullptr;
  PVOID(WINAPI* free_sid)(PSID) = nullptr;
  BOOL(WINAPI* initialize_acl)(PACL, DWORD, DWORD) = nullptr;
  BOOL(WINAPI* add_access_allowed_ace)(PACL, DWORD, DWORD, PSID) = nullptr;
  DWORD(WINAPI* set_entries_in_acl)(ULONG, PEXPLICIT_ACCESS_A, PACL, PACL*) = nullptr;
  BOOL(WINAPI* get_acl_information)(PACL, LPVOID, DWORD, ACL_INFORMATION_CLASS) = nullptr;
  BOOL(WINAPI* get_ace)(PACL, DWORD, LPVOID*) = nullptr;
  BOOL(WINAPI* delete_ace)(PACL, DWORD) = nullptr;
  BOOL(WINAPI* initialize_security_descriptor)(PSECURITY_DESCRIPTOR, DWORD) = nullptr;
  BOOL(WINAPI* set_security_descriptor_owner)(PSECURITY_DESCRIPTOR, PSID, BOOL) = nullptr;
  BOOL(WINAPI* set_security_descriptor_group)(PSECURITY_DESCRIPTOR, PSID, BOOL) = nullptr;
  BOOL(WINAPI* set_security_descriptor_dacl)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL) = nullptr;
  BOOL(WINAPI* is_valid_security_descriptor)(PSECURITY_DESCRIPTOR) = nullptr;
  BOOL(WINAPI* access_check)
  (PSECURITY_DESCRIPTOR, HANDLE, DWORD, PGENERIC_MAPPING, PPRIVILEGE_SET, LPDWORD, LPDWORD,
   LPBOOL) = nullptr;
  DWORD(WINAPI* get_named_security_info)
  (LPCSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
   PSECURITY_DESCRIPTOR*) = nullptr;
  DWORD(WINAPI* set_named_security_info)
  (LPSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) = nullptr;
};

// Fn is deduced from the slot, so the address found gets the type of the field it is stored in.
// The compiler cannot check that name and slot belong together; a wrong pair would call one
// function with another's signature.
template <typename Fn>
void Bind(HMODULE library, const char* name, Fn* slot) {
  *slot = FindProc<Fn>(library, name);
}

// advapi32 is one of the system's known libraries: the plain load cannot pick up a copy from the
// installer's folder. Each function is looked up on its own, so a missing one leaves the others.
const Functions& Bound() {
  static Functions f;
  // The library handle doubles as the mark that binding is done. It stays null after a failed
  // load, so the next call gets past this test and tries again.
  if (f.library != nullptr) return f;
  f.library = LoadLibraryA("advapi32.dll");
  if (f.library == nullptr) return f;
  HMODULE m = f.library;
  Bind(m, "OpenProcessToken", &f.open_process_token);
  Bind(m, "OpenThreadToken", &f.open_thread_token);
  Bind(m, "DuplicateToken", &f.duplicate_token);
  Bind(m, "GetTokenInformation", &f.get_token_information);
  Bind(m, "LookupPrivilegeValueA", &f.lookup_privilege_value);
  Bind(m, "AdjustTokenPrivileges", &f.adjust_token_privileges);
  Bind(m, "AllocateAndInitializeSid", &f.allocate_and_initialize_sid);
  Bind(m, "CreateWellKnownSid", &f.create_well_known_sid);
  Bind(m, "CopySid", &f.copy_sid);
  Bind(m, "GetLengthSid", &f.get_length_sid);
  Bind(m, "FreeSid", &f.free_sid);
  Bind(m, "InitializeAcl", &f.initialize_acl);
  Bind(m, "AddAccessAllowedAce", &f.add_access_allowed_ace);
  Bind(m, "SetEntriesInAclA", &f.set_entries_in_acl);
  Bind(m, "GetAclInformation", &f.get_acl_information);
  Bind(m, "GetAce", &f.get_ace);
  Bind(m, "DeleteAce", &f.delete_ace);
  Bind(m, "InitializeSecurityDescriptor", &f.initialize_security_descriptor);
  Bind(m, "SetSecurityDescriptorOwner", &f.set_security_descriptor_owner);
  Bind(m, "SetSecurityDescriptorGroup", &f.set_security_descriptor_group);
  Bind(m, "SetSecurityDescriptorDacl", &f.set_security_descriptor_dacl);
  Bind(m, "IsValidSecurityDescriptor", &f.is_valid_security_descriptor);
  Bind(m, "AccessCheck", &f.access_check);
  Bind(m, "GetNamedSecurityInfoA", &f.get_named_security_info);
  Bind(m, "SetNamedSecurityInfoA", &f.set_named_security_info);
  return f;
}

// The truth-value convention's failures.
bool Missing(DWORD code) {
  SetLastError(code);
  return false;
}
bool Unavailable() { return Missing(ERROR_CALL_NOT_IMPLEMENTED); }

// The error-code convention for a function that reports success as a truth value.
uint32_t CodeOf(BOOL ok) { return ok ? 0 : GetLastError(); }

// Turns a lambda into a plain function and an untyped argument for the guard. Body must be the
// type whose address was taken; Guarded ensures that by using the same Body for both.
template <typename Body>
void RunBody(void* body) {
  (*static_cast<Body*>(body))();
}

// Runs the call; false (last error 1124) when a fault ended it.
template <typename Body>
bool Guarded(Body body) {
  // body is a local copy that outlives the call. The wrappers' lambdas capture by reference, so
  // what they write, such as ok, lands in the wrapper's own variable. True means that the call
  // came back, not that it succeeded; the wrapper still has to look at the result.
  if (CallWithFaultGuard(&RunBody<Body>, &body)) return true;
  SetLastError(kExceptionInCall);
  return false;
}

}  // namespace

// The wrappers share this order: refuse null arguments before the library is loaded, test the
// slot, call under the guard, then translate the result. On success the caller owns the handle in
// token and must close it.
bool OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (process == nullptr || token == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.open_process_token == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.open_process_token(process, access, token); })) return false;
  return ok != 0;
}

// With open_as_self Windows checks the access against the process's identity, not against the one
// the thread is impersonating, which may lack the right to open the token.
bool OpenThreadToken(HANDLE thread, DWORD access, bool open_as_self, HANDLE* token) {
  if (thread == nullptr || token == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.open_thread_token == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded(
          [&] { ok = f.open_thread_token(thread, access, open_as_self ? TRUE : FALSE, token); }))
    return false;
  return ok != 0;
}

bool DuplicateToken(HANDLE token, SECURITY_IMPERSONATION_LEVEL level, HANDLE* duplicate) {
  if (token == nullptr) return Missing(ERROR_NO_TOKEN);
  if (duplicate == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.duplicate_token == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.duplicate_token(token, level, duplicate); })) return false;
  return ok != 0;
}

// info is passed on even when null, because a call with a null info and length 0 asks for the
// size: Windows then returns FALSE with last error 122 but stores the bytes needed in returned.
// False is thus the expected answer to a measuring call, as in Sid::MakeTokenUser.
bool GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, void* info, DWORD length,
                         DWORD* returned) {
  if (token == nullptr) return Missing(ERROR_NO_TOKEN);
  const Functions& f = Bound();
  if (f.get_token_information == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.get_token_information(token, info_class, info, length, returned); }))
    return false;
  return ok != 0;
}

// A null system means the local computer. The LUID is looked up by name at run time because its
// value is local to a system and not a constant to store.
bool LookupPrivilegeValueA(const char* system, const char* name, LUID* luid) {
  if (name == nullptr || luid == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.lookup_privilege_value == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.lookup_privilege_value(system, name, luid); })) return false;
  return ok != 0;
}

// True does not prove that the privileges changed: Windows also returns TRUE when the token lacks
// some of them and then sets last error 1300. A caller that depends on a privilege has to read the
// last error after success too.
bool AdjustTokenPrivileges(HANDLE token, bool disable_all, TOKEN_PRIVILEGES* state, DWORD length,
                           TOKEN_PRIVILEGES* previous, DWORD* returned) {
  if (token == nullptr) return Missing(ERROR_NO_TOKEN);
  const Functions& f = Bound();
  if (f.adjust_token_privileges == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] {
        ok = f.adjust_token_privileges(token, disable_all ? TRUE : FALSE, state, length, previous,
                                       returned);
      }))
    return false;
  return ok != 0;
}

// count says how many of a0 to a7 enter the SID, starting with a0. Sid::MakeAdministrators passes
// 2, so its first two values are used and the six zeros are ignored. The SID must be given back
// with FreeSid, not LocalFree.
bool AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD a0, DWORD a1,
                              DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7,
                              PSID* sid) {
  if (authority == nullptr || sid == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.allocate_and_initialize_sid == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] {
        ok = f.allocate_and_initialize_sid(authority, count, a0, a1, a2, a3, a4, a5, a6, a7, sid);
      }))
    return false;
  return ok != 0;
}

// size works both ways: it brings in the capacity of the buffer at sid and comes back with the
// SID's length, or the length needed if the buffer is too small. domain may be null for SIDs that
// do not depend on a domain.
bool CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domain, PSID sid, DWORD* size) {
  if (size == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.create_well_known_sid == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.create_well_known_sid(type, domain, sid, size); })) return false;
  return ok != 0;
}

bool CopySid(DWORD length, PSID destination, PSID source) {
  if (destination == nullptr || source == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.copy_sid == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.copy_sid(length, destination, source); })) return false;
  return ok != 0;
}

// The failures of Missing and Unavailable arrive here as false converted to 0. That cannot be
// mistaken for a length, as a SID with a single sub-authority already takes 8 + 4 = 12 bytes.
DWORD GetLengthSid(PSID sid) {
  if (sid == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.get_length_sid == nullptr) return Unavailable();
  DWORD length = 0;
  if (!Guarded([&] { length = f.get_length_sid(sid); })) return 0;
  return length;
}

bool FreeSid(PSID sid) {
  if (sid == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.free_sid == nullptr) return Unavailable();
  // FreeSid returns null for success and the SID itself for failure, so left starts with the
  // failing value and the result is a test for null.
  PVOID left = sid;
  if (!Guarded([&] { left = f.free_sid(sid); })) return false;
  return left == nullptr;
}

// length is the size of the whole buffer, including the 8-byte list header; entries added later
// must fit in what remains.
bool InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (acl == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.initialize_acl == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.initialize_acl(acl, length, revision); })) return false;
  return ok != 0;
}

bool InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (descriptor == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.initialize_security_descriptor == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.initialize_security_descriptor(descriptor, revision); })) return false;
  return ok != 0;
}

// The descriptor keeps the pointer, not a copy, so the SID must stay allocated while the
// descriptor is in use. A null owner is passed on and leaves the descriptor without one.
bool SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, bool defaulted) {
  if (descriptor == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.set_security_descriptor_owner == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] {
        ok = f.set_security_descriptor_owner(descriptor, owner, defaulted ? TRUE : FALSE);
      }))
    return false;
  return ok != 0;
}

// AccessCheck needs a descriptor with both an owner and a group and fails with 1338 otherwise, so
// both setters have to run before it.
bool SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, bool defaulted) {
  if (descriptor == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.set_security_descriptor_group == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] {
        ok = f.set_security_descriptor_group(descriptor, group, defaulted ? TRUE : FALSE);
      }))
    return false;
  return ok != 0;
}

// A null acl is passed on, not refused: with present set it gives the descriptor a null list,
// which allows everyone full access. An initialised list without entries is the opposite and
// grants nothing.
bool SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, bool present, PACL acl,
                               bool defaulted) {
  if (descriptor == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.set_security_descriptor_dacl == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] {
        ok = f.set_security_descriptor_dacl(descriptor, present ? TRUE : FALSE, acl,
                                            defaulted ? TRUE : FALSE);
      }))
    return false;
  return ok != 0;
}

// Windows sets no last error when it finds the descriptor invalid, so after false the last error
// tells something only if the call was not made or ended in a fault.
bool IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  if (descriptor == nullptr) return Missing(ERROR_INVALID_PARAMETER);
  const Functions& f = Bound();
  if (f.is_valid_security_descriptor == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.is_valid_security_descriptor(descriptor); })) return false;
  return ok != 0;
}

// True says that the check was carried out; whether access is allowed stands in status, and the
// rights in granted. token must be an impersonation token, such as AccessToken::Duplicate makes;
// Windows answers a primary token with error 1309.
bool AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD desired,
                 GENERIC_MAPPING* mapping, PRIVILEGE_SET* privileges, DWORD* privileges_length,
                 DWORD* granted, BOOL* status) {
  if (token == nullptr) return Missing(ERROR_NO_TOKEN);
  if (descriptor == nullptr || mapping == nullptr || privileges == nullptr ||
      privileges_length == nullptr || granted == nullptr || status == nullptr) {
    return Missing(ERROR_INVALID_PARAMETER);
  }
  const Functions& f = Bound();
  if (f.access_check == nullptr) return Unavailable();
  BOOL ok = FALSE;
  if (!Guarded([&] {
        ok = f.access_check(descriptor, token, desired, mapping, privileges, privileges_length,
                            granted, status);
      }))
    return false;
  return ok != 0;
}

// The entry is appended at the end of the list and carries no inheritance flags. It has to fit in
// the length given to InitializeAcl, otherwise the code is 1344.
uint32_t AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid) {
  if (acl == nullptr || sid == nullptr) return kInvalidParameter;
  const Functions& f = Bound();
  if (f.add_access_allowed_ace == nullptr) return kUnavailable;
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.add_access_allowed_ace(acl, revision, mask, sid); })) {
    return kExceptionInCall;
  }
  return CodeOf(ok);
}

// The entries behind index move down by one, so a loop that deletes should run from the last index
// to the first.
uint32_t DeleteAce(PACL acl, DWORD index) {
  if (acl == nullptr) return kInvalidParameter;
  const Functions& f = Bound();
  if (f.delete_ace == nullptr) return kUnavailable;
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.delete_ace(acl, index); })) return kExceptionInCall;
  return CodeOf(ok);
}

// ace receives a pointer into the list, not a copy. It must not be freed and goes stale once
// DeleteAce moves the entries or the list is released.
uint32_t GetAce(PACL acl, DWORD index, void** ace) {
  if (acl == nullptr || ace == nullptr) return kInvalidParameter;
  const Functions& f = Bound();
  if (f.get_ace == nullptr) return kUnavailable;
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.get_ace(acl, index, ace); })) return kExceptionInCall;
  return CodeOf(ok);
}

uint32_t GetAclInformation(PACL acl, void* info, DWORD length, ACL_INFORMATION_CLASS info_class) {
  if (acl == nullptr || info == nullptr) return kInvalidParameter;
  const Functions& f = Bound();
  if (f.get_acl_information == nullptr) return kUnavailable;
  BOOL ok = FALSE;
  if (!Guarded([&] { ok = f.get_acl_information(acl, info, length, info_class); })) {
    return kExceptionInCall;
  }
  return CodeOf(ok);
}

uint32_t SetEntriesInAclA(ULONG count, EXPLICIT_ACCESS_A* entries, PACL base, PACL* result) {
  // A null base is allowed and gives a list built from the entries alone; otherwise base is merged
  // into the new list and stays unchanged itself. The caller owns the new list and frees it with
  // LocalFree.
  if (entries == nullptr || result == nullptr || count < 1 || count > 1000) {
    return kInvalidParameter;
  }
  const Functions& f = Bound();
  if (f.set_entries_in_acl == nullptr) return kUnavailable;
  DWORD code = kExceptionInCall;
  if (!Guarded([&] { code = f.set_entries_in_acl(count, entries, base, result); })) {
    return kExceptionInCall;
  }
  return code;
}

// The parts the caller does not want may be null. Those returned point into descriptor, which is
// why descriptor is required: the caller frees it with LocalFree and must not free the parts.
uint32_t GetNamedSecurityInfoA(const char* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                               PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                               PSECURITY_DESCRIPTOR* descriptor) {
  if (name == nullptr || descriptor == nullptr) return kInvalidParameter;
  const Functions& f = Bound();
  if (f.get_named_security_info == nullptr) return kUnavailable;
  DWORD code = kExceptionInCall;
  if (!Guarded([&] {
        code = f.get_named_security_info(name, type, info, owner, group, dacl, sacl, descriptor);
      })) {
    return kExceptionInCall;
  }
  return code;
}

// info selects which of the four pointers Windows applies; the rest are ignored and may be null. A
// null dacl that is selected sets a null list, open to everyone.
uint32_t SetNamedSecurityInfoA(const char* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                               PSID owner, PSID group, PACL dacl, PACL sacl) {
  if (name == nullptr) return kInvalidParameter;
  const Functions& f = Bound();
  if (f.set_named_security_info == nullptr) return kUnavailable;
  // The system's declaration takes a writable name; it does not write to it.
  DWORD code = kExceptionInCall;
  if (!Guarded([&] {
        code = f.set_named_security_info(const_cast<LPSTR>(name), type, info, owner, group, dacl,
                                         sacl);
      })) {
    return kExceptionInCall;
  }
  return code;
}

}  // namespace advapi
}  // namespace core
