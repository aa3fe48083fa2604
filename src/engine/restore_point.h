// The system restore point that brackets an installation: begun before any file is changed and
// committed near the end, through SRSetRestorePointW of "srclient.dll", after the process's COM
// security has been set once.
#pragma once

#include <cstdint>

#include "core/string.h"

#ifdef _WIN32
#include "core/win32.h"
// After the one way into <windows.h>.
#include <srrestoreptapi.h>
#endif

namespace engine {

// The description of an installation's restore point: the product name, then " " and the
// version when the version is not empty.
core::String RestorePointDescription(const core::String& product_name,
                                     const core::String& version);

// The most 16-bit characters of a description; a longer one is cut.
constexpr int kRestorePointDescriptionLimit = 255;

#ifdef _WIN32
using SetRestorePointFunction = BOOL(WINAPI*)(RESTOREPOINTINFOW* info, STATEMGRSTATUS* status);

// Finds SRSetRestorePointW: true with *function set; false with the failure text in *error.
using RestorePointBinder = bool (*)(SetRestorePointFunction* function, core::String* error);

// The system's binder: loads "srclient.dll" from the system folder unless it is loaded already
// (it then stays loaded) and looks up "SRSetRestorePointW". Failures: "System Restore is not
// present." (no library), "SRSetRestorePointW is not present." (no function).
bool BindSystemRestore(SetRestorePointFunction* function, core::String* error);

// Sets the process's COM security for System Restore: Administrators, Local Service, Network
// Service, Self and Local System may execute (locally too); owner and group Administrators;
// packet privacy, identify impersonation. True when CoInitializeSecurity succeeded; otherwise
// false with the failing step's text ("Unable to create admin SID.", ..., "Error 0x%08X: %s").
bool InitializeComSecurity(core::String* error);

// One restore point: the sequence number that System Restore gave when it was begun (0: none).
class RestorePoint {
 public:
  explicit RestorePoint(RestorePointBinder binder = &BindSystemRestore) : binder_(binder) {}

  // Sets the COM security (at most once per process; a failure gives "Failed to initialize COM
  // security: " and its text), binds the function and begins an application-installation point
  // with the description (8-bit text in the ANSI code page, cut to 255 characters). True with the
  // sequence number held; false with the text: the binder's, "System Restore is turned off."
  // (status 1058), "Failed, code %u: %s" (any other status), or "Crashed" after a fault.
  bool Begin(const core::String& description, core::String* error);
  // Ends the begun point. False, calling nothing, when no sequence number is held or the
  // function was never found; otherwise the call's success (false after a fault). The held
  // number is cleared.
  bool Commit();
  // Ends the begun point as a cancelled operation, so that System Restore drops it; the same
  // results as Commit.
  bool Cancel();
  int64_t sequence_number() const { return sequence_number_; }

 private:
  static void BeginGuarded(void* context);

  RestorePointBinder binder_;
  SetRestorePointFunction function_ = nullptr;
  int64_t sequence_number_ = 0;
};

// The installation's restore point, from its start to its end.
RestorePoint& InstallationRestorePoint();

// The installation's step, with F3 bit 0x2: status language string 97, "Creating restore
// point..." in the step log, then "OK\r\n", or "FAILED\r\n", the error text and "\r\n\r\n" with
// the bit cleared so that no commit follows. Nothing without the bit.
void BeginInstallationRestorePoint(RestorePoint& point);
// Near the end, while F3 bit 0x2 is set: the commit, "Failed to commit restore point.\r\n" in the
// step log when it fails. Nothing without the bit.
void CommitInstallationRestorePoint(RestorePoint& point);
#endif

}  // namespace engine
