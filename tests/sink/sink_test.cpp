// The print data sink over the real pipe, with the test peer on the other
// end: message sizes, acknowledgements, refusals, the end-of-job text, a peer
// that is gone, and the recording of the first copy in the collate file.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "jobinfo/job_info.h"
#include "platform/text.h"
#include "render/collate.h"
#include "sink/pipe_messages.h"
#include "sink/sink.h"
#include "support/sink_capture.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

using peer::wire_text;

// A well-formed reply that is not the accepted text, so the sink has to treat the message as
// refused.
const std::string kRefused = wire_text("ReceiveDataRefused");

// Returns the sink's own result, 1 for success and 0 for failure. The length is passed explicitly,
// so NUL bytes inside the data are sent too.
int32_t send(const std::string& data) {
    return WriteDataToPrinter(data.data(), static_cast<int32_t>(data.size()));
}

// Bytes that tell their pieces apart: byte i is i mod 251.
std::string pattern(size_t n) {
    // 251 does not divide 4096, so a lost, repeated or swapped message shows: the second message
    // starts with 4096 mod 251 = 80, not with 0.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

// Equal bytes; on a difference only the sizes and the first differing offset are shown.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    // If one string is the start of the other, the offset ends up as the shorter length, for
    // example 4096 when only the first message of 10000 bytes arrived.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected, first difference at " << i;
}

// The keys are message indexes counted from 0. A message without an entry gets the peer's usual
// reply, which the sink accepts.
peer::PeerOptions with_replies(std::map<size_t, std::string> replies) {
    peer::PeerOptions o;
    o.replies = std::move(replies);
    o.receive_timeout_ms = 20000;
    return o;
}

// A call's length and the sizes of the messages it must become, in order; the list is empty when
// nothing may be sent.
struct SizeCase {
    int32_t len;
    std::vector<size_t> messages;
};

TEST(Sink, CallsAreCutIntoAcknowledgedMessagesOf4096Bytes) {
    const SizeCase cases[] = {
        {0, {}},
        {4096, {4096}},
        {4097, {4096, 1}},
        {10000, {4096, 4096, 1808}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        const std::string data = pattern(static_cast<size_t>(c.len));
        {
            // The inner block ends this capture before the refusing one below is created.
            test::SinkCapture capture;
            EXPECT_EQ(send(data), 1);
            // The next call's data comes on its own, after the call's replies.
            EXPECT_EQ(send("next"), 1);
            auto calls = capture.calls();
            // One more than the expected messages, for "next". A zero-length call therefore
            // succeeds without sending anything. This has to be an ASSERT because the loop below
            // indexes calls.
            ASSERT_EQ(calls.size(), c.messages.size() + 1);
            std::string joined;
            for (size_t i = 0; i < c.messages.size(); ++i) {
                EXPECT_EQ(calls[i].size(), c.messages[i]);
                joined += calls[i];
            }
            EXPECT_TRUE(same_bytes(joined, data));
            EXPECT_EQ(calls.back(), "next");
        }
        // With no message there is no reply to refuse, and size() - 1 would wrap around.
        if (c.messages.empty()) continue;
        // The reply to the last message is read and checked too.
        test::SinkCapture capture(with_replies({{c.messages.size() - 1, kRefused}}));
        EXPECT_EQ(send(data), 0);
    }
}

// 10000 bytes would take three messages. After the first is refused the other two must not be
// sent, yet the refusal does not stick: the following call goes through.
TEST(Sink, RefusedReplyDropsTheRestOfTheCall) {
    test::SinkCapture capture(with_replies({{0, kRefused}}));
    const std::string data = pattern(10000);
    EXPECT_EQ(send(data), 0);
    EXPECT_EQ(send("next"), 1);
    const auto calls = capture.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(same_bytes(calls[0], data.substr(0, 4096)));
    EXPECT_EQ(calls[1], "next");
}

struct AckCase {
    const char* label;
    std::string reply;
    bool passes;
};

std::string long_reply(const std::string& second_part) {
    // The first part is padded with zeros to exactly 8192 bytes, so second_part begins right at
    // that boundary and is judged on its own.
    std::string first = wire_text("ReceiveDataOK") + std::string(2, '\0');
    first.resize(8192, '\0');
    return first + second_part;
}

// The text counts up to its first NUL, must match in case and length, and may be empty. One odd
// byte is enough to fail: 27 bytes are refused where 26 pass. In the 9000-byte case 808 bytes lie
// beyond the first 8192 and have to be consumed too, or the next call would take them for its
// reply.
TEST(Sink, Acknowledgements) {
    const AckCase cases[] = {
        {"26 bytes", wire_text("ReceiveDataOK"), true},
        {"28 bytes, with a NUL", wire_text("ReceiveDataOK") + std::string(2, '\0'), true},
        {"empty", "", true},
        {"NUL then anything", wire_text("ReceiveDataOK") + std::string(2, '\0') + "zz", true},
        {"30 bytes, one more letter", wire_text("ReceiveDataOKX"), false},
        {"27 bytes", wire_text("ReceiveDataOK") + "X", false},
        {"lower case", wire_text("receivedataok"), false},
        {"shorter", wire_text("ReceiveData"), false},
        {"an error text", wire_text("Error"), false},
        {"over 8192 bytes, both parts pass", long_reply(wire_text("ReceiveDataOK")), true},
        {"over 8192 bytes, second part refuses", long_reply(wire_text("Nope")), false},
        {"over 8192 bytes, first part refuses", std::string(9000, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::SinkCapture capture(with_replies({{0, c.reply}}));
        EXPECT_EQ(send("data"), c.passes ? 1 : 0);
        // The whole reply was taken: the next call reads its own reply.
        EXPECT_EQ(send("next"), 1);
        const auto calls = capture.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], "next");
    }
}

TEST(Sink, FinishTextIsNotAnswered) {
    // The peer stops at "RenderJobFinish" and closes: a read would fail.
    test::SinkCapture capture;
    EXPECT_EQ(send(wire_text("RenderJobFinish")), 1);
    const peer::PeerResult& r = capture.finish();
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.messages.size(), 1u);
    // 15 letters at two bytes each, without a terminator.
    EXPECT_EQ(r.messages[0].size(), 30u);
}

