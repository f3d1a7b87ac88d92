/*
 * Compares the image operators with hand-written hex, one string for each sink call, so the bytes
 * and their split into calls are both fixed. A table row only stores its operator as a lambda, and
 * the loop at the end runs it under the call recorder.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pclxl/image.h"
#include "support/stream_calls.h"

namespace dravlin {
namespace {

using Calls = std::vector<std::string>;

struct ImageCase {
    const char* name;
    std::function<void()> write;
    Calls calls;
};

TEST(PclxlImage, OperatorsMakeTheirExactCalls) {
    // Values are little-endian: the data length 1000 follows FA as E8 03 00 00. In the 16-bit
    // limit case the sizes 2, 3, 4 and 5 all differ, so two swapped arguments would show.
    const ImageCase cases[] = {
        {"ReadImage header is one 20-byte call", [] { PCLXL_SetReadImage(0, 512, 1, 1000); },
         {"C1 00 00 F8 6D C1 00 02 F8 63 C0 01 F8 65 B1 FA E8 03 00 00"}},
        {"ReadImage later block, uncompressed", [] { PCLXL_SetReadImage(0x1234, 1, 0, 0x01020304); },
         {"C1 34 12 F8 6D C1 01 00 F8 63 C0 00 F8 65 B1 FA 04 03 02 01"}},
        {"BeginImage", [] { PCLXL_SetBeginImage(0, 2, 0, 512, 4960, 512, 4960, 512); },
         {"D3 00 00 00 02 F8 4C", "6B", "C0 00 F8 64", "C0 02 F8 62", "C1 60 13 F8 6C", "C1 00 02 F8 6B",
          "D1 60 13 00 02 F8 67", "B0"}},
        {"BeginImage at the 16-bit limit", [] { PCLXL_SetBeginImage(1, 1, 65535, 1, 2, 3, 4, 5); },
         {"D3 FF FF 01 00 F8 4C", "6B", "C0 01 F8 64", "C0 01 F8 62", "C1 04 00 F8 6C", "C1 05 00 F8 6B",
          "D1 02 00 03 00 F8 67", "B0"}},
        {"EndImage", [] { PCLXL_EndImage(); }, {"B2"}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::hex_calls(c.write), c.calls);
    }
}

}  // namespace
}  // namespace dravlin
