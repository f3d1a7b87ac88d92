#include "app/pipe_link.h"

#include <cstring>

#include "app/state.h"
#include "platform/message_pipe.h"
#include "sink/pipe_messages.h"
#include "sink/sink.h"

namespace dravlin {

bool is_start_request(const void* message, size_t len) {
    const size_t start_bytes = kRenderJobStart.size() * 2;
    return len >= start_bytes && std::memcmp(message, kRenderJobStart.data(), start_bytes) == 0;
}

uint32_t InstanceThread(void*) {
    unsigned char buffer[kReplyBufferSize];
    size_t n = 0;
    platform::pipe_set_read_limit(g_hPipe, kFirstMessageWaitMs);
    // A message longer than the buffer reads as MoreData: no start request.
    const platform::PipeRead read = platform::pipe_read(g_hPipe, buffer, sizeof(buffer), &n);
    // The acknowledgements of a job may take as long as the peer's output.
    platform::pipe_set_read_limit(g_hPipe, 0);
    if (read != platform::PipeRead::Message || n == 0) return 1;
    g_bRender = is_start_request(buffer, n) ? 1 : 0;
    return 1;
}

uint32_t WriteThread(void*) {
    size_t written = 0;
    // Fails unnoticed when the peer has already gone.
    platform::pipe_write(g_hPipe, kNotValid.data(), kNotValid.size() * 2, &written);
    platform::pipe_flush(g_hPipe);
    platform::pipe_disconnect(g_hPipe);
    platform::pipe_close(g_hPipe);
    g_hPipe = nullptr;
    return 1;
}

}  // namespace dravlin
