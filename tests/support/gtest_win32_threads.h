// Included first into every translation unit that uses googletest in the Windows build. That
// build's compiler is the win32-threads flavour, whose C++ library has no std::mutex or
// std::condition_variable; googletest uses them only for its Notification (a start signal for
// threads of its own tests), and takes an existing Notification when GTEST_HAS_NOTIFICATION_ is
// set. This one waits on a flag.
#pragma once

#if defined(_WIN32) && defined(__cplusplus)
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { __atomic_store_n(&notified_, true, __ATOMIC_RELEASE); }
  void WaitForNotification() {
    while (!__atomic_load_n(&notified_, __ATOMIC_ACQUIRE)) Sleep(1);
  }

 private:
  bool notified_ = false;
};

}  // namespace internal
}  // namespace testing

#define GTEST_HAS_NOTIFICATION_ 1
#endif
