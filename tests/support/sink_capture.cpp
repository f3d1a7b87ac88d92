/*
 * Stands in for the program's side of the pipe while a peer thread records what arrives. The
 * constructor listens, starts the peer, accepts it and takes its first message, after which sink
 * calls go through the global g_hPipe. Ending the capture sends the finish message, closes the
 * pipe and joins the thread. As g_hPipe is shared, two captures must not overlap.
 */
#include "support/sink_capture.h"

#include <atomic>
#include <cstdio>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/message_pipe.h"
#include "platform/text.h"
#include "sink/pipe_messages.h"
#include "sink/sink.h"

namespace dravlin::test {

// The process id separates test processes and the counter separates calls within one, as in
// dravlin-test-sink-1234-0.
std::string unique_pipe_name(const char* tag) {
    static std::atomic<int> counter{0};
    char name[128];
    std::snprintf(name, sizeof(name), "dravlin-test-%s-%d-%d", tag, static_cast<int>(getpid()),
                  counter++);
    return name;
}

SinkCapture::SinkCapture(peer::PeerOptions options) {
    options.pipe_name = unique_pipe_name("sink");
    options.first_message = peer::wire_text("RenderJobStart");
    const std::u16string name = platform::utf8_to_utf16(options.pipe_name);
    listener_ = platform::pipe_listen(name.c_str());
    EXPECT_NE(listener_, nullptr);
    // The listener has to exist before the peer starts looking for it. The options are copied into
    // the thread, as the parameter ends with the constructor.
    peer_ = std::thread([this, options] { result_ = peer::run_peer(options); });
    g_hPipe = platform::pipe_accept(listener_);
    EXPECT_NE(g_hPipe, nullptr);
    char first[kReplyBufferSize];
    size_t n = 0;
    EXPECT_EQ(platform::pipe_read(g_hPipe, first, sizeof(first), &n), platform::PipeRead::Message);
    EXPECT_EQ(n, kRenderJobStart.size() * 2);
}

SinkCapture::~SinkCapture() { finish(); }

const peer::PeerResult& SinkCapture::finish() {
    if (!finished_) {
        // Makes later calls, the destructor's among them, return the same result without touching
        // the pipe again.
        finished_ = true;
        WriteDataToPrinter(kRenderJobFinish.data(), static_cast<int32_t>(kRenderJobFinish.size() * 2));
        platform::pipe_close(g_hPipe);
        g_hPipe = nullptr;
        platform::pipe_listener_close(listener_);
        listener_ = nullptr;
        // The thread writes result_, so it may be read only after the join.
        peer_.join();
    }
    return result_;
}

std::vector<std::string> SinkCapture::calls() {
    const peer::PeerResult& r = finish();
    std::vector<std::string> out(r.messages.begin(), r.messages.end());
    // The closing message is taken off only if the peer saw the finish; otherwise the last message
    // is data.
    if (r.finished && !out.empty()) out.pop_back();
    return out;
}

}  // namespace dravlin::test
