// The worker thread object and the worker-thread table: the thread runs its work and then its
// completion on itself, is in the table while it runs and leaves it at its end, and gets the
// priority asked for.
#include "engine/worker_threads.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

class ProbeWorker : public WorkerThread {
 public:
  explicit ProbeWorker(HANDLE release) : release_(release) {}
  std::string order;
  bool registered_in_run = false;
  bool registered_in_completion = false;
  int priority = -100;
  DWORD run_thread = 0;
  DWORD completion_thread = 0;

 protected:
  void Run() override {
    run_thread = GetCurrentThreadId();
    registered_in_run = IsWorkerThread(run_thread);
    priority = GetThreadPriority(GetCurrentThread());
    WaitForSingleObject(release_, 10000);
    order += "run ";
  }
  void Completed() override {
    completion_thread = GetCurrentThreadId();
    registered_in_completion = IsWorkerThread(completion_thread);
    order += "completed";
  }

 private:
  HANDLE release_;
};

TEST(WorkerThreadTest, RunsThenCompletesOnItsThreadWhileRegistered) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  ProbeWorker worker(release);
  EXPECT_FALSE(worker.Started());
  EXPECT_FALSE(IsWorkerThread(GetCurrentThreadId()));
  ASSERT_TRUE(worker.Start(kPriorityLowest));
  EXPECT_FALSE(worker.Start(kPriorityLowest)) << "one thread per object";
  EXPECT_TRUE(worker.Started());
  // While the work waits for the release, the thread is in the table; this one is not.
  EXPECT_TRUE(IsWorkerThread(worker.ThreadId()));
  EXPECT_FALSE(IsWorkerThread(GetCurrentThreadId()));
  SetEvent(release);
  worker.Wait();
  EXPECT_EQ(worker.order, "run completed");
  EXPECT_EQ(worker.run_thread, worker.ThreadId());
  EXPECT_EQ(worker.completion_thread, worker.ThreadId());
  EXPECT_TRUE(worker.registered_in_run);
  EXPECT_TRUE(worker.registered_in_completion);
  EXPECT_EQ(worker.priority, THREAD_PRIORITY_LOWEST);
  EXPECT_FALSE(IsWorkerThread(worker.ThreadId())) << "an ended worker leaves the table";
  EXPECT_FALSE(IsWorkerThread(0));
  CloseHandle(release);
}

TEST(WorkerThreadTest, TheNormalCodeLeavesThePriorityAndWaitWithoutThreadReturns) {
  HANDLE release = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ProbeWorker idle(release);
  idle.Wait();  // nothing started: returns at once
  ProbeWorker normal(release);
  ASSERT_TRUE(normal.Start(kPriorityNormal));
  normal.Wait();
  EXPECT_EQ(normal.priority, THREAD_PRIORITY_NORMAL);
  ProbeWorker high(release);
  ASSERT_TRUE(high.Start(kPriorityAboveNormal));
  high.Wait();
  EXPECT_EQ(high.priority, THREAD_PRIORITY_ABOVE_NORMAL);
  CloseHandle(release);
}

}  // namespace
}  // namespace engine
