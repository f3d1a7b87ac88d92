/*
 * Expands rows by replaying each one's commands over the row before it.
 */
#include "support/deltarow_decode.h"

namespace dravlin::test {

bool deltarow_decode_rows(std::span<const uint8_t> code, size_t row_length, size_t rows, std::vector<uint8_t>& out) {
    std::vector<uint8_t> seed(row_length, 0);
    size_t i = 0;
    for (size_t r = 0; r < rows; ++r) {
        // The row before ended exactly at its count, so i never passes the size and the
        // subtraction cannot wrap.
        if (code.size() - i < 2) return false;
        const size_t end = i + 2 + (code[i] + 256 * code[i + 1]);
        i += 2;
        if (end > code.size()) return false;
        size_t x = 0;
        while (i < end) {
            const int command = code[i++];
            const size_t n = static_cast<size_t>(command / 32 + 1);
            size_t offset = static_cast<size_t>(command % 32);
            // An offset of 31 goes on in further bytes until one is not 255: 31, 255, 10 gives
            // 296.
            if (offset == 31) {
                int more;
                do {
                    if (i == end) return false;
                    more = code[i++];
                    offset += static_cast<size_t>(more);
                } while (more == 255);
            }
            x += offset;
            if (end - i < n || x + n > row_length) return false;
            for (size_t k = 0; k < n; ++k) seed[x++] = code[i++];
        }
        // Bytes no command touched keep the value from the row above, so a count of 0 repeats that
        // row.
        out.insert(out.end(), seed.begin(), seed.end());
    }
    return i == code.size();
}

}  // namespace dravlin::test
