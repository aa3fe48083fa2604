// The restore point: COM security, the binding of SRSetRestorePointW, begin and commit, and the
// installation's two steps with their step-log texts.
#include "engine/restore_point.h"

#include <objbase.h>

#include "core/fault_guard.h"
#include "core/security_holders_win32.h"
#include "core/system_library.h"
#include "core/system_message.h"
#include "engine/install_log.h"
#include "engine/progress.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace engine {
namespace {

// Begins and ends a system restore point around an installation and reports the outcome in the
// step log. Begin runs its work under a fault guard, with arguments and result in a context
// struct, and on success leaves a sequence number in the object; Commit or Cancel then uses that
// number up. The COM security outcome and the library handle are held for the whole process, so
// later attempts reuse them. A settings bit links the two installation steps: a failed begin
// clears it, and the commit step then does nothing.
constexpr DWORD kComRightsExecute = 0x1;        // COM_RIGHTS_EXECUTE
constexpr DWORD kComRightsExecuteLocal = 0x2;   // COM_RIGHTS_EXECUTE_LOCAL
constexpr DWORD kDisableActivateAsActivator = 0x1000;  // EOAC_DISABLE_AAA
constexpr DWORD kNoCustomMarshal = 0x2000;             // EOAC_NO_CUSTOM_MARSHAL
constexpr DWORD kStatusServiceDisabled = 1058;  // ERROR_SERVICE_DISABLED: System Restore is off

// What the process's one CoInitializeSecurity gave: not tried yet, set, or failed with a text.
struct ComSecurityState {
  bool tried = false;
  bool set = false;
  core::String error;
};
ComSecurityState& ComSecurity() {
  static ComSecurityState state;
  return state;
}

// srclient.dll stays loaded once found.
HMODULE system_restore_library = nullptr;

// Carries Begin's arguments and result through the one void pointer that the guarded function
// takes. The pointers refer to objects of Begin and its caller, so they are valid only during that
// call.
struct BeginCall {
  RestorePoint* point;
  const core::String* description;
  core::String* error;
  bool result;
};

}  // namespace

bool InitializeComSecurity(core::String* error) {
  struct Entry {
    WELL_KNOWN_SID_TYPE type;
    const char* failure;
  };
  // The administrators' entry must stay first: sids[0] becomes the owner and group of the
  // descriptor below.
  static const Entry kEntries[] = {
      {WinBuiltinAdministratorsSid, "Unable to create admin SID."},
      {WinLocalServiceSid, "Unable to create local service SID."},
      {WinNetworkServiceSid, "Unable to create network service SID."},
      {WinSelfSid, "Unable to create self SID."},
      {WinLocalSystemSid, "Unable to create local system SID."},
  };
  constexpr int kCount = sizeof(kEntries) / sizeof(kEntries[0]);
  core::Sid sids[kCount];
  EXPLICIT_ACCESS_A access[kCount] = {};
  for (int i = 0; i < kCount; ++i) {
    if (!sids[i].MakeWellKnown(kEntries[i].type)) {
      *error = kEntries[i].failure;
      return false;
    }
    access[i].grfAccessPermissions = kComRightsExecute | kComRightsExecuteLocal;
    access[i].grfAccessMode = SET_ACCESS;
    access[i].grfInheritance = NO_INHERITANCE;
    access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access[i].Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    // With TRUSTEE_IS_SID this field carries a SID pointer, not a string, so the sids array has to
    // stay alive while the list is built.
    access[i].Trustee.ptstrName = static_cast<LPSTR>(sids[i].get());
  }
  core::Acl acl;
  // Zero means success here, unlike the calls around it that return true.
  if (acl.BuildFrom(access, kCount, nullptr) != 0) {
    *error = "Unable to create ACL.";
    return false;
  }
  core::SecurityDescriptor descriptor;
  if (!descriptor.Initialize()) {
    *error = "Unable to create security descriptor.";
    return false;
  }
  if (!descriptor.SetOwner(sids[0].get())) {
    *error = "Unable to set owner.";
    return false;
  }
  if (!descriptor.SetGroup(sids[0].get())) {
    *error = "Unable to set group.";
    return false;
  }
  if (!descriptor.SetDiscretionaryList(acl.get())) {
    *error = "Unable to set ACL.";
    return false;
  }
  // COM accepts this once per process and answers RPC_E_TOO_LATE when security is already set,
  // which is why BeginGuarded stores the outcome instead of calling again.
  const HRESULT result = CoInitializeSecurity(
      descriptor.get(), -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
      RPC_C_IMP_LEVEL_IDENTIFY, nullptr, kDisableActivateAsActivator | kNoCustomMarshal, nullptr);
  if (FAILED(result)) {
    error->Format("Error 0x%08X: %s", static_cast<unsigned>(result),
                  core::ComErrorMessage(result).Text());
    return false;
  }
  return true;
}

