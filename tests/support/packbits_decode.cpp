/*
 * Decodes signed packet headers into bytes, either to the end of the code or one row at a time,
 * with the row function moving on by what each decode used.
 */
#include "support/packbits_decode.h"

namespace dravlin::test {

std::optional<std::vector<uint8_t>> packbits_decode(std::span<const uint8_t> code,
                                                    std::optional<size_t> row_length, size_t* used) {
    std::vector<uint8_t> row;
    size_t i = 0;
    while (i < code.size() && (!row_length || row.size() < *row_length)) {
        // 0x02 is 2 and copies the next 3 bytes; 0xFE is -2 and repeats the next byte 3 times.
        const int h = static_cast<int8_t>(code[i++]);
        size_t count = 0;
        if (h >= 0) {
            count = static_cast<size_t>(h) + 1;
            if (i + count > code.size()) return std::nullopt;
        } else if (h != -128) {
            count = static_cast<size_t>(1 - h);
            if (i >= code.size()) return std::nullopt;
        } else {
            return std::nullopt;
        }
        // A packet may not run on into the next row, even when its bytes would fit there.
        if (row_length && row.size() + count > *row_length) return std::nullopt;
        if (h >= 0) {
            row.insert(row.end(), code.begin() + i, code.begin() + i + count);
            i += count;
        } else {
            row.insert(row.end(), count, code[i++]);
        }
    }
    // The code ran out before the row was full.
    if (row_length && row.size() != *row_length) return std::nullopt;
    if (used) *used = i;
    return row;
}

bool packbits_decode_rows(std::span<const uint8_t> code, size_t row_length, size_t rows, std::vector<uint8_t>& out) {
    size_t pos = 0;
    for (size_t r = 0; r < rows; ++r) {
        size_t used = 0;
        const auto row = packbits_decode(code.subspan(pos), row_length, &used);
        if (!row) return false;
        out.insert(out.end(), row->begin(), row->end());
        pos += used;
    }
    // Rows decoded before a failure stay in the output, so it counts only when this returns true.
    return pos == code.size();
}

}  // namespace dravlin::test
