// Job states read from a private CUPS scheduler.
#include "platform/spooler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/text.h"
#include "support/private_cups.h"

namespace dravlin::platform {
namespace {

// The status once it equals `want`, or the last one read within a few seconds.
uint32_t status_when(const char16_t* queue, uint32_t job, uint32_t want) {
    uint32_t status = spooler_job_status(queue, job);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (status != want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = spooler_job_status(queue, job);
    }
    return status;
}

TEST(Spooler, JobStatesFromTheScheduler) {
    test::PrivateCups cups;
    if (!test::PrivateCups::possible()) GTEST_SKIP() << "a private cupsd needs root and cupsd";
    ASSERT_TRUE(cups.available()) << "the private cupsd did not start: " << cups.failure();
    ASSERT_TRUE(cups.add_queue("dravlin_q"));
    ASSERT_TRUE(cups.stop_queue("dravlin_q"));  // a released job then stays pending
    std::string file = cups.socket_path() + ".txt";
    std::ofstream(file) << "a page\n";

    int held = cups.submit_held_job("dravlin_q", file);
    int canceled = cups.submit_held_job("dravlin_q", file);
    int released = cups.submit_held_job("dravlin_q", file);
    ASSERT_GT(held, 0);
    ASSERT_GT(canceled, 0);
    ASSERT_GT(released, 0);

    EXPECT_EQ(spooler_job_status(u"dravlin_q", held), JOB_STATUS_PAUSED);
    ASSERT_TRUE(cups.cancel_job(canceled));
    EXPECT_EQ(status_when(u"dravlin_q", canceled, JOB_STATUS_DELETING), JOB_STATUS_DELETING);
    ASSERT_TRUE(cups.release_job(released));
    EXPECT_EQ(status_when(u"dravlin_q", released, 0), 0u);
    EXPECT_EQ(spooler_job_status(u"dravlin_q", 999999), 0u);  // no such job
    EXPECT_EQ(spooler_job_status(u"", held), 0u);
    EXPECT_EQ(spooler_job_status(u"dravlin_q", held), JOB_STATUS_PAUSED);  // unchanged by the others
}

TEST(Spooler, NoSchedulerGivesZero) {
    // A socket path nobody listens on, and an empty printer name: 0 without
    // waiting for any answer.
    setenv("CUPS_SERVER", "/nonexistent/dravlin-cups.sock", 1);
    EXPECT_EQ(spooler_job_status(u"dravlin_q", 1), 0u);
    EXPECT_EQ(spooler_job_status(u"", 1), 0u);
    EXPECT_EQ(spooler_job_status(nullptr, 1), 0u);
}

}  // namespace
}  // namespace dravlin::platform
