/*
 * Decodes one DeltaRow row in place: `row` arrives holding the seed row, and the commands
 * overwrite parts of it. `c` walks the command bytes and `at` the row, both moving forward only.
 * `p` follows one whole command behind, as the position a fault reports.
 */
#include "pxlinspect/deltarow.h"

#include <algorithm>
#include <string>

namespace dravlin::pxlinspect {

UnpackResult delta_row(std::span<const uint8_t> in, std::span<uint8_t> row) {
    size_t p = 0;
    auto fault = [&](std::string message) { return UnpackResult{false, p, std::move(message)}; };
    if (in.size() < 2) return fault("data ends before the row's two-byte count");
    // Low byte first: the bytes 05 01 give 5 + 256 = 261.
    const size_t count = size_t{in[0]} | size_t{in[1]} << 8;
    if (in.size() - 2 < count) {
        return fault("the row's count of " + std::to_string(count) + " bytes runs past the end of the block's data");
    }
    const std::span<const uint8_t> commands = in.subspan(2, count);
    p = 2;
    size_t c = 0;
    size_t at = 0;  // in the row
    while (c < commands.size()) {
        const uint8_t command = commands[c++];
        const size_t replaced = static_cast<size_t>(command >> 5) + 1;
        size_t skip = command & 0x1F;
        // A skip of 31 goes on in further bytes: command 0x3F followed by 255 and 4 replaces 2
        // bytes after skipping 31 + 255 + 4 = 290.
        if (skip == 31) {
            uint8_t more = 255;
            while (more == 255) {
                if (c >= commands.size()) return fault("offset bytes run past the row's count");
                more = commands[c++];
                skip += more;
            }
        }
        if (commands.size() - c < replaced) {
            return fault("command of " + std::to_string(replaced) + " bytes runs past the row's count");
        }
        // Written as subtractions, which cannot wrap because `at` never exceeds row.size().
        if (skip > row.size() - at || replaced > row.size() - at - skip) {
            return fault("command replacing " + std::to_string(replaced) + " bytes at " +
                         std::to_string(at + skip) + " reaches past the row's " + std::to_string(row.size()) +
                         " bytes");
        }
        at += skip;
        std::copy_n(commands.data() + c, replaced, row.data() + at);
        at += replaced;
        c += replaced;
        p = 2 + c;
    }
    return UnpackResult{true, 2 + count, {}};
}

}  // namespace dravlin::pxlinspect
