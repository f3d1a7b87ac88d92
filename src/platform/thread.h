// Starting a thread and waiting for its end.
#pragma once

#include <cstdint>

namespace dravlin::platform {

using ThreadProc = uint32_t (*)(void* lpvParam);

// Runs proc(param) on a thread of its own (default stack size) and waits
// without a time limit until it ends. False when the thread cannot be started.
bool run_thread_and_wait(ThreadProc proc, void* param);

}  // namespace dravlin::platform
