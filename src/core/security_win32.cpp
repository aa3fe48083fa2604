// Access rights and power: the administrator test, ownership and full access for Everyone, and
// the shutdown of the computer.
#include "core/security.h"

#include "core/file.h"
#include "core/privileges.h"
#include "core/security_holders_win32.h"
#include "core/system_library.h"
#include "core/win32.h"
#include "core/windows_version.h"

namespace core {
namespace {

constexpr char kTakeOwnershipPrivilege[] = "SeTakeOwnershipPrivilege";
constexpr char kRestorePrivilege[] = "SeRestorePrivilege";
constexpr char kShutdownPrivilege[] = "SeShutdownPrivilege";

constexpr SE_OBJECT_TYPE kFileObject = SE_FILE_OBJECT;  // 1

static_assert(TOKEN_ALL_ACCESS == 0xF01FF, "ownership is taken with the whole token access");

// The answer of a failed Everyone SID.
constexpr uint32_t kNoEveryoneSid = ERROR_NO_SUCH_DOMAIN;  // 1319

using SetSuspendStateFn = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);

// A null library means powrprof is not loaded. A library with a null function means it was loaded
// but lacks the entry point, and Suspend reports the two cases differently.
struct PowerFunctions {
  HMODULE library = nullptr;
  SetSuspendStateFn set_suspend_state = nullptr;
};

// powrprof comes from the system folder only, never from the installer's own folder. Once loaded
// it stays loaded for the life of the process: its entry point stays in use.
const PowerFunctions& Power() {
  // A failed load leaves library null, so the next call tries again. Once the library is there,
  // the lookup is not repeated, even when the entry point was missing.
  static PowerFunctions p;
  if (p.library != nullptr) return p;
  p.library = LoadSystemLibrary("powrprof.dll");
  if (p.library != nullptr) {
    p.set_suspend_state = FindProc<SetSuspendStateFn>(p.library, "SetSuspendState");
  }
  return p;
}

bool Suspend(bool hibernate, unsigned options) {
  const PowerFunctions& p = Power();
  if (p.library == nullptr) return false;
  if (p.set_suspend_state == nullptr) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  // Bit 0 of options forces the suspend and bit 1 disables wake events, so options 3 asks for
  // both.
  return p.set_suspend_state(hibernate, (options & 0x1) != 0, (options & 0x2) != 0) != 0;
}

}  // namespace

bool IsAdministrator(bool default_answer) {
  AccessToken token;
  // The thread token comes first, so an impersonating thread is judged by the identity it has
  // taken on. ERROR_NO_TOKEN only says that the thread does not impersonate, and the process token
  // then serves.
  if (!token.OpenThread(TOKEN_QUERY | TOKEN_DUPLICATE)) {
    if (GetLastError() != ERROR_NO_TOKEN) return default_answer;
    if (!token.OpenProcess(TOKEN_QUERY | TOKEN_DUPLICATE)) return default_answer;
  }
  // AccessCheck accepts only an impersonation token, while a process token is a primary one. This
  // is why TOKEN_DUPLICATE was requested above.
  if (!token.Duplicate()) return default_answer;

  Sid administrators;
  if (!administrators.MakeAdministrators()) return default_answer;
  const DWORD sid_length = administrators.Length();
  if (sid_length == 0) return default_answer;
  SecurityDescriptor descriptor;
  Acl acl;
  // The list needs 8 bytes for its header and 8 for the entry's header and mask, plus the SID: 16
  // + 16 = 32 for the 16-byte Administrators SID. AddAllowed returns 0 on success, unlike its
  // neighbours. Owner and group are set because AccessCheck rejects a descriptor without them.
  if (!descriptor.Initialize() || !acl.Allocate(sid_length + 16) ||
      acl.AddAllowed(0x3, administrators.get()) != 0 ||
      !descriptor.SetDiscretionaryList(acl.get()) || !descriptor.SetGroup(administrators.get()) ||
      !descriptor.SetOwner(administrators.get()) || !descriptor.IsValid()) {
    return default_answer;
  }

  // These rights are private to this test. The check asks for bit 0x1, which the entry's mask 0x3
  // contains, and no generic right has to be mapped.
  GENERIC_MAPPING mapping = {0x1, 0x2, 0x8, 0xB};
  alignas(PRIVILEGE_SET) BYTE privileges[20] = {};
  DWORD privileges_length = sizeof(privileges);
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!advapi::AccessCheck(descriptor.get(), token.get(), 0x1, &mapping,
                           reinterpret_cast<PRIVILEGE_SET*>(privileges), &privileges_length,
                           &granted, &status)) {
    return default_answer;
  }
  // The return value of AccessCheck says only that the check ran; status holds the verdict. A
  // token whose Administrators group is deny-only therefore gives false, whatever default_answer
  // is.
  return status != FALSE;
}

