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

void guard_new_thread_stacks(size_t bytes) {
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0) return;
    size_t guard = 0;
    if (pthread_attr_getguardsize(&attr, &guard) == 0 && guard < bytes && pthread_attr_setguardsize(&attr, bytes) == 0)
        pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
}

}  // namespace dravlin::platform
