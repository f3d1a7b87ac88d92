// xps2pxl's probe run in a child process gives what it gives in this one,
// for good documents and damaged ones.
#include "xps2pxl/xps_probe.h"

#include "xps2pxl/apart.h"

#include <gtest/gtest.h>

#include "raster/page_time.h"
#include "support/fixtures.h"

namespace dravlin {
namespace {

using test::Fixture;

TEST(XpsProbe, InAChildProcessAsInThisOne) {
    // Names the program for the child process, so it comes before the first probe_xps_apart call.
    xps2pxl::use_dravlin(DRAVLIN_BIN);
    for (Fixture file : {Fixture::Sample, Fixture::A5Pages, Fixture::Custom150x180mm, Fixture::Empty,
                         Fixture::ZipNotXps, Fixture::TruncatedZip, Fixture::MissingPagePart, Fixture::MalformedPage}) {
        const std::string path = test::fixture(file);
        // The direct probe supplies the expected values, so the loop checks that the two agree,
        // not what either should say about a fixture.
        const xps2pxl::XpsProbe here = xps2pxl::probe_xps(path);
        const xps2pxl::XpsProbe apart = xps2pxl::probe_xps_apart(path, raster::kDefaultPageTimeLimit);
        EXPECT_EQ(apart.opened, here.opened) << path;
        EXPECT_EQ(apart.bad_page, here.bad_page) << path;
        EXPECT_EQ(apart.error, here.error) << path;
        // Must be an ASSERT: the loop below indexes apart.pages up to here.pages.size() and would
        // read past the end of a shorter list. A mismatch also ends the test, skipping the
        // remaining fixtures.
        ASSERT_EQ(apart.pages.size(), here.pages.size()) << path;
        for (size_t i = 0; i < here.pages.size(); ++i) {
            EXPECT_EQ(apart.pages[i].width, here.pages[i].width) << path << " page " << i;
            EXPECT_EQ(apart.pages[i].height, here.pages[i].height) << path << " page " << i;
        }
    }
    // A missing file has to come back as an unopened result; its error text is not compared.
    EXPECT_FALSE(xps2pxl::probe_xps_apart("/nonexistent/file.xps", raster::kDefaultPageTimeLimit).opened);
}

}  // namespace
}  // namespace dravlin
