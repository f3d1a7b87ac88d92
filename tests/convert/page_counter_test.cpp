// xps2pxl's page count of a stream as it passes, against the program's real
// streams cut into pieces of every size, and against streams it cannot read.
#include "convert/page_counter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_run.h"

namespace dravlin {
namespace {

const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

// What the callback reported, in order; both vectors grow together, so the same index is the same
// page.
struct Seen {
    std::vector<uint64_t> pages;
    std::vector<uint32_t> copies;
};

// Feeds `stream` in pieces of `piece` bytes.
Seen count(const std::string& stream, size_t piece, bool* readable) {
    Seen seen;
    // The callback writes into `seen` by reference, so `seen` is declared first and outlives the
    // counter.
    PageCounter counter([&](uint64_t page, uint32_t copies) {
        seen.pages.push_back(page);
        seen.copies.push_back(copies);
    });
    // substr cuts the last piece short at the stream's end. `piece` must not be 0, or the loop
    // would never advance.
    for (size_t at = 0; at < stream.size(); at += piece) counter.feed(std::string_view(stream).substr(at, piece));
    EXPECT_EQ(counter.pages(), seen.pages.size());
    *readable = counter.readable();
    return seen;
}

TEST(PageCounter, CountsEveryPageWithItsCopiesWhateverThePieces) {
    struct Case {
        const char* label;
        uint16_t wCopies;
        uint8_t byCollate;
        std::vector<uint32_t> copies;  // of each page in the stream
    };
    // Two pages go in. Uncollated, each passes once carrying its copy count; collated, the set of
    // two passes three times, giving six pages of one copy.
    const Case cases[] = {
        {"one copy", 1, 0, {1, 1}},
        {"copies left to the printer", 3, 0, {3, 3}},
        {"collated copies", 3, 1, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::JobFolder folder;
        JobSettings job;
        job.wCopies = c.wCopies;
        job.byCollate = c.byCollate;
        job.pages = {test::a4_page(), test::letter_page()};
        const test::JobRun run = test::run_job(folder, kSample, job);
        ASSERT_TRUE(run.peer.finished);
        // Pieces of one byte split every item longer than that; the last size feeds the whole
        // stream at once.
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, run.peer.stream().size()}) {
            SCOPED_TRACE(piece);
            bool readable = false;
            const Seen seen = count(run.peer.stream(), piece, &readable);
            EXPECT_TRUE(readable);
            EXPECT_EQ(seen.copies, c.copies);
            // Numbers start at 1 and run on through repeated sets, so three collated copies end at
            // page 6.
            for (size_t i = 0; i < seen.pages.size(); ++i) EXPECT_EQ(seen.pages[i], i + 1);
        }
    }
}

TEST(PageCounter, StopsAtAByteThatIsNoItem) {
    const std::string header = "\x1B%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;3;0\n";
    struct Case {
        const char* label;
        std::string pclxl;
        uint64_t pages;
        bool readable;
    };
    // The lengths are given because a literal with zero bytes would otherwise end at the first. A
    // 0x44 inside an array or embedded data must not count: of the three in the array case, only
    // the last is a page. Pages seen before an unreadable byte stay counted, those after it do
    // not.
    const Case cases[] = {
        {"two pages", std::string("\x43\x44\x43\x44", 4), 2, true},
        {"copies as uint16 before EndPage", std::string("\xC1\x05\x00\xF8\x31\x44", 6), 1, true},
        {"an array is skipped whole", std::string("\xC8\xC1\x02\x00\x44\x44\xF8\x25\x44", 9), 1, true},
        {"embedded data is skipped whole", std::string("\xFA\x02\x00\x00\x00\x44\x44\x44", 8), 1, true},
        {"a byte of no item", std::string("\x44\x30\x44", 3), 1, false},
        {"an array whose length has no tag", std::string("\xC8\x05\x44", 3), 0, false},
        {"nothing after the exit sequence", std::string("\x44\x1B%-12345X\x44", 11), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool readable = false;
        const Seen seen = count(header + c.pclxl, 1, &readable);
        EXPECT_EQ(seen.pages.size(), c.pages);
        EXPECT_EQ(readable, c.readable);
    }
    // The header is 52 bytes long, so pieces of two cut the uint16 between its bytes 05 and 00;
    // the count must still come out as 5.
    bool readable = false;
    EXPECT_EQ(count(header + std::string("\xC1\x05\x00\xF8\x31\x44", 6), 2, &readable).copies,
              std::vector<uint32_t>{5});
}

}  // namespace
}  // namespace dravlin
