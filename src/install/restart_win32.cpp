// The installation's rights step, the single-installation lock, the restart marker and the
// restart decision.
#include "install/restart.h"

#include "core/file.h"
#include "core/path.h"
#include "core/security.h"
#include "core/system_message.h"
#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/message_box.h"
#include "engine/system_folders.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace install {
namespace {

constexpr char kSingleInstanceMutex[] = "Vantorell RTQ";
constexpr char kRestartMarkerName[] = "reboot.dat";

using payload::kStringAskRestart;
using payload::kStringQuestionCaption;

// The code of an exception raised inside a system call.
constexpr uint32_t kExceptionInCall = 1124;

struct GrantCall {
  const core::String* folder;
  uint32_t code;
};

void GrantInGuard(void* context) {
  GrantCall* call = static_cast<GrantCall*>(context);
  call->code = core::GrantFolderFullAccess(*call->folder);
}

}  // namespace

void GrantDirectoryRights(const core::String& folder) {
  if ((payload::Settings().F2 & payload::kF2GrantFolderRights) == 0) return;
  engine::WritePieces("Granting rights to directory \"", folder, "\"...");
  GrantCall call = {&folder, kExceptionInCall};
  if (!core::CallWithFaultGuard(&GrantInGuard, &call)) call.code = kExceptionInCall;
  if (call.code == 0) {
    engine::Write("OK\r\n");
  } else {
    engine::WriteFormat("FAILED code %d: %s\r\n\r\n", static_cast<int>(call.code),
                core::SystemMessage(call.code).Text());
  }
}

bool AcquireSingleInstanceLock() {
  // The handle stays open until the process ends: the lock is held that long.
  // A mutex made by another account may refuse the full access that creation asks for: then it is
  // opened for waiting only.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kSingleInstanceMutex);
  if (mutex == nullptr) mutex = OpenMutexA(SYNCHRONIZE, FALSE, kSingleInstanceMutex);
  if (mutex == nullptr) return true;
  const DWORD wait = WaitForSingleObject(mutex, 0);
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

void WriteRestartMarker() {
  if ((payload::Settings().F2 & payload::kF2RestartMarker) == 0) return;
  const core::String marker = core::JoinPath(engine::Options().installation_directory, kRestartMarkerName);
  if (core::SaveFile(marker, "", 0) == 0) core::DeleteFile(marker, core::FDEL_AT_RESTART);
}

bool DecideRestart() {
  const payload::InstallSettings& settings = payload::Settings();
  if ((settings.F1 & payload::kF1RestartRequired) == 0) return false;
  if (engine::Options().automatic_mode &&
      (settings.F2 & payload::kF2AskRestartWhenAutomatic) == 0) {
    return true;
  }
  const core::String question = payload::LanguageString(kStringAskRestart);
  const core::String caption = payload::LanguageString(kStringQuestionCaption);
  return engine::AskYesNo(question.Text(), caption.Text());
}

}  // namespace install
