// Serves a real pipe instance in the test process, with the project's peer
// on the other end in a thread, so that what the sink makes of its calls on
// the pipe can be checked message by message (each call of up to 4096
// bytes arrives as one message).
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "peer/peer.h"
#include "platform/message_pipe.h"

namespace dravlin::test {

// A pipe name no other test process uses.
std::string unique_pipe_name(const char* tag);

class SinkCapture {
public:
    // Creates the instance, lets the peer connect and ask for rendering, and
    // points g_hPipe at it. `options.pipe_name` and `first_message` are set here.
    explicit SinkCapture(peer::PeerOptions options = {});
    ~SinkCapture();
    SinkCapture(const SinkCapture&) = delete;
    SinkCapture& operator=(const SinkCapture&) = delete;

    // Sends "RenderJobFinish", closes the pipe and waits for the peer. The
    // messages received, the first-message handshake left out.
    const peer::PeerResult& finish();

    // The data messages (all messages but the closing "RenderJobFinish").
    std::vector<std::string> calls();

private:
    peer::PeerResult result_;
    platform::PipeListener* listener_ = nullptr;
    std::thread peer_;
    bool finished_ = false;
};

}  // namespace dravlin::test
