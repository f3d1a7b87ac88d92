// Images whose decoders take their buffers outside MuPDF's count (openjpeg's
// for JPEG 2000, libjpeg's for a progressive JPEG), small files whose
// headers say 40000 x 40000 or 20000 x 20000: the page fails as needing more
// memory than the job's budget allows, before any decoder starts, and the
// job's memory stays within its budget.

#if defined(XPS2PXL_BIN)

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "pdf_file.h"
#include "support/command_run.h"
#include "support/image_headers.h"
#include "support/test_files.h"
#include "xps_package.h"

namespace dravlin {
namespace {

// A letter page showing a JPEG 2000 image of one grey component, `side` x
// `side`, whose dictionary says 1 x 1.
std::string jpx_pdf(uint32_t side) {
    const std::string image = test::jpx_codestream(side, side);
    const std::string content = "q 500 0 0 500 50 50 cm /Im0 Do Q";
    return pdf::file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 5 0 R >> "
                      ">> /Contents 4 0 R >>",
                      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                      "/DeviceGray /Filter /JPXDecode /Length " +
                          std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream"});
}

// A page showing a progressive JPEG of three components, `side` x `side`.
std::string jpeg_xps(uint16_t side) {
    const std::string image = "Resources/big.jpg";
    return xps::package({xps::image_page("816", "1056", "400", "400", image, side, side)},
                        {{image, test::jpeg_headers(0xFFC2, side, side, "\x11\x11\x11")}});
}

struct Bomb {
    const char* name;
    std::string (*file)();
    const char* suffix;
};

class DecoderBomb : public test::CommandTest, public ::testing::WithParamInterface<Bomb> {};

TEST_P(DecoderBomb, FailsThePageWithinTheBudget) {
    const std::string file = GetParam().file();
    ASSERT_LT(file.size(), 4096u) << "a small file";
    const std::string input = (root_ / (std::string("bomb") + GetParam().suffix)).string();
    test::write_file(input, file);
    const test::Outcome r = xps2pxl({"--memory", "32m", input, "-o", output()});
    EXPECT_TRUE(r.exited(1)) << r.err;
    EXPECT_NE(r.err.find("page 1 cannot be rendered: it needs more memory than the job's budget of 32 MiB allows"),
              std::string::npos)
        << r.err;
#if !defined(DRAVLIN_SANITIZED)  // whose shadow memory no budget counts
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 32L * 1024) << "kilobytes at the peak, within the budget";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Images, DecoderBomb,
    ::testing::Values(Bomb{"Jpeg2000In40000Squared", [] { return jpx_pdf(40000); }, ".pdf"},
                      Bomb{"ProgressiveJpegIn20000Squared", [] { return jpeg_xps(20000); }, ".xps"},
                      Bomb{"ProgressiveJpegIn40000Squared", [] { return jpeg_xps(40000); }, ".xps"}),
    [](const ::testing::TestParamInfo<Bomb>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin

#endif
