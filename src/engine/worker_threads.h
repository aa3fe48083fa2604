// The engine's worker threads: a thread object that runs its work and then its completion on a
// thread of its own, and the process-wide table of running worker threads, which the exception
// filter consults. The table is guarded by a critical section of its own.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/handles_win32.h"
#include "core/win32.h"

namespace engine {

// Whether the thread with this id is one of the engine's running worker threads.
bool IsWorkerThread(uint32_t thread_id);

// Priority codes of Start, from idle to time-critical; kPriorityNormal leaves the priority as
// the system gives it.
enum WorkerPriority : int {
  kPriorityIdle = 0,
  kPriorityLowest = 1,
  kPriorityBelowNormal = 2,
  kPriorityNormal = 3,
  kPriorityAboveNormal = 4,
  kPriorityHighest = 5,
  kPriorityTimeCritical = 6,
};

// A piece of work on a thread of its own. The object must outlive its thread: Wait before it
// is destroyed (the destructor waits too).
class WorkerThread {
 public:
  WorkerThread() = default;
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Creates the thread suspended, sets its priority (unless kPriorityNormal), registers its id in
  // the worker-thread table and resumes it: it runs Run, then Completed, and leaves the table.
  // False when no thread could be made (nothing runs then) or one was started already.
  bool Start(int priority);
  // Waits without a time limit until the thread has ended; returns at once when none was
  // started.
  void Wait();
  // Waits at most ms milliseconds; true when the thread has ended (or none was started).
  bool WaitFor(DWORD ms);
  // Whether Start made a thread.
  bool Started() const { return thread_.IsValid(); }
  // The thread's id; 0 before Start.
  uint32_t ThreadId() const { return thread_id_; }

 protected:
  // The work, on the worker thread.
  virtual void Run() = 0;
  // What follows the work, on the worker thread, before it leaves the table.
  virtual void Completed() {}

 private:
  static DWORD WINAPI ThreadMain(void* self);

  core::KernelHandle thread_;
  uint32_t thread_id_ = 0;
};

}  // namespace engine
#endif
