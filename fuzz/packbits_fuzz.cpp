// img_TiffEncode on any row (the input), checked against the tests'
// independent PackBits decoder: the code must decode to the row exactly, and
// it must fit in len + ceil(len / 128) bytes, the room the coder is given.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "pclxl/packbits.h"
#include "support/packbits_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > size_t{std::numeric_limits<int32_t>::max()}) return 0;
    // Exactly the room promised, so that a write past it is caught.
    std::vector<uint8_t> code(size + (size + 127) / 128);
    const size_t coded = dravlin::img_TiffEncode(code.data(), data, static_cast<int32_t>(size));
    if (coded > code.size()) std::abort();

    const auto decoded = dravlin::test::packbits_decode(std::span<const uint8_t>(code.data(), coded));
    if (!decoded || decoded->size() != size || !std::equal(decoded->begin(), decoded->end(), data)) std::abort();
    return 0;
}
