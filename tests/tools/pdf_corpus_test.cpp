// Files of the test corpus as PDF, written by mutool convert into the
// test's own folder: the stream is the same on one core and on all, at
// --memory 64m, 128m and 1g (the PJL DATE and TIME lines aside), and its
// pages carry the pixels of the reference render of that PDF. Their images
// are uncompressed, and held as the PDF holds them would take several times
// what their XPS files do; the chart file's and the gradient file's PDFs
// print at the budgets their XPS files print at.

#if defined(XPS2PXL_BIN)

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/job_run.h"
#include "support/print_stream.h"
#include "support/reference_render.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

// The budgets tried: the default, the least and a large one; a build with
// a sanitizer, whose shadow memory the budget counts, is given four times
// as much.
#if defined(DRAVLIN_SANITIZED)
constexpr const char* kBudgets[] = {"512m", "256m", "4g"};
#else
constexpr const char* kBudgets[] = {"128m", "64m", "1g"};
#endif
constexpr const char* kDefaultBudget = kBudgets[0];
constexpr const char* kLeastBudget = kBudgets[1];

class PdfCorpus : public test::CommandTest {
protected:
    // The corpus file `name` written as PDF by mutool into a folder of the
    // test's own; empty, the test skipped, without the corpus.
    std::string pdf_of(const std::string& name) {
        const std::string xps = test::corpus_file(name);
        if (!test::corpus_available() || !std::filesystem::exists(xps)) {
            skip_without_corpus();
            return {};
        }
        const std::string pdf = pdfs_.file(name + ".pdf");
        const test::Outcome made = run("/usr/bin/mutool", {"convert", "-o", pdf, xps});
        EXPECT_TRUE(made.exited(0)) << made.err;
        return made.exited(0) ? pdf : std::string();
    }

    // The stream of `pdf` at `budget`, on core 0 alone with `one_core`;
    // empty when xps2pxl fails.
    std::string stream_of(const std::string& pdf, const char* budget, bool one_core) {
        const std::vector<std::string> args = {"--memory", budget, pdf, "-o", output().string()};
        const test::Outcome r = one_core ? run("/usr/bin/taskset", with_front({"-c", "0", XPS2PXL_BIN}, args))
                                         : xps2pxl(args);
        EXPECT_TRUE(r.exited(0)) << "--memory " << budget << (one_core ? " on one core: " : ": ") << r.err;
        return r.exited(0) ? test::read_file(output()) : std::string();
    }

private:
    static std::vector<std::string> with_front(std::vector<std::string> front, const std::vector<std::string>& rest) {
        front.insert(front.end(), rest.begin(), rest.end());
        return front;
    }
    void skip_without_corpus() { GTEST_SKIP() << "no test corpus at " << test::corpus_dir(); }
    test::TempFolder pdfs_{"dravlin-pdf"};
};

class PdfCorpusFile : public PdfCorpus, public ::testing::WithParamInterface<std::string> {};

TEST_P(PdfCorpusFile, TheStreamIsTheSameForEveryBudgetAndCoreCountAndHasTheReferencePixels) {
    const std::string pdf = pdf_of(GetParam());
    if (IsSkipped() || pdf.empty()) return;
    const std::string first = stream_of(pdf, kDefaultBudget, false);
    ASSERT_FALSE(first.empty());
    const std::string reference = test::without_time(first);
    for (const char* budget : kBudgets) {
        for (const bool one_core : {false, true}) {
            if (budget == kDefaultBudget && !one_core) continue;
            EXPECT_TRUE(test::without_time(stream_of(pdf, budget, one_core)) == reference)
                << "--memory " << budget << (one_core ? " on one core" : "");
        }
    }
    const test::PxlStream parsed = test::read_print_stream(first);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_FALSE(parsed.pages.empty());
    for (size_t i = 0; i < parsed.pages.size(); ++i) {
        const test::PxlPage& page = parsed.pages[i];
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::vector<uint8_t> want =
            test::reference_grey_page(pdf, static_cast<int>(i), page.width, page.height, true);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(test::raster_mismatch(page.grey, want, page.width), "");
    }
}

// The files with images, masks and gradients, and one of text alone.
INSTANTIATE_TEST_SUITE_P(Corpus, PdfCorpusFile,
                         ::testing::Values("charts-3pages-png-opacitymask.xps", "minbar-brushes-gradients.xps",
                                           "minbar-transforms-clipping.xps", "colour-photos-5pages-letter.xps",
                                           "three-documents-mixed-sizes.xps", "brochure-3pages-opacity.xps",
                                           "slides-3pages-10x7.5in-utf16.xps"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Beside the first page's recording, the drawing of the chart PDF's pages
// ran out of the default budget; the gradient PDF's page held 52 MiB of
// samples.
TEST_F(PdfCorpus, TheChartsPrintAtTheDefaultBudgetAndTheGradientsAt64m) {
    const std::string charts = pdf_of("charts-3pages-png-opacitymask.xps");
    if (IsSkipped() || charts.empty()) return;
    EXPECT_FALSE(stream_of(charts, kDefaultBudget, false).empty());
    EXPECT_FALSE(stream_of(charts, kDefaultBudget, true).empty());
    const std::string gradients = pdf_of("minbar-brushes-gradients.xps");
    ASSERT_FALSE(gradients.empty());
    EXPECT_FALSE(stream_of(gradients, kLeastBudget, false).empty());
    EXPECT_FALSE(stream_of(gradients, kLeastBudget, true).empty());
}

}  // namespace
}  // namespace dravlin

#endif
