// System error texts.
#include "core/system_message.h"

#include "core/file_internal.h"
#include "core/win32.h"

namespace core {

String SystemMessage(uint32_t code) { return file_internal::SystemErrorText(code); }

String LastErrorMessage() { return SystemMessage(GetLastError()); }

String ComErrorMessage(int32_t result) {
  if (result > 0) result = static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(result) & 0xFFFFu));
  return SystemMessage(static_cast<uint32_t>(result));
}

}  // namespace core
