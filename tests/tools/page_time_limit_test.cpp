// The time a page may take, as it reaches dravlin: xps2pxl's
// --page-time-limit and, for the filters, DRAVLIN_PAGE_TIME_LIMIT in the
// environment the scheduler gives them. Honest jobs keep their bytes under
// any limit.

#if defined(XPS2PXL_BIN) && defined(XPSTOPXL_BIN)

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/costly_pages.h"
#include "support/fixtures.h"
#include "support/test_files.h"
#include "xps_package.h"

namespace dravlin {
namespace {

using test::without_time;

using PageTimeLimit = test::CommandTest;

TEST_F(PageTimeLimit, AnInvalidLimitIsAUsageError) {
    // The accepted range is 1 to 86400, so 0 and 86401 lie just outside its two ends. The others
    // are not whole numbers, are empty, or are far too large.
    for (const char* bad : {"0", "-1", "abc", "1.5", "86401", "", "999999999999"}) {
        const test::Outcome r =
            xps2pxl({"--page-time-limit", bad, test::fixture(test::Fixture::Sample), "-o", output()});
        // Status 2 marks a usage error, as opposed to status 1 for a job that failed.
        EXPECT_TRUE(r.exited(2)) << "'" << bad << "'";
        EXPECT_NE(r.err.find("for --page-time-limit"), std::string::npos) << r.err;
    }
}

class HonestJob : public PageTimeLimit, public ::testing::WithParamInterface<test::Fixture> {};

TEST_P(HonestJob, KeepsItsStreamUnderEveryLimit) {
    const std::string input = test::fixture(GetParam());
    const test::Outcome first = xps2pxl({input, "-o", output()});
    ASSERT_TRUE(first.exited(0)) << first.err;
    // Each later run writes to the same output path, so the reference is read into memory before
    // the next run replaces it. The time is taken out because it differs from run to run.
    const std::string reference = without_time(test::read_file(output()));
    // Without this check, a run that wrote nothing would compare equal to other empty outputs and
    // the test would prove nothing.
    ASSERT_FALSE(reference.empty());
    for (const char* limit : {"30", "600", "86400"}) {
        const test::Outcome r = xps2pxl({"--page-time-limit", limit, input, "-o", output()});
        ASSERT_TRUE(r.exited(0)) << limit << ": " << r.err;
        EXPECT_TRUE(without_time(test::read_file(output())) == reference) << "--page-time-limit " << limit;
    }
    // The variable is set in the test's own process, so it is removed straight after the run and
    // ahead of the ASSERT, which returns on failure and would otherwise leave the limit set for
    // later tests.
    setenv("DRAVLIN_PAGE_TIME_LIMIT", "30", 1);
    const test::Outcome from_environment = xps2pxl({input, "-o", output()});
    unsetenv("DRAVLIN_PAGE_TIME_LIMIT");
    ASSERT_TRUE(from_environment.exited(0)) << from_environment.err;
    EXPECT_TRUE(without_time(test::read_file(output())) == reference) << "DRAVLIN_PAGE_TIME_LIMIT=30";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HonestJob, ::testing::Values(test::Fixture::Sample, test::Fixture::PdfSixLetter));

// The filter run by hand as the scheduler runs it, with the administrator's
// DRAVLIN_PAGE_TIME_LIMIT (or none) in its environment.
struct FilterCase {
    const char* name;
    std::vector<std::string> env;
    bool costly;            // the document of 5000 fills, else the sample
    int status;             // the filter's exit status
    // An empty string means that no further line is expected; the test skips it.
    const char* logged[2];  // lines on its standard error
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// The first case pairs the shortest limit with the costly document, so that the page overruns and
// the filter fails. The other two fall back to 600 s, and a value that is no number costs a
// warning, not the job.
const FilterCase kFilterCases[] = {
    {"LimitReachesDravlin", {"DRAVLIN_PAGE_TIME_LIMIT=1"}, true, 1,
     {"DEBUG: page time limit 1 s (DRAVLIN_PAGE_TIME_LIMIT=1)",
      "ERROR: page 1 cannot be rendered: it took more than 1 s"}},
    {"NoLimitGiven", {}, false, 0, {"DEBUG: page time limit 600 s (no DRAVLIN_PAGE_TIME_LIMIT)", ""}},
    {"LimitThatIsNone", {"DRAVLIN_PAGE_TIME_LIMIT=ten"}, false, 0,
     {"WARNING: DRAVLIN_PAGE_TIME_LIMIT=ten is no time limit (whole seconds, 1 to 86400): pages may take 600 s", ""}},
};

class FilterTimeLimit : public PageTimeLimit, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTimeLimit, TheAdministratorsLimitIsLoggedAndHeld) {
    const FilterCase& c = GetParam();
    std::string doc = test::fixture(test::Fixture::Sample);
    if (c.costly) {
        doc = root_ / "costly.xps";
        test::write_file(doc, xps::package({test::overdrawn_page(5000)}));
    }
    // The arguments follow the order CUPS uses for its filters: job id, user, title, copies,
    // options and file. The options are empty here, and the case's variables go in last.
    test::Child filter({XPSTOPXL_BIN, "7", "someone", "title", "1", "", doc}, tmp(), root_ / "stdout",
                       root_ / "stderr", -1, {}, c.env);
    const auto status = filter.wait(60000);
    // The wait is bounded to 60000 ms and yields no status when it runs out, so this must stop the
    // test before the status is dereferenced below.
    ASSERT_TRUE(status.has_value()) << "the filter did not end within a minute";
    // WEXITSTATUS has a meaning just for a process that exited, so a filter killed by a signal
    // fails on the first half of the condition.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << test::read_file(root_ / "stderr");
    const std::string err = test::read_file(root_ / "stderr");
    for (const char* line : c.logged) {
        if (*line == '\0') continue;
        EXPECT_TRUE(test::has_line(err, line)) << line << "\n" << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, FilterTimeLimit, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN && XPSTOPXL_BIN
