/*
 * Sends a short and a long buffer through WriteDataToPrinter and checks the writes that the
 * capture records.
 */
#include <gtest/gtest.h>

#include "app/sink.h"
#include "support/sink_capture.h"

namespace dravlin {
namespace {

TEST(Sink, SmokeThroughRealPipe) {
    test::SinkCapture capture;
    const std::string a = "hello";
    EXPECT_EQ(WriteDataToPrinter(a.data(), 5), 1);
    const std::string big(10000, 'x');
    EXPECT_EQ(WriteDataToPrinter(big.data(), 10000), 1);
    const auto calls = capture.calls();
    // One write for "hello", then 10000 bytes as 4096 + 4096 + 1808.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "hello");
    EXPECT_EQ(calls[1].size(), 4096u);
    EXPECT_EQ(calls[3].size(), 1808u);
}

}  // namespace
}  // namespace dravlin
