// A job stopped in the middle of a page, by a stop signal to the front end
// (a cancel in CUPS) or by dravlin's end: what was sent to a pipe ends as a
// whole job, which pxlinspect reads to its PJL trailer, so the printer is
// never left inside a job.

#if defined(XPS2PXL_BIN) && defined(XPSTOPXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::read_file;

enum class Stop { TermTheFrontEnd, KillDravlin };

struct CutJob {
    const char* name;
    bool filter;     // xpstopxl as the scheduler runs it, else xps2pxl -o -
    Stop stop;
    int exit_code;   // -1: ended by SIGTERM
    const char* said;  // a line of its standard error
};

void PrintTo(const CutJob& job, std::ostream* os) { *os << job.name; }

const CutJob kCutJobs[] = {
    {"Xps2pxlTerminated", false, Stop::TermTheFrontEnd, -1, "xps2pxl: interrupted"},
    {"Xps2pxlDravlinKilled", false, Stop::KillDravlin, 1, "xps2pxl: dravlin was ended by signal 9 (Killed) after"},
    {"FilterCancelled", true, Stop::TermTheFrontEnd, 0, "INFO: cancelled"},
    {"FilterDravlinKilled", true, Stop::KillDravlin, 1, "ERROR: dravlin was ended by signal 9 (Killed) after"},
};

class CutStream : public test::CommandTest, public ::testing::WithParamInterface<CutJob> {};

TEST_P(CutStream, EndsAsAWholeJob) {
    const CutJob& job = GetParam();
    const std::string doc = test::fixture(test::Fixture::NoisePages);
    const std::vector<std::string> args = job.filter
                                              ? std::vector<std::string>{XPSTOPXL_BIN, "7", "someone", "noise", "1", "", doc}
                                              : std::vector<std::string>{XPS2PXL_BIN, doc, "-o", "-"};
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    test::Child child(args, tmp(), {}, root_ / "stderr", pipe_fds[1]);
    close(pipe_fds[1]);
    // The reader takes the stream as a printer's connection would.
    std::atomic<size_t> received{0};
    std::string stream;
    std::thread reader([&] {
        char chunk[65536];
        ssize_t n;
        while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
            if (n <= 0) continue;
            stream.append(chunk, static_cast<size_t>(n));
            received = stream.size();
        }
        close(pipe_fds[0]);
    });
    // Well into the job: its first pages are out, more are coming.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (received < (size_t{3} << 20) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::vector<pid_t> dravlin = test::children_of(child.pid());
    if (job.stop == Stop::TermTheFrontEnd) {
        kill(child.pid(), SIGTERM);
    } else {
        ASSERT_EQ(dravlin.size(), 1u);
        kill(dravlin[0], SIGKILL);
    }
    const auto status = child.wait(60000);
    reader.join();
    const std::string err = read_file(root_ / "stderr");
    ASSERT_TRUE(status.has_value());
    if (job.exit_code < 0) {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << err;
    } else {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == job.exit_code) << err;
    }
    EXPECT_FALSE(test::lines_starting(err, job.said).empty()) << err;
    // What the printer got is a whole job, of fewer pages than the document's twelve.
    ASSERT_GE(stream.size(), size_t{3} << 20);
    const fs::path got = root_ / "got.pxl";
    std::ofstream(got, std::ios::binary) << stream;
    const std::string text = inspect(got);
    const size_t pages = test::lines_starting(text, "page ").size();
    EXPECT_GE(pages, 1u) << text;
    EXPECT_LT(pages, 12u) << text;
    EXPECT_TRUE(stream.ends_with("\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X"));
}

INSTANTIATE_TEST_SUITE_P(Stops, CutStream, ::testing::ValuesIn(kCutJobs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN && XPSTOPXL_BIN && PXLINSPECT_BIN
