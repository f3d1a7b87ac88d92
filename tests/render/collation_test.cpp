// Copies end to end: collated copies replayed from the collate file, the
// rest left to the printer's page copy count.
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/job_run.h"
#include "support/print_stream.h"

namespace dravlin::test {
namespace {

namespace fs = std::filesystem;

const char kOpenDataSourceEnd[] = "\xC0\x01\xF8\x82\x48";
const std::string kSessionEnd = std::string("\x49\x42\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X");

std::set<std::string> collate_files() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/var/tmp/Morvel", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("xps", 0) == 0) names.insert(name);
    }
    return names;
}

// Collate files that appeared since `before` and are still there after a
// while (other tests' jobs may be running now).
std::set<std::string> left_behind(const std::set<std::string>& before) {
    std::set<std::string> left;
    for (int waited = 0; waited <= 20000; waited += 50) {
        left.clear();
        for (const std::string& n : collate_files()) {
            if (!before.count(n)) left.insert(n);
        }
        if (left.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return left;
}

struct CopiesCase {
    const char* name;
    uint16_t wCopies;
    uint8_t byCollate;
    int page_copies;  // on every page's EndPage
    int copies_sent;  // times the page bytes appear
};

class Copies : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(Copies, StreamCarriesTheCopies) {
    const CopiesCase& c = GetParam();
    JobFolder folder;
    JobSettings job;
    job.wCopies = c.wCopies;
    job.byCollate = c.byCollate;
    job.pages = {table_page(13, 11, 1480, 2100), table_page(23, 9, 2100, 2970), letter_page()};
    const std::set<std::string> before = collate_files();
    const JobRun run = run_job(folder, fixture(Fixture::Sample), job);
    ASSERT_TRUE(run.peer.finished);
    const std::string stream = run.peer.stream();
    const PxlStream parsed = read_print_stream(stream);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const std::vector<PxlPage>& pages = parsed.pages;
    ASSERT_EQ(pages.size(), 3u * c.copies_sent);
    for (const PxlPage& p : pages) EXPECT_EQ(p.copies, c.page_copies);

    // Header | first copy | further copies | session end and trailer.
    const size_t start = stream.find(kOpenDataSourceEnd);
    ASSERT_NE(start, std::string::npos);
    const size_t first = start + 5;
    ASSERT_GE(stream.size(), first + kSessionEnd.size());
    EXPECT_EQ(stream.substr(stream.size() - kSessionEnd.size()), kSessionEnd);
    const std::string copies = stream.substr(first, stream.size() - kSessionEnd.size() - first);
    ASSERT_EQ(copies.size() % c.copies_sent, 0u);
    const size_t length = copies.size() / c.copies_sent;
    for (int k = 1; k < c.copies_sent; ++k) {
        EXPECT_TRUE(copies.compare(k * length, length, copies, 0, length) == 0) << "copy " << k;
    }
    if (c.copies_sent > 1) {
        // The replay: per copy, pieces of 4096 bytes and a shorter last one,
        // then the five calls of the session end: 49 | 42 | UEL | EOJ | UEL.
        const size_t pieces = (length + 4095) / 4096;
        const size_t data = run.peer.messages.size() - 1;  // without RenderJobFinish
        const size_t replay = (c.copies_sent - 1) * pieces;
        ASSERT_GT(data, replay + 5);
        for (size_t i = 0; i < replay; ++i) {
            const size_t piece = i % pieces;
            const size_t expected = piece + 1 < pieces ? 4096 : length - 4096 * (pieces - 1);
            EXPECT_EQ(run.peer.messages[data - 5 - replay + i].size(), expected) << "replay piece " << i;
        }
    }
    EXPECT_TRUE(left_behind(before).empty()) << "collate file left in /var/tmp/Morvel";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Copies,
    ::testing::Values(CopiesCase{"ThreeCollated", 3, 1, 1, 3}, CopiesCase{"ThreeUncollated", 3, 0, 3, 1},
                      CopiesCase{"OneCollated", 1, 1, 1, 1}, CopiesCase{"NoneCollated", 0, 1, 0, 1}),
    [](const ::testing::TestParamInfo<CopiesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin::test
