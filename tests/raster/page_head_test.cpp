// The head of an XPS page's markup, as the probe reads it for the page's
// size: cut after the FixedPage start tag and closed, or not at all.
#include "raster/page_head.h"

#include <gtest/gtest.h>

#include <string>

namespace dravlin::raster {
namespace {

struct HeadCase {
    const char* name;
    std::string markup;
    std::string head;  // empty: not cut
};

const std::string kBody = "<Path Data=\"M 0,0 L 9,9\"/></FixedPage>";

const HeadCase kHeads[] = {
    {"Plain", "<FixedPage Width=\"816\" Height=\"1056\">" + kBody,
     "<FixedPage Width=\"816\" Height=\"1056\"></FixedPage>"},
    {"DeclarationCommentAndMark",
     "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- made > here -->\n<FixedPage Width='8' Height='9'>" + kBody,
     "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- made > here -->\n<FixedPage Width='8' Height='9'></FixedPage>"},
    {"ClosesItself", "<FixedPage Width=\"1\" Height=\"2\"/>", "<FixedPage Width=\"1\" Height=\"2\"/>"},
    {"QuotedAngle", "<FixedPage a=\"x>y\" Width=\"1\" Height=\"2\">" + kBody,
     "<FixedPage a=\"x>y\" Width=\"1\" Height=\"2\"></FixedPage>"},
    {"Utf16", std::string("\xFF\xFE<\0F\0", 6), ""},
    {"AlternateContent", "<mc:AlternateContent><mc:Choice><FixedPage Width=\"1\" Height=\"2\">", ""},
    {"Prefixed", "<x:FixedPage Width=\"1\" Height=\"2\">" + kBody, ""},
    {"OtherElement", "<FixedPages Width=\"1\" Height=\"2\">" + kBody, ""},
    // MuPDF reads the same tag whole or cut: its references too.
    {"ReferenceInValue", "<FixedPage Width=\"&#56;16\" Height=\"2\">" + kBody,
     "<FixedPage Width=\"&#56;16\" Height=\"2\"></FixedPage>"},
    {"AmpersandInTag", "<FixedPage & Width=\"1\" Height=\"2\">" + kBody, ""},
    {"StraySlash", "<FixedPage Width=\"1\" / Height=\"2\">" + kBody, ""},
    {"TagNotEnded", "<FixedPage Width=\"816\" Height=\"10", ""},
    {"ValueNotEnded", "<FixedPage Width=\"816>", ""},
    {"DocumentType", "<!DOCTYPE x><FixedPage Width=\"1\" Height=\"2\">" + kBody, ""},
    {"Empty", "", ""},
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class PageHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(PageHead, IsCutAfterTheStartTagOrNotAtAll) {
    const HeadCase& c = GetParam();
    EXPECT_EQ(fixed_page_head(c.markup.data(), c.markup.size()), c.head);
}

INSTANTIATE_TEST_SUITE_P(Markup, PageHead, ::testing::ValuesIn(kHeads),
                         [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin::raster
