// Binding the system's internet API at run time.
#include "engine/internet_api_win32.h"

#include <initializer_list>

#include "core/handles_win32.h"
#include "core/system_library.h"

namespace engine {
namespace {

// Fills a table of wininet.dll functions by name and hands out one shared copy for the whole
// process. The first call of Internet() runs Bind and publishes the result; later calls only read
// it. InternetHandle closes its handle through that table and SetInternetTimeouts sets its options
// through it. Neither tests the pointer it calls, so a caller needs available to be true before
// using them with a live handle.
InternetApi Bind() {
  InternetApi api;
  // Loaded first so that the internet API finds it in the process rather than searching for it.
  core::LoadSystemLibrary("rasapi32.dll");
  HMODULE module = core::LoadSystemLibrary("wininet.dll");
  if (module == nullptr) return api;
  api.InternetOpenA = core::FindProc<decltype(api.InternetOpenA)>(module, "InternetOpenA");
  api.InternetOpenUrlA = core::FindProc<decltype(api.InternetOpenUrlA)>(module, "InternetOpenUrlA");
  api.InternetReadFile = core::FindProc<decltype(api.InternetReadFile)>(module, "InternetReadFile");
  api.InternetCloseHandle =
      core::FindProc<decltype(api.InternetCloseHandle)>(module, "InternetCloseHandle");
  api.InternetSetOptionA =
      core::FindProc<decltype(api.InternetSetOptionA)>(module, "InternetSetOptionA");
  api.InternetConnectA = core::FindProc<decltype(api.InternetConnectA)>(module, "InternetConnectA");
  api.HttpOpenRequestA = core::FindProc<decltype(api.HttpOpenRequestA)>(module, "HttpOpenRequestA");
  api.HttpSendRequestA = core::FindProc<decltype(api.HttpSendRequestA)>(module, "HttpSendRequestA");
  api.HttpQueryInfoA = core::FindProc<decltype(api.HttpQueryInfoA)>(module, "HttpQueryInfoA");
  api.InternetGetConnectedState =
      core::FindProc<decltype(api.InternetGetConnectedState)>(module, "InternetGetConnectedState");
  // InternetGetConnectedState is left out, so its absence does not clear available; users must
  // test that pointer by itself.
  api.available = api.InternetOpenA != nullptr && api.InternetOpenUrlA != nullptr &&
                  api.InternetReadFile != nullptr && api.InternetCloseHandle != nullptr &&
                  api.InternetSetOptionA != nullptr && api.InternetConnectA != nullptr &&
                  api.HttpOpenRequestA != nullptr && api.HttpSendRequestA != nullptr &&
                  api.HttpQueryInfoA != nullptr;
  return api;
}

}  // namespace

const InternetApi& Internet() {
  // The first caller binds; any other thread that arrives meanwhile waits for it.
  static volatile LONG state = 0;  // 0 unbound, 1 binding, 2 bound
  static InternetApi api;
  // Only the thread that changes 0 to 1 gets 0 back, so Bind runs once.
  if (InterlockedCompareExchange(&state, 1, 0) == 0) {
    api = Bind();
    // Set after the copy into api is complete, so a thread that sees 2 reads a filled table.
    InterlockedExchange(&state, 2);
  }
  while (state != 2) Sleep(1);
  return api;
}

void InternetHandle::Reset(HINTERNET handle) {
  // Passing the handle already held closes nothing, otherwise the object would keep a closed
  // handle.
  if (handle_ != nullptr && handle_ != handle) {
    core::KeepLastError keep;
    Internet().InternetCloseHandle(handle_);
  }
  handle_ = handle;
}

void SetInternetTimeouts(HINTERNET session, DWORD ms) {
  const InternetApi& api = Internet();
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                       INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    // The result is ignored: an option that is refused does not stop the others from being set.
    api.InternetSetOptionA(session, option, &ms, sizeof(ms));
  }
}

}  // namespace engine
