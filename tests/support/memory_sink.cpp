/*
 * Records the writers' calls through a plain function, which carries no object and so finds the
 * current sink through a global pointer.
 */
#include "support/memory_sink.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace dravlin::test {

namespace {

MemorySink* g_active = nullptr;

}  // namespace

int32_t MemorySink::keep(const void* msg, int32_t len) {
    // A negative length would turn into a huge size; a length of 0 is kept as an empty call.
    if (len < 0) return 0;
    g_active->calls_.emplace_back(static_cast<const char*>(msg), static_cast<size_t>(len));
    return 1;
}

MemorySink::MemorySink() {
    EXPECT_EQ(g_active, nullptr) << "one memory sink at a time";
    g_active = this;
    replaced_ = set_print_sink(keep);
}

MemorySink::~MemorySink() {
    // The old sink goes back first, so keep() is no longer installed when the pointer becomes
    // null.
    set_print_sink(replaced_);
    g_active = nullptr;
}

std::string MemorySink::stream() const {
    std::string all;
    for (const std::string& call : calls_) all += call;
    return all;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof(b), out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

}  // namespace dravlin::test
