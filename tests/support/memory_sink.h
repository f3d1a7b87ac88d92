// A sink that keeps every call of the stream writers in memory, put in place
// of the program's pipe sink for as long as it lives: byte tables of the
// writers are checked call by call without a pipe or a peer.
#pragma once

#include <string>
#include <vector>

#include "sink/print_sink.h"

namespace dravlin::test {

class MemorySink {
public:
    MemorySink();   // in place from now on (one at a time)
    ~MemorySink();  // the sink it replaced is back
    MemorySink(const MemorySink&) = delete;
    MemorySink& operator=(const MemorySink&) = delete;

    // Every call so far, in order, each as its bytes.
    const std::vector<std::string>& calls() const { return calls_; }
    // The calls joined: the stream as a peer would receive it.
    std::string stream() const;

private:
    static int32_t keep(const void* msg, int32_t len);

    std::vector<std::string> calls_;
    PrintSink replaced_ = nullptr;
};

// Hex bytes "C0 00 F8 86" of a call, for readable comparisons.
std::string hex(const std::string& bytes);

}  // namespace dravlin::test
