// Threads that are started and awaited, and the program's own path.
#include <climits>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/module_path.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace dravlin::platform {
namespace {

struct Visit {
    std::thread::id ran_on;
    int value = 0;
};

// The id is taken inside the function, so a plain call on the caller's thread would show up as an
// equal id. Results go back through the pointer because the caller's Visit outlives the wait.
uint32_t visit(void* param) {
    auto* v = static_cast<Visit*>(param);
    v->ran_on = std::this_thread::get_id();
    v->value = 42;
    return 1;
}

TEST(Thread, RunsOnItsOwnThreadAndIsAwaited) {
    Visit v;
    ASSERT_TRUE(run_thread_and_wait(visit, &v));
    EXPECT_EQ(v.value, 42);
    EXPECT_NE(v.ran_on, std::this_thread::get_id());
}

// A thread started after the guard is set, a std::thread too, has a guard
// of at least that size below its stack.
TEST(Thread, NewThreadsHaveTheGuardAsked) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer starts threads with attributes of its own";
#endif
    platform::guard_new_thread_stacks(size_t{64} << 10);
    size_t guard = 0;
    std::thread([&guard] {
        pthread_attr_t attr;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getguardsize(&attr, &guard);
        pthread_attr_destroy(&attr);
    }).join();
    EXPECT_GE(guard, size_t{64} << 10);
}

TEST(ModulePath, IsTheRunningProgramsFile) {
    char link[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length
    // n.
    const ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
    ASSERT_GT(n, 0);
    const std::u16string expected = utf8_to_utf16(std::string(link, static_cast<size_t>(n)));
    char16_t path[PATH_MAX];
    EXPECT_EQ(own_executable_path(path, PATH_MAX), expected.size());
    EXPECT_EQ(std::u16string(path), expected);
    // A small buffer keeps the start and stays terminated.
    char16_t small[6];
    // One of the six units goes to the terminator, so five are kept and five is returned, not the
    // full length.
    EXPECT_EQ(own_executable_path(small, 6), 5u);
    EXPECT_EQ(std::u16string(small), expected.substr(0, 5));
}

}  // namespace
}  // namespace dravlin::platform
