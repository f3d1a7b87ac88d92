// A plain PackBits decoder, written apart from the program's coder, to
// check what the coder and the image writer produce.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dravlin::test {

// Decodes packets until `code` ends, or until `row_length` bytes are out when
// it is given (then the rest of `code` is left to the caller in *used).
// nullopt for a malformed stream: a packet cut short, a 0x80 header (which
// the coder never writes), or a packet running past row_length.
std::optional<std::vector<uint8_t>> packbits_decode(std::span<const uint8_t> code,
                                                    std::optional<size_t> row_length = std::nullopt,
                                                    size_t* used = nullptr);

// Decodes `rows` rows of exactly `row_length` bytes each, appended to `out`;
// false when a row is malformed or code is left over after the last row.
bool packbits_decode_rows(std::span<const uint8_t> code, size_t row_length, size_t rows, std::vector<uint8_t>& out);

}  // namespace dravlin::test