bool BindSystemRestore(SetRestorePointFunction* function, core::String* error) {
  if (system_restore_library == nullptr) {
    // Once found, the handle is kept and this lookup is skipped; after a failure it is still null,
    // so the next call tries again.
    system_restore_library = GetModuleHandleA("srclient.dll");
    if (system_restore_library == nullptr) {
      system_restore_library = core::LoadSystemLibrary("srclient.dll");
    }
  }
  if (system_restore_library == nullptr) {
    *error = "System Restore is not present.";
    return false;
  }
  *function = core::FindProc<SetRestorePointFunction>(system_restore_library,
                                                      "SRSetRestorePointW");
  if (*function == nullptr) {
    *error = "SRSetRestorePointW is not present.";
    return false;
  }
  return true;
}

// Goes from security to binding to the system call. Each early return leaves call->result at the
// false that Begin put there, so only the success path has to set it.
void RestorePoint::BeginGuarded(void* context) {
  BeginCall* call = static_cast<BeginCall*>(context);
  RestorePoint& point = *call->point;
  ComSecurityState& security = ComSecurity();
  if (!security.tried) {
    // Marked before the attempt, so that even a fault inside it counts as the process's one try.
    security.tried = true;
    security.set = InitializeComSecurity(&security.error);
  }
  if (!security.set) {
    *call->error = "Failed to initialize COM security: ";
    call->error->Append(security.error);
    return;
  }
  if (point.function_ == nullptr && !point.binder_(&point.function_, call->error)) {
    // A binder might have written the pointer before failing; null makes the next Begin bind again
    // and keeps Commit and Cancel from calling through it.
    point.function_ = nullptr;
    return;
  }

  RESTOREPOINTINFOW info = {};
  info.dwEventType = BEGIN_SYSTEM_CHANGE;
  info.dwRestorePtType = APPLICATION_INSTALL;
  info.llSequenceNumber = 0;
  const core::String& description = *call->description;
  if (!description.IsEmpty()) {
    // Without a buffer this call only returns the length in 16-bit characters. The source length
    // is explicit, so no terminator is counted or written. If the conversion fails the length is
    // 0, and the point is begun with an empty description.
    const int length = MultiByteToWideChar(CP_ACP, 0, description.Text(), description.Length(),
                                           nullptr, 0);
    if (length > 0) {
      core::String wide;
      // SetLength counts bytes, two for each 16-bit character: 10 characters need 20.
      wide.SetLength(length * 2);
      MultiByteToWideChar(CP_ACP, 0, description.Text(), description.Length(),
                          reinterpret_cast<wchar_t*>(wide.Data()), length);
      // Leaves room for the terminator: 300 characters are cut to 255 with the zero at index 255,
      // while 12 are all kept with the zero at index 12.
      const int kept = length < kRestorePointDescriptionLimit ? length
                                                              : kRestorePointDescriptionLimit;
      memcpy(info.szDescription, wide.Text(), static_cast<size_t>(kept) * 2);
      info.szDescription[kept] = 0;
    }
  }
  STATEMGRSTATUS status = {};
  if (point.function_(&info, &status)) {
    // Commit and Cancel send this number back to name the point they end.
    point.sequence_number_ = status.llSequenceNumber;
    call->result = true;
    return;
  }
  if (status.nStatus == kStatusServiceDisabled) {
    *call->error = "System Restore is turned off.";
  } else {
    call->error->Format("Failed, code %u: %s", static_cast<unsigned>(status.nStatus),
                        core::SystemMessage(status.nStatus).Text());
  }
}

