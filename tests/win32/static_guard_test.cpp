// The guards of function-local statics (core/static_guard_win32.cpp): one initialisation when
// threads race for the object, every thread sees the finished object, and an initialiser that
// needs its own object ends in the fatal path instead of waiting for ever.
#include <gtest/gtest.h>

#include "core/fatal.h"
#include "core/win32.h"
#include "unit/fatal_line.h"

namespace core {
namespace {

volatile LONG g_initialisations = 0;

int SlowValue() {
  InterlockedIncrement(&g_initialisations);
  Sleep(150);  // long enough for every other thread to arrive meanwhile
  return 42;
}

const int* Shared() {
  static const int value = SlowValue();
  return &value;
}

struct Seen {
  const int* object = nullptr;
  int value = 0;
};

DWORD WINAPI TakeShared(void* parameter) {
  Seen* seen = static_cast<Seen*>(parameter);
  seen->object = Shared();
  seen->value = *seen->object;
  return 0;
}

TEST(StaticGuard, ThreadsThatRaceShareOneInitialisation) {
  constexpr int kThreads = 4;
  Seen seen[kThreads];
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i] = CreateThread(nullptr, 0, &TakeShared, &seen[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 10000), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  EXPECT_EQ(g_initialisations, 1);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.object, Shared());
    EXPECT_EQ(s.value, 42);
  }
  EXPECT_EQ(g_initialisations, 1);
}

int Recursive();
int Recursive() {
  static const int value = Recursive() + 1;
  return value;
}

void OneLine(const char* message) { test_support::WriteFatalLine("fatal: ", message, "\n"); }

TEST(StaticGuardDeathTest, InitialiserThatNeedsItsOwnObjectIsFatal) {
  EXPECT_EXIT(
      {
        SetFatalHandler(&OneLine);
        Recursive();
      },
      ::testing::ExitedWithCode(1),
      "fatal: Internal Fatal Error<CR><LF>Module: src/core/static_guard_win32.cpp<CR><LF>Line: ");
}

}  // namespace
}  // namespace core
