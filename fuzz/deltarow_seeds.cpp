/*
 * Joins two rows into each input, seed row first, since the target cuts its input in the middle
 * and codes the second half against the first.
 */
#include <string>

#include "raster/xps_document.h"
#include "seeds.h"

namespace dravlin::fuzz {

std::vector<Seed> deltarow_seeds() {
    const std::string white(raster::kTargetWidth, '\xFF');
    std::string one_pixel = white;
    one_pixel[100] = '\x40';
    std::string end_run = white;
    end_run.replace(end_run.size() - 20, 20, 20, '\0');
    std::string stretches = white;
    for (size_t x = 0; x < stretches.size(); x += 37) stretches.replace(x, 9, 9, static_cast<char>(x));
    // In the last seed both rows have 300 bytes; the second is 30 + 1 + 254 + 1 + 14, so its
    // changed bytes sit at offsets 30 and 285.
    return {
        {"one-byte", std::string("\x00\x41", 2)},
        {"equal-rows", white + white},
        {"one-changed-pixel", white + one_pixel},
        {"run-at-the-end", white + end_run},
        {"stretches", white + stretches},
        {"skips-around-the-escapes", std::string(300, 'a') + std::string(30, 'a') + "b" + std::string(254, 'a') + "c" +
                                         std::string(14, 'a')},
    };
}

}  // namespace dravlin::fuzz
