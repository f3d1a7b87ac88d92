// The spooler watch against a private CUPS: a job cancelled while its third
// page is received stops after that page; a held job renders to its end.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/job_run.h"
#include "support/print_stream.h"
#include "support/private_cups.h"

namespace dravlin::test {
namespace {

const std::string kBeginPage = "\xF8\x25\x43\x61";  // MediaSize id, BeginPage, PushGS

// Five pages leave two unrendered when the job is cancelled during the third. The queue name is
// widened byte by byte, which is right only for ASCII names.
JobSettings five_page_job(const std::string& queue, int job_id) {
    JobSettings job;
    job.wCopies = 1;
    job.dwJobID = static_cast<uint32_t>(job_id);
    job.szPrinterName = std::u16string(queue.begin(), queue.end());
    for (int i = 0; i < 5; ++i) job.pages.push_back(table_page(13, 11, 1480, 2100));
    return job;
}

class SpoolerWatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping or failing here also keeps the test body from running, so the tests can rely on
        // a live queue and a positive job id.
        if (!PrivateCups::possible()) GTEST_SKIP() << "a private cupsd needs root and cupsd";
        ASSERT_TRUE(cups_.available()) << "the private cupsd did not start: " << cups_.failure();
        ASSERT_TRUE(cups_.add_queue(queue_));
        job_id_ = cups_.submit_held_job(queue_, fixture(Fixture::Sample));
        ASSERT_GT(job_id_, 0);
    }
    PrivateCups cups_;
    const std::string queue_ = "dravlin_watch";
    int job_id_ = 0;
};

TEST_F(SpoolerWatch, CancelledJobStopsAfterThePageAndStartsTheCleanUpScript) {
    JobFolder folder(Kelvo::None, true);
    int begun = 0;
    peer::PeerOptions options;
    options.on_message = [&](size_t, const std::string& m) {
        // A message counts only if it equals these four bytes exactly. The count passes 3 once, so
        // the job is cancelled once, while its third page is still arriving.
        if (m == kBeginPage && ++begun == 3) {
            EXPECT_TRUE(cups_.cancel_job(job_id_));
        }
    };
    const JobRun run = run_job(folder, fixture(Fixture::Sample), five_page_job(queue_, job_id_), options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(run.peer.finished);
    // The stream stops after page 2's EndPage: no CloseDataSource, no
    // EndSession, no trailer.
    const PxlStream parsed = read_print_stream(run.peer.stream());
    // The parse has to fail because the stream stops early, not for some other error; the last
    // operator then shows that the stop fell on a page boundary.
    EXPECT_FALSE(parsed.ok);
    ASSERT_TRUE(parsed.ends_early) << parsed.error;
    EXPECT_EQ(parsed.pages.size(), 3u);  // pages 0 to 2
    ASSERT_FALSE(parsed.ops.empty());
    EXPECT_EQ(parsed.ops.back().tag, pxl::kEndPage);
    EXPECT_TRUE(parsed.trailer.empty());
    // The script's marker may appear only after the program has ended, hence the wait.
    EXPECT_TRUE(folder.wait_for("deleted.marker", 10000)) << "delete.sh was not started";
}

TEST_F(SpoolerWatch, HeldJobRendersToTheEnd) {
    JobFolder folder(Kelvo::None, true);
    // The same folder options and job settings as in the cancelled case, so the cancellation alone
    // accounts for the different outcome.
    const JobRun run = run_job(folder, fixture(Fixture::Sample), five_page_job(queue_, job_id_));
    ASSERT_TRUE(run.exited);
    EXPECT_TRUE(run.peer.finished);
    const PxlStream parsed = read_print_stream(run.peer.stream());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.pages.size(), 5u);
    // The marker must be absent here: a job that ran to its end does not start the clean-up
    // script.
    EXPECT_FALSE(std::filesystem::exists(folder.path("deleted.marker")));
}

}  // namespace
}  // namespace dravlin::test
