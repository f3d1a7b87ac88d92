#include "support/stream_calls.h"

#include "support/sink_capture.h"

namespace dravlin::test {

std::vector<std::string> hex_calls(const std::function<void()>& write) {
    SinkCapture capture;
    write();
    std::vector<std::string> out;
    for (const std::string& call : capture.calls()) out.push_back(hex(call));
    return out;
}

std::string hex_text(const std::string& text) { return hex(text); }

}  // namespace dravlin::test
