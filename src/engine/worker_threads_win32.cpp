// The worker thread object and the table of running worker threads.
#include "engine/worker_threads.h"

namespace engine {
namespace {

// The ids of the running worker threads. The engine starts one worker (the notification), so a
// small fixed table suffices; a thread that finds it full runs unregistered.
constexpr int kTableSize = 16;

struct WorkerTable {
  WorkerTable() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  uint32_t ids[kTableSize] = {};
};

// Made before the entry runs, so that the exception filter finds the lock ready on any thread.
WorkerTable table;

class TableLock {
 public:
  TableLock() { EnterCriticalSection(&table.lock); }
  ~TableLock() { LeaveCriticalSection(&table.lock); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

void Register(uint32_t id) {
  TableLock lock;
  for (uint32_t& slot : table.ids) {
    if (slot == 0) {
      slot = id;
      return;
    }
  }
}

void Unregister(uint32_t id) {
  TableLock lock;
  for (uint32_t& slot : table.ids) {
    if (slot == id) slot = 0;
  }
}

int SystemPriority(int code) {
  switch (code) {
    case kPriorityIdle: return THREAD_PRIORITY_IDLE;
    case kPriorityLowest: return THREAD_PRIORITY_LOWEST;
    case kPriorityBelowNormal: return THREAD_PRIORITY_BELOW_NORMAL;
    case kPriorityAboveNormal: return THREAD_PRIORITY_ABOVE_NORMAL;
    case kPriorityHighest: return THREAD_PRIORITY_HIGHEST;
    case kPriorityTimeCritical: return THREAD_PRIORITY_TIME_CRITICAL;
    default: return THREAD_PRIORITY_NORMAL;
  }
}

}  // namespace

bool IsWorkerThread(uint32_t thread_id) {
  if (thread_id == 0) return false;
  TableLock lock;
  for (uint32_t slot : table.ids) {
    if (slot == thread_id) return true;
  }
  return false;
}

WorkerThread::~WorkerThread() { Wait(); }

bool WorkerThread::Start(int priority) {
  if (thread_.IsValid()) return false;
  DWORD id = 0;
  thread_.Reset(CreateThread(nullptr, 0, &WorkerThread::ThreadMain, this, CREATE_SUSPENDED, &id));
  if (!thread_.IsValid()) return false;
  thread_id_ = id;
  if (priority != kPriorityNormal) SetThreadPriority(thread_.Get(), SystemPriority(priority));
  Register(id);
  ResumeThread(thread_.Get());
  return true;
}

void WorkerThread::Wait() { WaitFor(INFINITE); }

bool WorkerThread::WaitFor(DWORD ms) {
  return !thread_.IsValid() || WaitForSingleObject(thread_.Get(), ms) == WAIT_OBJECT_0;
}

DWORD WINAPI WorkerThread::ThreadMain(void* self) {
  WorkerThread* worker = static_cast<WorkerThread*>(self);
  worker->Run();
  worker->Completed();
  Unregister(GetCurrentThreadId());
  return 0;
}

}  // namespace engine
