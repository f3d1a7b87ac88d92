/*
 * Checks the session and page operators call by call against hex strings. The simple operators are
 * listed in full. For the page start the table lists only the part that depends on paper,
 * orientation, media type, source, duplex and page index, and the loop adds the calls that end
 * every page start.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pclxl/session.h"
#include "support/stream_calls.h"

namespace dravlin {
namespace {

using Calls = std::vector<std::string>;
using test::hex_text;

struct OperatorCase {
    const char* name;
    std::function<void()> write;
    Calls calls;
};

TEST(PclxlSession, OperatorsMakeTheirExactCalls) {
    // The resolution is sent once for each axis: 600 is 0x258, so 58 02 appears twice. Arguments
    // wider than their field lose the high bytes: 70000 becomes 70 11, and 0x101 becomes 01.
    const OperatorCase cases[] = {
        {"BeginSession 600", [] { PCLXL_BeginSession(600); },
         {"C0 00 F8 86", "D1 58 02 58 02 F8 89", "C0 03 F8 8F", "41"}},
        {"BeginSession 1200", [] { PCLXL_BeginSession(1200); },
         {"C0 00 F8 86", "D1 B0 04 B0 04 F8 89", "C0 03 F8 8F", "41"}},
        {"OpenDataSource", [] { PCLXL_OpenDataSource(); }, {"C0 00 F8 88", "C0 01 F8 82", "48"}},
        {"CloseDataSource", [] { PCLXL_CloseDataSource(); }, {"49"}},
        {"EndPage 3", [] { PCLXL_EndPage(3); }, {"C1 03 00 F8 31", "44"}},
        {"EndPage 65535", [] { PCLXL_EndPage(65535); }, {"C1 FF FF F8 31", "44"}},
        {"SetColorSpace cut to a byte", [] { PCLXL_SetColorSpace(0x101); }, {"C0 01 F8 03", "6A"}},
        {"SetCursorXY cut to 16 bits", [] { PCLXL_SetCursorXY(70000, 5); }, {"D3 70 11 05 00 F8 4C", "6B"}},
        {"SetCursorXY negative", [] { PCLXL_SetCursorXY(-1, -2); }, {"D3 FF FF FE FF F8 4C", "6B"}},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::hex_calls(c.write), c.calls);
    }
}

struct PageCase {
    const char* name;
    // The fields from here on stand in the order of PCLXL_BeginPage's parameters, so a row reads
    // like the call it makes.
    int16_t dmPaperSize, dmOrient, mediaType;
    int32_t nMediaSource;
    int16_t width, height, duplex, pageIndex;
    Calls calls;
};

// The calls every page ends with: SetPageDefaultCTM and the grey colour space.
const Calls kPageTail = {"74", "C0 01 F8 03", "6A"};

TEST(PclxlSession, BeginPageSelectsMediaAndDuplex) {
    // The text of a keyword is a sink call of its own. The call before it ends with the array's
    // header and length, and the call after it starts with F8 and the attribute id. That is why F8
    // 27 and the next header C8 C1 02 00 share one string.
    const std::string plain = hex_text("Plain");
    const std::string a4 = hex_text("A4");
    // The duplex attributes 35 and 36 appear for duplex 1 to 3 on page index 0, and not for duplex
    // 0 or -1 or on page index 1. With orientation 0, duplex 2 gives binding 1 and duplex 1 gives
    // 0; a nonzero orientation turns this round, so duplex 2 gives 0 and duplex 3 gives 1. Paper
    // 1100 and 1200 send the size as two floats, 2100.0 being 00 40 03 45, while 1099 still goes
    // by keyword and falls back to CUSTOM.
    const PageCase cases[] = {
        {"A4 plain, long-edge duplex, first page", 9, 0, 0, 0, 0, 0, 2, 0,
         {"C0 00 F8 28", "C0 01 F8 35", "C0 00 F8 36", "C0 00 F8 26", "C8 C1 05 00", plain,
          "F8 27 C8 C1 02 00", a4, "F8 25 43 61"}},
        {"second page of a duplex job", 9, 0, 0, 0, 0, 0, 2, 1,
         {"C0 00 F8 28", "C0 00 F8 26", "C8 C1 05 00", plain, "F8 27 C8 C1 02 00", a4, "F8 25 43 61"}},
        {"short edge, portrait", 9, 0, 0, 0, 0, 0, 1, 0,
         {"C0 00 F8 28", "C0 00 F8 35", "C0 00 F8 36", "C0 00 F8 26", "C8 C1 05 00", plain,
          "F8 27 C8 C1 02 00", a4, "F8 25 43 61"}},
        {"long edge, landscape", 9, 1, 0, 0, 0, 0, 2, 0,
         {"C0 01 F8 28", "C0 00 F8 35", "C0 00 F8 36", "C0 00 F8 26", "C8 C1 05 00", plain,
          "F8 27 C8 C1 02 00", a4, "F8 25 43 61"}},
        {"short edge, landscape", 9, 1, 0, 0, 0, 0, 3, 0,
         {"C0 01 F8 28", "C0 01 F8 35", "C0 00 F8 36", "C0 00 F8 26", "C8 C1 05 00", plain,
          "F8 27 C8 C1 02 00", a4, "F8 25 43 61"}},
        {"orientation 2 is portrait but swaps the binding", 9, 2, 0, 0, 0, 0, 2, 0,
         {"C0 00 F8 28", "C0 00 F8 35", "C0 00 F8 36", "C0 00 F8 26", "C8 C1 05 00", plain,
          "F8 27 C8 C1 02 00", a4, "F8 25 43 61"}},
        {"negative duplex is simplex", 9, 0, 0, 0, 0, 0, -1, 0,
         {"C0 00 F8 28", "C0 00 F8 26", "C8 C1 05 00", plain, "F8 27 C8 C1 02 00", a4, "F8 25 43 61"}},
        {"custom size, envelope", 1100, 0, 3, 0, 2100, 2970, 0, 0,
         {"C0 00 F8 28", "C0 00 F8 26", "C8 C1 08 00", hex_text("Envelope"),
          "F8 27 D5 00 40 03 45 00 A0 39 45 F8 2F C0 02 F8 30 43 61"}},
        {"custom size, no media type", 1200, 0, 6, 0, 2100, 2970, 0, 0,
         {"C0 00 F8 28", "C0 00 F8 26", "D5 00 40 03 45 00 A0 39 45 F8 2F C0 02 F8 30 43 61"}},
        {"unknown paper 1099", 1099, 0, 0, 0, 0, 0, 0, 0,
         {"C0 00 F8 28", "C0 00 F8 26", "C8 C1 05 00", plain, "F8 27 C8 C1 06 00", hex_text("CUSTOM"),
          "F8 25 43 61"}},
        {"media type 6 sends no MediaType", 9, 0, 6, 0, 0, 0, 0, 0,
         {"C0 00 F8 28", "C0 00 F8 26", "C8 C1 02 00", a4, "F8 25 43 61"}},
        {"lower bin, letter, covers", 1, 0, 1, 2, 0, 0, 0, 0,
         {"C0 00 F8 28", "C0 04 F8 26", "C8 C1 06 00", hex_text("Covers"), "F8 27 C8 C1 06 00",
          hex_text("LETTER"), "F8 25 43 61"}},
        {"upper bin", 9, 0, 6, 1, 0, 0, 0, 0,
         {"C0 00 F8 28", "C0 03 F8 26", "C8 C1 02 00", a4, "F8 25 43 61"}},
        {"auto bin", 9, 0, 6, 7, 0, 0, 0, 0, {"C0 00 F8 28", "C0 01 F8 26", "C8 C1 02 00", a4, "F8 25 43 61"}},
        {"unknown bin", 9, 0, 6, 99, 0, 0, 0, 0,
         {"C0 00 F8 28", "C0 00 F8 26", "C8 C1 02 00", a4, "F8 25 43 61"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because the table is const and the shared tail has to be added to each case.
        Calls expected = c.calls;
        expected.insert(expected.end(), kPageTail.begin(), kPageTail.end());
        EXPECT_EQ(test::hex_calls([&c] {
                      PCLXL_BeginPage(c.dmPaperSize, c.dmOrient, c.mediaType, c.nMediaSource, c.width,
                                      c.height, c.duplex, c.pageIndex);
                  }),
                  expected);
    }
}

}  // namespace
}  // namespace dravlin
