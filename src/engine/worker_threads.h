// The process-wide table of the engine's worker threads, which the exception filter consults.
#pragma once

#ifdef _WIN32
#include <cstdint>

namespace engine {

// Whether the thread with this id is one of the engine's running worker threads.
bool IsWorkerThread(uint32_t thread_id);

}  // namespace engine
#endif
