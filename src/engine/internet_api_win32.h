// The system's internet API (wininet.dll), bound at run time from the system folder, for the
// notification and for the form post's "https:" addresses. RASAPI32.DLL is loaded with it when
// present (the internet API dials through it on systems with dial-up networking).
#pragma once

#include "core/win32.h"
// After the one way into <windows.h>.
#include <wininet.h>

namespace engine {

struct InternetApi {
  decltype(&::InternetOpenA) InternetOpenA = nullptr;
  decltype(&::InternetOpenUrlA) InternetOpenUrlA = nullptr;
  decltype(&::InternetReadFile) InternetReadFile = nullptr;
  decltype(&::InternetCloseHandle) InternetCloseHandle = nullptr;
  decltype(&::InternetSetOptionA) InternetSetOptionA = nullptr;
  decltype(&::InternetConnectA) InternetConnectA = nullptr;
  decltype(&::HttpOpenRequestA) HttpOpenRequestA = nullptr;
  decltype(&::HttpSendRequestA) HttpSendRequestA = nullptr;
  decltype(&::HttpQueryInfoA) HttpQueryInfoA = nullptr;
  // Optional: null on systems that lack it (the connection is then taken as present).
  decltype(&::InternetGetConnectedState) InternetGetConnectedState = nullptr;
  // Whether every function but the optional one was found.
  bool available = false;
};

// The bound functions, loaded on the first call (from any thread) and kept for the life of the
// process; available is false when wininet.dll or one of its functions is missing.
const InternetApi& Internet();

// Owns an internet handle and closes it with InternetCloseHandle.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() { Reset(); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET Get() const { return handle_; }
  bool IsValid() const { return handle_ != nullptr; }
  void Reset(HINTERNET handle = nullptr);

 private:
  HINTERNET handle_ = nullptr;
};

// Sets the connect, send and receive time-outs of a session handle to ms milliseconds.
void SetInternetTimeouts(HINTERNET session, DWORD ms);

}  // namespace engine
