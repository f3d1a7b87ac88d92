// delta_row_encode on any pair of rows (the input: a seed row, then a row
// of the same length, an odd last byte dropped), checked against the tests'
// independent DeltaRow decoder: the seed coded against zeros and the row
// against the seed must decode to both exactly, each code within the room
// the coder is given.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pclxl/deltarow.h"
#include "support/deltarow_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t len = size / 2;
    if (len == 0 || len > size_t{dravlin::kMaxDeltaRowRow}) return 0;
    const uint8_t* seed = data;
    const uint8_t* row = data + len;
    const std::vector<uint8_t> zeros(len, 0);
    // Exactly the room promised for each row, so that a write past it is caught.
    std::vector<uint8_t> first(dravlin::delta_row_bound(len));
    std::vector<uint8_t> second(dravlin::delta_row_bound(len));
    const size_t a = dravlin::delta_row_encode(first.data(), seed, zeros.data(), static_cast<int32_t>(len));
    const size_t b = dravlin::delta_row_encode(second.data(), row, seed, static_cast<int32_t>(len));
    if (a > first.size() || b > second.size()) std::abort();
    first.resize(a);
    first.insert(first.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(b));

    std::vector<uint8_t> decoded;
    if (!dravlin::test::deltarow_decode_rows(first, len, 2, decoded)) std::abort();
    if (!std::equal(decoded.begin(), decoded.end(), data)) std::abort();
    return 0;
}
