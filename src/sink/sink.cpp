/*
 * Sends print data over the pipe as a strict exchange: one piece out, then its acknowledgement
 * read back before the next. Each call is first offered to the collate recording, so the file may
 * hold bytes that the pipe then fails to deliver. The finish text is the exception and waits for
 * no reply.
 */
#include "sink/sink.h"

#include <cstring>

#include "platform/message_pipe.h"
#include "sink/collate_recording.h"
#include "sink/pipe_messages.h"

namespace dravlin {

platform::MessagePipe* g_hPipe = nullptr;

// Only a call holding exactly this text counts; the same bytes inside a longer call are ordinary
// data.
static bool is_finish_text(const void* msg, int32_t len) {
    return static_cast<size_t>(len) == kRenderJobFinish.size() * 2 &&
           std::memcmp(msg, kRenderJobFinish.data(), kRenderJobFinish.size() * 2) == 0;
}

// An acknowledgement part passes when it is empty or, read as UTF-16LE up to
// its first NUL unit, equals "ReceiveDataOK".
static bool is_acknowledgement(const unsigned char* reply, size_t n) {
    if (n == 0) return true;
    size_t units = n / 2;
    for (size_t i = 0; i < n / 2; ++i) {
        if (reply[2 * i] == 0 && reply[2 * i + 1] == 0) {
            units = i;
            break;
        }
    }
    // A trailing odd byte belongs to the text unless a NUL unit came first.
    if (units == n / 2 && n % 2 != 0) return false;
    // Thirteen units, so 26 bytes, pass; whatever follows a NUL unit is ignored.
    if (units != kReceiveDataOK.size()) return false;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(reply[2 * i] | (reply[2 * i + 1] << 8));
        if (c != kReceiveDataOK[i]) return false;
    }
    return true;
}

static bool read_acknowledgement() {
    unsigned char reply[kReplyBufferSize];
    for (;;) {
        size_t n = 0;
        const platform::PipeRead r = platform::pipe_read(g_hPipe, reply, sizeof(reply), &n);
        if (r == platform::PipeRead::Failed) return false;
        // Each part of a long reply must pass on its own, so the expected text split over two
        // parts is refused.
        if (!is_acknowledgement(reply, n)) {
            // Leave no rest of a refused reply in the pipe.
            while (r == platform::PipeRead::MoreData &&
                   platform::pipe_read(g_hPipe, reply, sizeof(reply), &n) ==
                       platform::PipeRead::MoreData) {
            }
            return false;
        }
        if (r == platform::PipeRead::Message) return true;
    }
}

bool PeerIsGone() { return platform::pipe_peer_gone(g_hPipe); }

int32_t WriteDataToPrinter(const void* msg, int32_t len) {
    // A negative length would turn into a huge size_t below. A length of 0 sends nothing and
    // counts as success.
    if (len < 0) return 0;
    record_in_collate_file(msg, len);
    const auto* bytes = static_cast<const unsigned char*>(msg);
    const bool finish = is_finish_text(msg, len);
    size_t remaining = static_cast<size_t>(len);
    while (remaining > 0) {
        // A call of 10000 bytes goes out as 4096, 4096 and 1808.
        const size_t piece = remaining < kMaxDataMessage ? remaining : kMaxDataMessage;
        size_t written = 0;
        if (!platform::pipe_write(g_hPipe, bytes, piece, &written) || written < piece) return 0;
        // The finish text is 30 bytes and fits in one piece, so all of it has gone out here.
        if (finish) return 1;
        if (!read_acknowledgement()) return 0;
        bytes += piece;
        remaining -= piece;
    }
    return 1;
}

}  // namespace dravlin
