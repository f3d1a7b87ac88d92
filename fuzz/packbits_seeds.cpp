/*
 * Builds single rows of runs, noise and mixtures of them, several with lengths at or just past
 * 128, the most bytes one PackBits packet can stand for.
 */
#include <cstdint>
#include <string>

#include "raster/xps_document.h"
#include "seeds.h"

namespace dravlin::fuzz {
namespace {

// Bytes that never repeat three times in a row.
std::string noise(size_t length) {
    std::string row;
    // The state starts anew on each call, so the seeds are the same on every run and noise(128) is
    // the beginning of noise(300).
    uint32_t state = 12345;
    while (row.size() < length) {
        state = state * 1103515245u + 12345u;
        const char b = static_cast<char>(state >> 16);
        // A byte that would make three in a row is dropped; the state has already moved on, so the
        // next turn tries another.
        if (row.size() >= 2 && row[row.size() - 1] == b && row[row.size() - 2] == b) continue;
        row.push_back(b);
    }
    return row;
}

}  // namespace

std::vector<Seed> packbits_seeds() {
    std::string mixed;
    // Runs of 3, 44, 85 and so on up to 290 bytes, each followed by 30 bytes of noise.
    for (int i = 0; i < 8; ++i) mixed += std::string(static_cast<size_t>(3 + 41 * i), static_cast<char>(i)) + noise(30);
    std::string pairs;
    for (char c = 'a'; c <= 'z'; ++c) pairs += std::string(2, c);
    // Three equal bytes at each place near the end of a 128-byte literal.
    std::string triple_near_packet_end = noise(125) + "xxx" + noise(3) + "yyy";

    return {
        {"single-byte", "A"},
        {"two-equal", "AA"},
        {"run-128", std::string(128, '\0')},
        {"run-129", std::string(129, '\xFF')},
        {"run-300", std::string(300, 'r')},
        {"literal-128", noise(128)},
        {"literal-300", noise(300)},
        {"mixed", mixed},
        {"pairs", pairs},
        {"triple-near-packet-end", triple_near_packet_end},
        {"white-row-of-the-widest-raster", std::string(raster::kTargetWidth, '\xFF')},
        {"noise-row-of-the-widest-raster", noise(raster::kTargetWidth)},
    };
}

}  // namespace dravlin::fuzz
