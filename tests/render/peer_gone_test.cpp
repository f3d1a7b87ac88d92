// A peer that goes away in the middle of a job ends it: nothing more is
// rendered or replayed, and the program ends with 0 straight away.
#include <chrono>

#include <gtest/gtest.h>

#include "support/job_run.h"

namespace dravlin::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

// 60000 collated copies: sending them all would take the program minutes
// even into a closed pipe, so ending soon after the peer has gone shows
// that it stopped.
TEST(PeerGone, EndsTheJobAtOnce) {
    struct Case {
        const char* label;
        size_t close_after;  // messages the peer takes before it goes
    };
    for (const Case c : {Case{"in the job header", 3}, Case{"in the first page's images", 60}}) {
        SCOPED_TRACE(c.label);
        JobFolder folder;
        JobSettings job;
        job.wCopies = 60000;
        job.byCollate = 1;
        job.pages = {a4_page(), a4_page()};
        peer::PeerOptions options;
        options.close_after = c.close_after;
        const auto start = Clock::now();
        const JobRun run = run_job(folder, kSample, job, options);
        const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_FALSE(run.peer.finished);
        EXPECT_EQ(run.peer.messages.size(), c.close_after);
        EXPECT_LT(took.count(), 30) << "the job went on after its peer had gone";
        EXPECT_EQ(folder.program().output(), "");
    }
}

}  // namespace
}  // namespace dravlin::test
