// Starting a thread and waiting for its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravlin::platform {

using ThreadProc = uint32_t (*)(void* lpvParam);

// Runs proc(param) on a thread of its own (default stack size) and waits
// without a time limit until it ends. False when the thread cannot be started.
bool run_thread_and_wait(ThreadProc proc, void* param);

// Threads started from now on, std::thread's too, get a guard of at least
// `bytes` below their stacks: a function whose frame is larger than the
// guard could step over it unseen. The program's own code probes frames
// larger than a page (stack clash protection); the static MuPDF it links
// is built without, with frames of up to 16 KiB.
void guard_new_thread_stacks(size_t bytes);

}  // namespace dravlin::platform
