// The peer library handing messages to its callback without keeping them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer/peer.h"
#include "sink/sink.h"
#include "support/sink_capture.h"

namespace dravlin {
namespace {

struct Seen {
    std::vector<size_t> index;
    std::vector<std::string> message;
};

// The callback keeps the raw pointer, so `seen` has to outlive the capture built from these
// options; both tests declare it first, so it is destroyed last.
peer::PeerOptions unkept(Seen* seen) {
    peer::PeerOptions o;
    o.keep_messages = false;
    o.on_message = [seen](size_t index, const std::string& m) {
        seen->index.push_back(index);
        seen->message.push_back(m);
    };
    return o;
}

TEST(Peer, UnkeptMessagesReachTheCallbackOnly) {
    Seen seen;
    test::SinkCapture capture(unkept(&seen));
    const std::string data(5000, 'x');
    EXPECT_EQ(WriteDataToPrinter(data.data(), 5000), 1);  // two messages: 4096 + 904
    EXPECT_EQ(WriteDataToPrinter("ab", 2), 1);
    const peer::PeerResult& r = capture.finish();
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.stream(), "");
    // Turning keep_messages off does not disturb the numbering: 0 and 1 are the 4096 and 904
    // bytes, 2 is "ab", and 3 is the finish message, which the test never writes itself.
    EXPECT_EQ(seen.index, (std::vector<size_t>{0, 1, 2, 3}));
    ASSERT_EQ(seen.message.size(), 4u);
    EXPECT_EQ(seen.message[0] + seen.message[1], data);
    EXPECT_EQ(seen.message[2], "ab");
    EXPECT_EQ(seen.message[3], peer::wire_text("RenderJobFinish"));
}

TEST(Peer, UnkeptMessagesStillCountForCloseAfter) {
    Seen seen;
    peer::PeerOptions o = unkept(&seen);
    // The count has to rise even though nothing is stored: "a" is the first message, "b" is the
    // second and still reaches the callback, then the peer is gone and the write of "c" returns 0.
    o.close_after = 2;
    test::SinkCapture capture(o);
    EXPECT_EQ(WriteDataToPrinter("a", 1), 1);
    WriteDataToPrinter("b", 1);  // acknowledged or not: the peer goes after it
    EXPECT_EQ(WriteDataToPrinter("c", 1), 0);
    const peer::PeerResult& r = capture.finish();
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(seen.message, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace dravlin
