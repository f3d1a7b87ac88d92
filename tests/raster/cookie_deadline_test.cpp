// The alarm that tells MuPDF runs to stop: a deadline passed sets the
// cookie's flag at once, one to come sets it when it passes, and one whose
// run ends first never does, even when the run ends while the alarm sleeps
// to its deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "raster/cookie_deadline.h"

namespace dravlin::raster {
namespace {

using namespace std::chrono_literals;

// Waits, at most `bound`, for the cookie's flag.
bool flagged_within(const fz_cookie& cookie, Clock::duration bound) {
    const auto until = Clock::now() + bound;
    while (std::atomic_ref<const int>(cookie.abort).load() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(1ms);
    return std::atomic_ref<const int>(cookie.abort).load() != 0;
}

struct DeadlineCase {
    const char* name;
    Clock::duration from_now;  // the deadline
    bool flagged;              // whether the flag is set while the run goes on
};

void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.name; }

class Deadlines : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(Deadlines, SetTheFlagWhenTheyPass) {
    const DeadlineCase& c = GetParam();
    fz_cookie cookie{};
    const CookieDeadline deadline(&cookie, Clock::now() + c.from_now);
    EXPECT_EQ(flagged_within(cookie, 10s > c.from_now ? c.from_now + 5s : 1s), c.flagged);
    EXPECT_EQ(deadline.passed(), c.flagged);
}

INSTANTIATE_TEST_SUITE_P(Table, Deadlines,
                         ::testing::Values(DeadlineCase{"Passed", -1s, true}, DeadlineCase{"Now", 0s, true},
                                           DeadlineCase{"Soon", 20ms, true}, DeadlineCase{"InAnHour", 1h, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs that end while the alarm sleeps to their deadline, from several
// threads: the alarm goes on to the next, and no flag of theirs is set.
TEST(Deadlines, RunsEndingBeforeTheirDeadline) {
    std::vector<std::thread> runs;
    for (int t = 0; t < 4; ++t) {
        runs.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                fz_cookie cookie{};
                {
                    const CookieDeadline deadline(&cookie, Clock::now() + 1h + std::chrono::microseconds(i));
                    if (i % 100 == 0) std::this_thread::sleep_for(1ms);
                }
                EXPECT_EQ(cookie.abort, 0);
            }
        });
    }
    for (std::thread& run : runs) run.join();
    fz_cookie last{};
    const CookieDeadline deadline(&last, Clock::now() + 20ms);
    EXPECT_TRUE(flagged_within(last, 10s));
}

}  // namespace
}  // namespace dravlin::raster
