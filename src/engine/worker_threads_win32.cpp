// The worker-thread table, until the engine starts workers: no thread is one.
#include "engine/worker_threads.h"

namespace engine {

bool IsWorkerThread(uint32_t thread_id) { return false; }

}  // namespace engine