TEST(Sink, FinishTextWithNulIsOrdinaryData) {
    // The refusal makes the read visible: if these 32 bytes were taken for the finish text, no
    // reply would be read and the call would return 1.
    test::SinkCapture capture(with_replies({{0, kRefused}}));
    const std::string with_nul = wire_text("RenderJobFinish") + std::string(2, '\0');
    EXPECT_EQ(send(with_nul), 0);  // its reply was read, and refused
    EXPECT_EQ(send("next"), 1);
    const auto calls = capture.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], with_nul);
}

// SIGPIPE would end the test process by default, so reaching the last line is itself the check
// that no signal was raised. Calls are repeated because later ones must fail as well, the finish
// text included.
TEST(Sink, PeerGoneFailsEveryCallAndRaisesNoSignal) {
    peer::PeerOptions o;
    o.close_after = 0;  // asks for rendering, then closes
    test::SinkCapture capture(o);
    const std::string data = pattern(10000);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(send(data), 0) << i;
    EXPECT_EQ(send(wire_text("RenderJobFinish")), 0);
    EXPECT_TRUE(capture.finish().messages.empty());
}

// Recording of the first copy of a collated job.
class SinkRecording : public ::testing::Test {
protected:
    // Sets up a state in which recording takes place, so a test need only change the condition it
    // is about. mkstemp writes the final name into templ, so path_ can be taken only afterwards.
    void SetUp() override {
        std::filesystem::create_directories(DRAVLIN_BUILD_DIR "/test-tmp");
        std::string templ = DRAVLIN_BUILD_DIR "/test-tmp/collate-XXXXXX";
        const int fd = mkstemp(templ.data());
        ASSERT_GE(fd, 0);
        path_ = templ;
        g_hCollateFile = fd;
        g_bWriteToFile = 1;
        printJobInfo.byCollate = 1;
        printJobInfo.wCopies = 3;
    }
    void TearDown() override {
        // The sink may already have closed the file and reset the handle. The globals are put back
        // because later tests in the same process would otherwise record as well.
        if (g_hCollateFile != platform::kInvalidFile) close(g_hCollateFile);
        g_hCollateFile = platform::kInvalidFile;
        g_bWriteToFile = 0;
        printJobInfo.byCollate = 0;
        printJobInfo.wCopies = 0;
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // Reads by path, which leaves the collate handle and its offset alone.
    std::string recorded() const { return test::read_file(path_); }
    // Replaces the collate handle by `fd` (the file stays where it is).
    void use_handle(int fd) {
        close(g_hCollateFile);
        g_hCollateFile = fd;
    }

    std::string path_;
};

// The cases after the first two break one condition each; two copies is the smallest number that
// records.
TEST_F(SinkRecording, RecordsOnlyWhenAllFourConditionsHold) {
    struct Case {
        const char* label;
        uint8_t byCollate;
        uint16_t wCopies;
        bool handle;
        int32_t write_to_file;
        bool recorded;
    };
    const Case cases[] = {
        {"all four", 1, 3, true, 1, true},
        {"two copies", 1, 2, true, 1, true},
        {"not collated", 0, 3, true, 1, false},
        {"one copy", 1, 1, true, 1, false},
        {"no copies", 1, 0, true, 1, false},
        {"no collate file", 1, 3, false, 1, false},
        {"not recording", 1, 3, true, 0, false},
    };
    // Kept aside because one case takes the global handle away. It is restored after the loop so
    // that TearDown closes it.
    const int fd = g_hCollateFile;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        // Truncating does not move the offset. Without the seek, the next case would write behind
        // a gap of zeros as long as the previous recording.
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        printJobInfo.byCollate = c.byCollate;
        printJobInfo.wCopies = c.wCopies;
        g_hCollateFile = c.handle ? fd : platform::kInvalidFile;
        g_bWriteToFile = c.write_to_file;
        const std::string a = "first call";
        const std::string b = pattern(5000);
        test::SinkCapture capture;
        EXPECT_EQ(send(a), 1);
        EXPECT_EQ(send(""), 1);
        EXPECT_EQ(send(b), 1);
        // Has to come before calls().
        g_bWriteToFile = 0;  // the capture's closing text is not part of the copy
        const auto calls = capture.calls();
        // 10 bytes make one message and 5000 make two, 4096 and 904; the empty call adds none.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_TRUE(same_bytes(calls[0] + calls[1] + calls[2], a + b));
        EXPECT_TRUE(same_bytes(recorded(), c.recorded ? a + b : ""));
        // Recording leaves the handle open for the calls that follow.
        EXPECT_EQ(g_hCollateFile, c.handle ? fd : platform::kInvalidFile);
    }
    g_hCollateFile = fd;
}

