// System error texts.
#include "core/system_message.h"

#include "core/fault_guard.h"
#include "core/file_internal.h"
#include "core/win32.h"

namespace core {
namespace {

// Carries the code in and the text out through the single void* that the guarded callback
// receives.
struct MessageCall {
  uint32_t code;
  String text;
};

void LookUpMessage(void* context) {
  MessageCall* call = static_cast<MessageCall*>(context);
  call->text = file_internal::SystemErrorText(call->code);
}

}  // namespace

String SystemMessage(uint32_t code) {
  MessageCall call = {code, String()};
  if (!CallWithFaultGuard(&LookUpMessage, &call)) return String();
  return call.text;
}

String LastErrorMessage() { return SystemMessage(GetLastError()); }

String ComErrorMessage(int32_t result) {
  if (result <= 0) return SystemMessage(static_cast<uint32_t>(result));
  // A positive 5 is looked up as 0x80070005; only the low 16 bits survive, so 0x10005 gives the
  // same text.
  return SystemMessage(0x80070000u | (static_cast<uint32_t>(result) & 0xFFFFu));
}

}  // namespace core