bool RestorePoint::Begin(const core::String& description, core::String* error) {
  error->Clear();
  BeginCall call{this, &description, error, false};
  // False from the guard means that the body faulted; "Crashed" then replaces any text the body
  // had already stored.
  if (!core::CallWithFaultGuard(&RestorePoint::BeginGuarded, &call)) {
    *error = "Crashed";
    return false;
  }
  return call.result;
}

namespace {

// Holds copies of what the closing call needs, so that the object's own number can be cleared
// before the call is made.
struct CommitCall {
  SetRestorePointFunction function;
  int64_t sequence_number;
  bool result;
  DWORD point_type;  // APPLICATION_INSTALL to keep the point, CANCELLED_OPERATION to drop it
};

// Serves both Commit and Cancel, which differ only in point_type. After a fault, result is still
// the false that the caller set.
void CommitGuarded(void* context) {
  CommitCall* call = static_cast<CommitCall*>(context);
  RESTOREPOINTINFOW info = {};
  info.dwEventType = END_SYSTEM_CHANGE;
  info.dwRestorePtType = call->point_type;
  info.llSequenceNumber = call->sequence_number;
  STATEMGRSTATUS status = {};
  call->result = call->function(&info, &status) != FALSE;
}

}  // namespace

bool RestorePoint::Commit() {
  if (sequence_number_ == 0 || function_ == nullptr) return false;
  CommitCall call{function_, sequence_number_, false, APPLICATION_INSTALL};
  // Cleared before the call, so that even after a failure or fault the same point is not ended
  // twice: a further Commit or Cancel returns false at once.
  sequence_number_ = 0;
  return core::CallWithFaultGuard(&CommitGuarded, &call) && call.result;
}

bool RestorePoint::Cancel() {
  if (sequence_number_ == 0 || function_ == nullptr) return false;
  CommitCall call{function_, sequence_number_, false, CANCELLED_OPERATION};
  // Same order as in Commit: the number is copied into the call, then cleared, then used.
  sequence_number_ = 0;
  return core::CallWithFaultGuard(&CommitGuarded, &call) && call.result;
}

// Created on first use with the system's binder. RollBackInstallation cancels this instance, so a
// point begun on another object would not be found there.
RestorePoint& InstallationRestorePoint() {
  static RestorePoint point;
  return point;
}

void BeginInstallationRestorePoint(RestorePoint& point) {
  payload::InstallSettings& settings = payload::Settings();
  if ((settings.F3 & payload::kF3RestorePoint) == 0) return;
  SetStatus(payload::kStringCreatingRestorePoint);
  Write("Creating restore point...");
  core::String error;
  if (point.Begin(RestorePointDescription(settings.product_name, settings.DisplayVersion),
                  &error)) {
    Write("OK\r\n");
    return;
  }
  WritePieces("FAILED\r\n", error, "\r\n\r\n");
  // With the bit gone, RollBackInstallation skips its Cancel as well as the commit step being
  // skipped.
  settings.F3 &= ~payload::kF3RestorePoint;
}

void CommitInstallationRestorePoint(RestorePoint& point) {
  if ((payload::Settings().F3 & payload::kF3RestorePoint) == 0) return;
  // A failure is only logged and the installation goes on. The bit stays set, but a later Cancel
  // finds the number already cleared and does nothing.
  if (!point.Commit()) Write("Failed to commit restore point.\r\n");
}

}  // namespace engine
