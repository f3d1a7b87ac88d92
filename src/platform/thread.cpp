#include "platform/thread.h"

#include <pthread.h>

namespace dravlin::platform {

namespace {

struct ThreadStart {
    ThreadProc proc;
    void* param;
};

void* thread_trampoline(void* arg) {
    const auto* start = static_cast<const ThreadStart*>(arg);
    start->proc(start->param);
    return nullptr;
}

}  // namespace

bool run_thread_and_wait(ThreadProc proc, void* param) {
    // `start` lives on this stack until the join below has returned.
    ThreadStart start{proc, param};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, thread_trampoline, &start) != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace dravlin::platform
