// The start of a job's stream: the PJL header, then the session and its
// data source, each item one sink call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobinfo/job_info.h"
#include "pjl/job_start.h"
#include "support/stream_calls.h"

namespace dravlin {
namespace {

using Calls = std::vector<std::string>;

TEST(JobStart, HeaderThenSessionThenDataSource) {
    _PRINTJOB_INFO job{};
    job.wCopies = 1;
    job.dwPageCount = 1;
    const Calls calls = test::hex_calls([&job] { PCLXL_WriteBeginJob(u"doc", u"owner", &job, 0); });
    // 29 header writes (owner and host present), 4 for the session, 3 for the data source.
    ASSERT_EQ(calls.size(), 29u + 4u + 3u);
    EXPECT_EQ(calls.front(), "1B 25 2D 31 32 33 34 35 58");
    EXPECT_EQ(calls[28], "00 0A");
    const Calls tail(calls.begin() + 29, calls.end());
    EXPECT_EQ(tail, (Calls{"C0 00 F8 86", "D1 58 02 58 02 F8 89", "C0 03 F8 8F", "41", "C0 00 F8 88",
                           "C0 01 F8 82", "48"}));
}

}  // namespace
}  // namespace dravlin
