// MuPDF is linked into dravlin alone: the front door, the filters and the
// stream checker run dravlin for what needs MuPDF and hold none of its code
// (or of its fonts) themselves.
#if defined(XPS2PXL_BIN) && defined(XPSTOPXL_BIN) && defined(PDFTOPXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <string>

#include "support/test_files.h"

namespace dravlin {
namespace {

// One of the messages of MuPDF's ZIP reader, which every program that
// links MuPDF carries, stripped or not.
bool holds_mupdf(const std::string& program) {
    return test::read_file(program).find("cannot find end of central directory") != std::string::npos;
}

TEST(MuPdfOnce, OnlyDravlinHoldsIt) {
    EXPECT_TRUE(holds_mupdf(DRAVLIN_BIN));
    for (const char* program : {XPS2PXL_BIN, XPSTOPXL_BIN, PDFTOPXL_BIN, PXLINSPECT_BIN})
        EXPECT_FALSE(holds_mupdf(program)) << program;
}

}  // namespace
}  // namespace dravlin

#endif
