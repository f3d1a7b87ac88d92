// Every page of every corpus file laid out on sheets by the program: the
// pages in reverse order and chosen pages are the plain job's own pages,
// pixel for pixel.

#if defined(XPS2PXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/page_raster.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;

class CorpusSheets : public test::CommandTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == test::kNoCorpusFile) GTEST_SKIP() << "no test corpus in " << test::corpus_dir();
        test::CommandTest::SetUp();
    }

    // The pages of a conversion of the file with `options`, as pxlinspect
    // draws them.
    std::vector<test::Raster> pages_of(const std::string& name, std::vector<std::string> options) {
        options.insert(options.end(), {test::corpus_file(GetParam()), "-o", output().string()});
        const test::Outcome r = xps2pxl(options);
        EXPECT_TRUE(r.exited(0)) << name << ": " << r.err;
        const fs::path folder = root_ / name;
        const test::Outcome shown = run(PXLINSPECT_BIN, {"--pgm", folder.string(), output().string()});
        EXPECT_TRUE(shown.exited(0)) << shown.err;
        return test::read_pgm_pages(folder);
    }
};

TEST_P(CorpusSheets, ChosenAndReversedPagesAreThePlainJobsPages) {
    const std::vector<test::Raster> plain = pages_of("plain", {});
    ASSERT_FALSE(plain.empty());
    const std::vector<test::Raster> reversed = pages_of("reversed", {"--layout", "outputorder=reverse"});
    ASSERT_EQ(reversed.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const test::Raster& page = reversed[plain.size() - 1 - i];
        EXPECT_TRUE(page.width == plain[i].width && page.height == plain[i].height && page.pixels == plain[i].pixels)
            << "page " << i + 1 << " of " << plain.size();
    }
    if (plain.size() < 5) return;
    const std::vector<test::Raster> chosen = pages_of("chosen", {"--pages", "2-3,5"});
    ASSERT_EQ(chosen.size(), 3u);
    const size_t pages[] = {1, 2, 4};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(chosen[i].pixels == plain[pages[i]].pixels) << "page " << pages[i] + 1;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusSheets, ::testing::ValuesIn(test::corpus_names()), test::corpus_test_name);

}  // namespace
}  // namespace dravlin

#endif
