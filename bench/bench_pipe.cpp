// bench_pipe [PAGES]: what the pipe alone costs a page. The program's side
// of the pipe (its listener, its writes of 4096-byte messages and its wait
// for each acknowledgement) and the front ends' peer, on two threads of
// this process, pass pages of 312 messages, as a Letter page of white rows
// takes; the time per page and per message round trip is the floor the
// pipe puts under every page of a job.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "peer/peer.h"
#include "platform/message_pipe.h"
#include "platform/text.h"

using namespace dravlin;

namespace {

constexpr size_t kMessage = 4096;
constexpr int kMessagesPerPage = 312;

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 200;
    if (pages <= 0) {
        std::fprintf(stderr, "usage: bench_pipe [PAGES]\n");
        return 2;
    }
    const std::string name = "benchpipe" + std::to_string(getpid());
    platform::PipeListener* listener = platform::pipe_listen(platform::utf8_to_utf16(name).c_str());
    if (!listener) {
        std::fprintf(stderr, "bench_pipe: cannot listen on %s\n", name.c_str());
        return 1;
    }
    std::thread peer_side([&] {
        peer::PeerOptions options;
        options.pipe_name = name;
        options.first_message = peer::wire_text("RenderJobStart");
        options.keep_messages = false;
        peer::run_peer(options);
    });
    platform::MessagePipe* pipe = platform::pipe_accept(listener);
    char buffer[kMessage];
    size_t n = 0;
    platform::pipe_read(pipe, buffer, sizeof buffer, &n);
    const std::string data(kMessage, '\x55');
    const auto start = std::chrono::steady_clock::now();
    for (int page = 0; page < pages; ++page) {
        for (int m = 0; m < kMessagesPerPage; ++m) {
            platform::pipe_write(pipe, data.data(), data.size(), &n);
            platform::pipe_read(pipe, buffer, sizeof buffer, &n);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string finish = peer::wire_text("RenderJobFinish");
    platform::pipe_write(pipe, finish.data(), finish.size(), &n);
    peer_side.join();
    platform::pipe_close(pipe);
    platform::pipe_listener_close(listener);
    std::printf("pipe: %d pages of %d messages of %zu bytes: %.3f ms a page, %.1f us a round trip\n", pages,
                kMessagesPerPage, kMessage, seconds * 1e3 / pages, seconds * 1e6 / (pages * kMessagesPerPage));
    return 0;
}
