/*
 * Checks the lowest layer of the stream writer, where an attribute, a point or an operator must
 * reach the sink as one call with exactly the listed bytes. The cases run through each selector
 * that has a value type and some that have none.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pclxl/primitives.h"
#include "support/stream_calls.h"

namespace dravlin {
namespace {

struct ItemCase {
    const char* name;
    std::function<void()> write;
    const char* bytes;  // exactly one sink call
};

TEST(PclxlPrimitives, EachItemIsOneSinkCallOfItsExactBytes) {
    // Captured by reference in the point case, and compared again at the end to show that the
    // writer left it unchanged.
    const POINT16 point{-2, 300};
    // Selectors 1 to 5 give the tags C0 to C4 and 10 to 14 give D0 to D4. With any other selector
    // listed here the value is left out and only F8 and the id are written. Values are cut to
    // their low bytes: 0x12345 as 16 bits is 45 23, and 70000 (0x11170) is 70 11.
    const ItemCase cases[] = {
        {"ubyte", [] { PCLXL_AddAttribute(0, 0x86, 1); }, "C0 00 F8 86"},
        {"ubyte minus one", [] { PCLXL_AddAttribute(static_cast<uint32_t>(-1), 0x28, 1); }, "C0 FF F8 28"},
        {"uint16 cut", [] { PCLXL_AddAttribute(0x12345, 0x31, 2); }, "C1 45 23 F8 31"},
        {"uint32", [] { PCLXL_AddAttribute(0x12345678, 0x10, 3); }, "C2 78 56 34 12 F8 10"},
        {"sint16", [] { PCLXL_AddAttribute(static_cast<uint32_t>(-2), 0x11, 4); }, "C3 FE FF F8 11"},
        {"sint32", [] { PCLXL_AddAttribute(static_cast<uint32_t>(-2), 0x12, 5); }, "C4 FE FF FF FF F8 12"},
        {"selector 0", [] { PCLXL_AddAttribute(7, 0x13, 0); }, "F8 13"},
        {"selector 6", [] { PCLXL_AddAttribute(7, 0x13, 6); }, "F8 13"},
        {"selector 11 on a scalar", [] { PCLXL_AddAttribute(7, 0x13, 11); }, "F8 13"},
        {"ubyte_xy", [] { PCLXL_AddAttributeXY(0x1FF, 2, 0x20, 10); }, "D0 FF 02 F8 20"},
        {"uint16_xy", [] { PCLXL_AddAttributeXY(600, 600, 0x89, 11); }, "D1 58 02 58 02 F8 89"},
        {"uint32_xy", [] { PCLXL_AddAttributeXY(1, 0x01020304, 0x21, 12); },
         "D2 01 00 00 00 04 03 02 01 F8 21"},
        {"sint16_xy cut", [] { PCLXL_AddAttributeXY(static_cast<uint32_t>(-1), 70000, 0x4C, 13); },
         "D3 FF FF 70 11 F8 4C"},
        {"sint32_xy", [] { PCLXL_AddAttributeXY(static_cast<uint32_t>(-1), 2, 0x22, 14); },
         "D4 FF FF FF FF 02 00 00 00 F8 22"},
        {"selector 9", [] { PCLXL_AddAttributeXY(1, 2, 0x23, 9); }, "F8 23"},
        {"selector 15", [] { PCLXL_AddAttributeXY(1, 2, 0x23, 15); }, "F8 23"},
        {"point16", [&point] { PCLXL_AddPoint16(&point, 0x4C); }, "D3 FE FF 2C 01 F8 4C"},
        {"operator", [] { PCLXL_SetOperator(0x41); }, "41"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected list has one element, so an item split over two calls fails even when its
        // bytes are right.
        EXPECT_EQ(test::hex_calls(c.write), std::vector<std::string>{c.bytes});
    }
    EXPECT_EQ(point.x, -2);
    EXPECT_EQ(point.y, 300);
}

}  // namespace
}  // namespace dravlin