TEST_F(SinkRecording, FailedRecordingClosesTheFileAndTheDataStillGoesOut) {
    struct Case {
        const char* label;
        // Both lambdas capture nothing, so they convert to this plain function pointer. Writing
        // fails either way: the first descriptor does not allow it, and the second always reports
        // a full device.
        int (*open_handle)(const std::string& path);
    };
    const Case cases[] = {
        {"collate file opened read-only",
         [](const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }},
        {"device without space",
         [](const std::string&) { return open("/dev/full", O_WRONLY | O_CLOEXEC); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int fd = c.open_handle(path_);
        ASSERT_GE(fd, 0);
        use_handle(fd);
        test::SinkCapture capture;
        // An empty call records nothing, so nothing can fail.
        EXPECT_EQ(send(""), 1);
        EXPECT_EQ(g_hCollateFile, fd);

        const std::string data = pattern(5000);
        EXPECT_EQ(send(data), 1);
        EXPECT_EQ(g_hCollateFile, platform::kInvalidFile);
        // Checked before the next send, since a descriptor number can be reused once it is closed.
        EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
        // g_bWriteToFile is still 1 here, so the reset handle alone has to be enough to keep later
        // calls working.
        EXPECT_EQ(send("later"), 1);
        const auto calls = capture.calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_TRUE(same_bytes(calls[0] + calls[1], data));
        EXPECT_EQ(calls[2], "later");
    }
}

}  // namespace
}  // namespace dravlin
