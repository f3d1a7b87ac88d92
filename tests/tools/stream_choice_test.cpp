// The stream's choices end to end: xps2pxl with --compression and
// --skip-white runs the real dravlin, and pxlinspect checks each stream and
// that it prints as the exact stream does.

#if defined(XPS2PXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::Fixture;
using test::Outcome;
using StreamChoiceTest = test::CommandTest;

using test::without_time;

// The search resumes one character after each hit, so two adjacent lines can share a newline:
// "\nEndPage\n" is found twice in "\nEndPage\nEndPage\n".
size_t count_of(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The name labels the trace and becomes the stem of the output file; the options go in front of
// the input path.
struct Choice {
    const char* name;
    std::vector<std::string> options;
};

// Order matters inside each list: the test looks for --compression first with its value second,
// and for --skip-white last.
const Choice kChoices[] = {
    {"packbits", {"--compression", "packbits"}},
    {"deltarow", {"--compression", "deltarow"}},
    {"skip-white", {"--skip-white"}},
    {"both", {"--compression", "deltarow", "--skip-white"}},
};

TEST_F(StreamChoiceTest, EveryChoicePrintsAsTheExactStream) {
    struct Case {
        Fixture fixture;
        const char* name;
    };
    const Case cases[] = {{Fixture::Sample, "sample"}, {Fixture::BlankLetter, "blank Letter page"},
                          {Fixture::A5Pages, "three A5 pages"}};
    const fs::path streams = root_ / "streams";
    fs::create_directory(streams);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference is made with no choice at all, and is overwritten for each fixture.
        const fs::path exact = streams / "exact.pxl";
        ASSERT_TRUE(xps2pxl({test::fixture(c.fixture), "-o", exact}).exited(0));
        const std::string exact_bytes = test::read_file(exact);
        for (const Choice& choice : kChoices) {
            SCOPED_TRACE(choice.name);
            const fs::path made = streams / (std::string(choice.name) + ".pxl");
            std::vector<std::string> args = choice.options;
            args.insert(args.end(), {test::fixture(c.fixture), "-o", made});
            const Outcome r = xps2pxl(args);
            ASSERT_TRUE(r.exited(0)) << r.err;
            // The exit status tells whether the two streams print alike; the text on standard
            // output is what the counts below search.
            const Outcome same = run(PXLINSPECT_BIN, {"--text", "--same-print", exact, made});
            EXPECT_TRUE(same.exited(0)) << same.err;
            const std::string bytes = test::read_file(made);
            EXPECT_LE(bytes.size(), exact_bytes.size());
            // For the lone --skip-white the first comparison fails, so options[1] is never read
            // past the end of a one-element list. "both" sets this flag and the next.
            const bool delta_row = choice.options.front() == "--compression" && choice.options[1] == "deltarow";
            const bool skip_white = choice.options.back() == "--skip-white";
            if (!delta_row) {
                EXPECT_EQ(count_of(same.out, "eDeltaRowCompression"), 0u);
            }
            // Only "packbits" gets here: naming it must give the same bytes as giving no option,
            // apart from the time.
            if (!delta_row && !skip_white) {
                EXPECT_EQ(without_time(bytes), without_time(exact_bytes));
            }
            if (c.fixture == Fixture::BlankLetter) {
                // The page is still begun and ended; its 13 white bands
                // code small in DeltaRow, and are left out when asked.
                EXPECT_EQ(count_of(same.out, "\nBeginPage\n"), 1u);
                EXPECT_EQ(count_of(same.out, "\nEndPage\n"), 1u);
                // The newlines around the word make it match a whole line, not part of a longer
                // one.
                EXPECT_EQ(count_of(same.out, "\nBeginImage\n"), skip_white ? 0u : 13u);
                if (delta_row && !skip_white) {
                    // "both" is left out because it sends no images on a blank page, so there is
                    // no compression mode to count.
                    EXPECT_EQ(count_of(same.out, "CompressMode eDeltaRowCompression"), 13u);
                }
                if (skip_white) {
                    EXPECT_LE(bytes.size(), 2048u);
                }
            }
            // The sample must really shrink; the general check above also accepts equal sizes.
            if (c.fixture == Fixture::Sample && delta_row) {
                EXPECT_GT(count_of(same.out, "CompressMode eDeltaRowCompression"), 0u);
                EXPECT_LT(bytes.size(), exact_bytes.size());
            }
        }
    }
}

// The choice reaches dravlin only as xps2pxl makes it: variables of the
// same names in xps2pxl's own environment are not passed on.
TEST_F(StreamChoiceTest, XpsToPxlPassesOnlyItsOwnChoice) {
    const fs::path exact = root_ / "exact.pxl";
    ASSERT_TRUE(xps2pxl({test::fixture(Fixture::BlankLetter), "-o", exact}).exited(0));
    // env sets both variables for xps2pxl alone. A blank page shows any leak: skipping white would
    // drop its 13 images, and the bytes would no longer match the reference.
    const Outcome r = run("/usr/bin/env", {"DRAVLIN_COMPRESSION=deltarow", "DRAVLIN_SKIP_WHITE=1", XPS2PXL_BIN, "-q",
                                           test::fixture(Fixture::BlankLetter), "-o", output()});
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_EQ(without_time(test::read_file(output())), without_time(test::read_file(exact)));
}

TEST_F(StreamChoiceTest, UnknownCompressionIsAUsageError) {
    const Outcome r = xps2pxl({"--compression", "lzw", test::fixture(Fixture::BlankLetter), "-o", output()});
    // Status 2 sets a usage error apart from a job that fails, which exits with 1.
    EXPECT_TRUE(r.exited(2));
    EXPECT_NE(r.err.find("--compression (packbits or deltarow)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dravlin

#endif
