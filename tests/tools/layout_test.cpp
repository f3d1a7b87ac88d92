// The layout step: documents through MuPDF's PDF writer and cups-filters'
// pdftopdf, checked by the pages of what comes out.
#include "xps2pxl/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "support/fixtures.h"
#include "xps2pxl/apart.h"
#include "xps2pxl/conversion.h"

namespace dravlin::xps2pxl {
namespace {

using test::Fixture;

// Opens a document in a Conversion, has lay_out() apply an option string, then reads format and
// pages back from the same Conversion, which by then describes the laid out result. Which option
// names count as layout is tested separately, without a document. The page test needs an
// executable pdftopdf and skips without one. The failure test needs none, since it points the
// lookup at a directory that does not exist.
bool have_pdftopdf() { return access(pdftopdf_path().c_str(), X_OK) == 0; }

TEST(Layout, LayoutOptionsAreThoseOfPdftopdf) {
    // PAGE-SET in capitals shows that case does not matter.
    for (const char* name : {"page-ranges", "PAGE-SET", "number-up", "fit-to-page", "print-scaling",
                             "orientation-requested", "mirror", "outputorder", "number-up-layout", "page-border",
                             "page-delivery"})
        EXPECT_TRUE(is_layout_option(name)) << name;
    // Paper, copy and duplex options are not layout; page-range, one letter short, shows that a
    // prefix is not enough.
    for (const char* name : {"media", "PageSize", "copies", "collate", "sides", "Duplex", "page-range", ""})
        EXPECT_FALSE(is_layout_option(name)) << name;
}

// pdftopdf puts every page on one paper: the PPD's choice, or the
// PageSize option's; without either, Letter.
TEST(Layout, PagesAsPdftopdfLaysThemOut) {
    if (!have_pdftopdf()) GTEST_SKIP() << pdftopdf_path() << " (cups-filters) is not installed";
    struct Case {
        Fixture file;
        std::string options;
        size_t pages;
        int32_t width, height;  // of the first page, tenths of a millimetre
    };
    // Page counts follow from the six-page file: 5- leaves pages 5 and 6, odd leaves 1, 3 and 5,
    // and two per sheet makes three sheets.
    const Case cases[] = {
        {Fixture::PdfSixLetter, "page-ranges=2-3", 2, 2159, 2794},
        {Fixture::PdfSixLetter, "page-set=odd PageSize=A4", 3, 2100, 2970},
        {Fixture::PdfSixLetter, "number-up=2 PageSize=Letter", 3, 2159, 2794},
        {Fixture::PdfSixLetter, "page-ranges=5- outputorder=reverse", 2, 2159, 2794},
        {Fixture::Sample, "page-ranges=2 PageSize=A4", 1, 2100, 2970},  // XPS, through MuPDF's PDF writer
        {Fixture::PdfA3, "fit-to-page PageSize=A4", 1, 2100, 2970},
    };
    xps2pxl::use_dravlin(DRAVLIN_BIN);
    for (const Case& c : cases) {
        Conversion conversion;
        std::string error;
        ASSERT_TRUE(conversion.open_input(test::fixture(c.file), &error)) << error;
        LayoutRequest request;
        request.options = c.options;
        ASSERT_TRUE(conversion.lay_out(request, &error)) << c.options << ": " << error;
        EXPECT_EQ(conversion.input_format(), InputFormat::Pdf);
        // Fatal on a mismatch, because pages()[0] is read next and an empty list has no first
        // page.
        ASSERT_EQ(conversion.pages().size(), c.pages) << c.options;
        // The tolerance of 2 is 0.2 mm, room for rounding.
        EXPECT_NEAR(conversion.pages()[0].width, c.width, 2) << c.options;
        EXPECT_NEAR(conversion.pages()[0].height, c.height, 2) << c.options;
    }
}

TEST(Layout, FailuresSayWhy) {
    xps2pxl::use_dravlin(DRAVLIN_BIN);
    Conversion conversion;
    std::string error;
    ASSERT_TRUE(conversion.open_input(test::fixture(Fixture::PdfTwoA4), &error)) << error;
    const char* saved = std::getenv("CUPS_SERVERBIN");
    // Copied before setenv(), which may invalidate the pointer getenv() returned; afterwards saved
    // only tells whether the variable was set.
    const std::string before = saved ? saved : "";
    setenv("CUPS_SERVERBIN", "/nonexistent", 1);
    LayoutRequest request;
    request.options = "page-ranges=1";
    // Not fatal, so the environment is still restored when this fails.
    EXPECT_FALSE(conversion.lay_out(request, &error));
    EXPECT_NE(error.find("/nonexistent/filter/pdftopdf (from cups-filters)"), std::string::npos) << error;
    if (saved) {
        setenv("CUPS_SERVERBIN", before.c_str(), 1);
    } else {
        // A variable that was unset goes back to unset, not to an empty string.
        unsetenv("CUPS_SERVERBIN");
    }
}

}  // namespace
}  // namespace dravlin::xps2pxl
