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
#include "support/test_files.h"
#include "xps_package.h"

namespace dravlin {
namespace {

std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::string segment(unsigned marker, const std::string& body) { return be16(marker) + be16(body.size() + 2) + body; }

// A JPEG 2000 codestream of one grey component whose image and tile size
// header says `side` x `side`, with one empty tile.
std::string j2k_codestream(uint32_t side) {
    const std::string siz = be16(0) + be32(side) + be32(side) + be32(0) + be32(0) + be32(side) + be32(side) + be32(0) +
                            be32(0) + be16(1) + std::string("\x07\x01\x01", 3);
    const std::string cod = std::string("\0\0", 2) + be16(1) + std::string("\x00\x05\x04\x04\x00\x01", 6);
    const std::string qcd = std::string(17, '\x40');
    const std::string sot = be16(0) + be32(0) + std::string("\x00\x01", 2);
    return be16(0xFF4F) + segment(0xFF51, siz) + segment(0xFF52, cod) + segment(0xFF5C, qcd) + segment(0xFF90, sot) +
           be16(0xFF93) + std::string(16, '\0') + be16(0xFFD9);
}

// A letter page showing that codestream as a JPEG 2000 image whose
// dictionary says 1 x 1.
std::string jpx_pdf(uint32_t side) {
    const std::string image = j2k_codestream(side);
    const std::string content = "q 500 0 0 500 50 50 cm /Im0 Do Q";
    return pdf::file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 5 0 R >> "
                      ">> /Contents 4 0 R >>",
                      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                      "/DeviceGray /Filter /JPXDecode /Length " +
                          std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream"});
}

// The headers of a progressive JPEG of three components, `side` x `side`,
// with one empty scan.
std::string progressive_jpeg(uint16_t side) {
    const std::string dqt = std::string(1, '\0') + std::string(64, '\x01');
    const std::string sof = "\x08" + be16(side) + be16(side) + std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    const std::string dht = std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0');
    const std::string sos = std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 10);
    return be16(0xFFD8) + segment(0xFFDB, dqt) + segment(0xFFC2, sof) + segment(0xFFC4, dht) + segment(0xFFDA, sos) +
           std::string(64, '\0') + be16(0xFFD9);
}

std::string jpeg_xps(uint16_t side) {
    const std::string image = "Resources/big.jpg";
    return xps::package({xps::image_page("816", "1056", "400", "400", image, side, side)},
                        {{image, progressive_jpeg(side)}});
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
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 32L * 1024) << "kilobytes at the peak, within the budget";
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
