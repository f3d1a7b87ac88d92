// A plain DeltaRow decoder, written apart from the program's coder and from
// pxlinspect's reader, to check what the coder and the band pipeline write.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dravlin::test {

// Decodes `rows` DeltaRow rows of `row_length` bytes each, the seed row
// starting as zeros, appended to `out`; false when a row is malformed (its
// count or a command cut short, a command past the row's end) or code is
// left over after the last row.
bool deltarow_decode_rows(std::span<const uint8_t> code, size_t row_length, size_t rows, std::vector<uint8_t>& out);

}  // namespace dravlin::test
