/*
 * Runs a writer while a MemorySink is in place, then gives the calls it caught as hex, in order.
 */
#include "support/stream_calls.h"

#include "support/memory_sink.h"

namespace dravlin::test {

std::vector<std::string> hex_calls(const std::function<void()>& write) {
    MemorySink sink;
    write();
    std::vector<std::string> out;
    for (const std::string& call : sink.calls()) out.push_back(hex(call));
    return out;
}

std::string hex_text(const std::string& text) { return hex(text); }

}  // namespace dravlin::test