uint32_t TakeOwnership(const String& path, int object_type) {
  AccessToken token;
  Sid user;
  if (!token.OpenProcess(TOKEN_ALL_ACCESS) || !user.MakeTokenUser(token)) return ERROR_NO_TOKEN;
  // The first privilege permits changing the owner without WRITE_OWNER on the object, the second
  // permits setting an owner the token could not otherwise assign. Their results are ignored,
  // since the call may succeed without them.
  EnablePrivilege(kTakeOwnershipPrivilege, true);
  EnablePrivilege(kRestorePrivilege, true);
  const uint32_t code = advapi::SetNamedSecurityInfoA(
      path.Text(), static_cast<SE_OBJECT_TYPE>(object_type), OWNER_SECURITY_INFORMATION, user.get(),
      nullptr, nullptr, nullptr);
  EnablePrivilege(kRestorePrivilege, false);
  EnablePrivilege(kTakeOwnershipPrivilege, false);
  return code;
}

uint32_t GrantFullAccess(const String& path, int object_type) {
  if (path.IsEmpty()) return ERROR_INVALID_PARAMETER;
  const SE_OBJECT_TYPE type = static_cast<SE_OBJECT_TYPE>(object_type);
  // Ownership comes first because an owner may read and change the access list even when that list
  // grants nothing.
  TakeOwnership(path, object_type);  // a failure does not keep the list from being tried

  Acl list;
  const uint32_t read = list.ReadNamed(path, type);
  if (read != 0) return read;
  // Deny entries normally stand before allow entries and would still win over the new grant for
  // Everyone.
  const int removed = list.RemoveEntriesOfType(ACCESS_DENIED_ACE_TYPE);

  Sid everyone;
  if (!everyone.MakeWellKnown(WinWorldSid)) {
    // The removal of the deny entries is kept even when the grant cannot be built. The caller
    // still gets the error of the failed step, not the result of this write.
    if (removed > 0) list.WriteNamed(path, type);
    return kNoEveryoneSid;
  }
  EXPLICIT_ACCESS_A entry = {};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.pMultipleTrustee = nullptr;
  entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  // With TRUSTEE_IS_SID this field is read as a SID pointer, so everyone must outlive the
  // BuildFrom call.
  entry.Trustee.ptstrName = static_cast<LPSTR>(everyone.get());

  Acl granted;
  const uint32_t built = granted.BuildFrom(&entry, 1, list.get());
  if (built != 0) {
    if (removed > 0) list.WriteNamed(path, type);
    return built;
  }
  return granted.WriteNamed(path, type);
}

uint32_t GrantFolderFullAccess(const String& folder) {
  if (!DirectoryExists(folder)) return ERROR_PATH_NOT_FOUND;
  return GrantFullAccess(folder, kFileObject);
}

uint32_t GrantFileFullAccess(const String& file) {
  if (!FileExists(file)) return ERROR_FILE_NOT_FOUND;
  return GrantFullAccess(file, kFileObject);
}

uint32_t ExitWindowsFlags(int kind, unsigned options, bool vista_or_later) {
  // One of the two force flags is always set, so a known kind never yields 0, and 0 can stand for
  // an unknown kind. Log-off with options 0 gives 0x10; a restart with options 1 gives 0x4 | 0x2 =
  // 0x6.
  const uint32_t base = (options & 0x1) != 0 ? EWX_FORCE : EWX_FORCEIFHUNG;
  switch (kind) {
    case 0:
      return base | EWX_SHUTDOWN;
    case 1:
      return base | EWX_POWEROFF;
    case 2:
      return base | EWX_REBOOT;
    case 3:
      return base;  // EWX_LOGOFF is 0
    case 6:
      // EWX_RESTARTAPPS is a restart of its own, the registered applications started again.
      return base | (vista_or_later ? EWX_RESTARTAPPS : EWX_REBOOT);
    default:
      return 0;
  }
}

bool ShutdownSystem(int kind, unsigned options, uint32_t reason) {
  SetLastError(0);
  if (kind == 4 || kind == 5) return Suspend(kind == 5, options);
  const UINT flags = ExitWindowsFlags(kind, options, kind == 6 && IsVistaOrLater());
  if (flags == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  EnablePrivilege(kShutdownPrivilege, true);
  const bool ok = ExitWindowsEx(flags, reason) != 0;
  // The error is saved before the privilege is switched off, as that call may overwrite it. A true
  // result means the shutdown has started, not that it is complete.
  const DWORD error = GetLastError();
  EnablePrivilege(kShutdownPrivilege, false);
  SetLastError(error);
  return ok;
}

}  // namespace core
