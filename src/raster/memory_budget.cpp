/*
 * Turns a size written as digits and an optional unit letter into bytes, and derives the job's
 * budget from it with a default and a floor.
 */
#include "raster/memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace dravlin::raster {

namespace {

constexpr size_t kTile = 256 * 256 * 4;  // CUPS's tile: 256 x 256 pixels, 4 bytes each

}  // namespace

bool parse_memory_size(const std::string& text, size_t* bytes) {
    size_t at = 0;
    unsigned long long n = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (n > std::numeric_limits<size_t>::max() / 10) return false;
        n = n * 10 + static_cast<unsigned>(text[at] - '0');
        ++at;
    }
    if (at == 0 || n == 0) return false;
    // Without a letter the number counts tiles: "512" gives 512 times 256 KiB, which is 128 MiB.
    size_t unit = kTile;
    if (at < text.size()) {
        switch (std::tolower(static_cast<unsigned char>(text[at]))) {
            case 'k': unit = size_t{1} << 10; break;
            case 'm': unit = size_t{1} << 20; break;
            case 'g': unit = size_t{1} << 30; break;
            case 't': unit = kTile; break;
            default: return false;
        }
        // The letter must be the last character, so "64m" passes and "64mb" fails.
        if (++at != text.size()) return false;
    }
    // Dividing first keeps the product below from wrapping around.
    if (n > std::numeric_limits<size_t>::max() / unit) return false;
    *bytes = static_cast<size_t>(n) * unit;
    return true;
}

size_t memory_budget_from_environment() {
    size_t budget = kDefaultMemoryBudget;
    const char* cache = std::getenv("RIP_MAX_CACHE");
    if (cache != nullptr && !parse_memory_size(cache, &budget)) budget = kDefaultMemoryBudget;
    // The floor applies to valid sizes too: "16m" parses, yet yields 32 MiB.
    return std::max(budget, kLeastMemoryBudget);
}

}  // namespace dravlin::raster
