// The input's probe run in a child process gives what it gives in this one,
// for good documents and damaged ones.
#include "convert/input_probe.h"

#include "app/probe_mode.h"
#include "convert/apart.h"

#include <gtest/gtest.h>

#include "raster/page_time.h"
#include "support/fixtures.h"

namespace dravlin {
namespace {

using test::Fixture;

TEST(XpsProbe, InAChildProcessAsInThisOne) {
    use_dravlin(DRAVLIN_BIN);
    for (Fixture file : {Fixture::Sample, Fixture::A5Pages, Fixture::Custom150x180mm, Fixture::Empty,
                         Fixture::ZipNotXps, Fixture::TruncatedZip, Fixture::MissingPagePart, Fixture::MalformedPage}) {
        const std::string path = test::fixture(file);
        const XpsProbe here = probe_xps(path);
        const XpsProbe apart = probe_xps_apart(path, raster::kDefaultPageTimeLimit);
        EXPECT_EQ(apart.opened, here.opened) << path;
        EXPECT_EQ(apart.bad_page, here.bad_page) << path;
        EXPECT_EQ(apart.error, here.error) << path;
        ASSERT_EQ(apart.pages.size(), here.pages.size()) << path;
        for (size_t i = 0; i < here.pages.size(); ++i) {
            EXPECT_EQ(apart.pages[i].width, here.pages[i].width) << path << " page " << i;
            EXPECT_EQ(apart.pages[i].height, here.pages[i].height) << path << " page " << i;
        }
    }
    EXPECT_FALSE(probe_xps_apart("/nonexistent/file.xps", raster::kDefaultPageTimeLimit).opened);
}

// What the probe found of a file that needs a password, or that MuPDF
// repaired, comes back from the child whole; an answer with flags the
// probe never sets is no answer.
TEST(XpsProbe, TheAnswerKeepsLockedAndRepaired) {
    for (const bool locked : {false, true}) {
        for (const bool repaired : {false, true}) {
            XpsProbe probe;
            probe.format = InputFormat::Pdf;
            probe.locked = locked;
            probe.repaired = repaired;
            XpsProbe back;
            ASSERT_TRUE(decode_probe(encode_probe(probe), &back));
            EXPECT_EQ(back.locked, locked);
            EXPECT_EQ(back.repaired, repaired);
        }
    }
    std::string answer = encode_probe(XpsProbe{});
    answer[2] = 4;  // the flags byte, after opened and format
    XpsProbe back;
    EXPECT_FALSE(decode_probe(answer, &back));
}

}  // namespace
}  // namespace dravlin
