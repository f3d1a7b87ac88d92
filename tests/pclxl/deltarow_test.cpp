// The DeltaRow coder against PackBits on small rows: each choice's bytes,
// and every code read back by the tests' decoder and by pxlinspect's.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "pclxl/deltarow.h"
#include "pclxl/packbits.h"
#include "raster/xps_document.h"
#include "pxlinspect/deltarow.h"
#include "support/deltarow_decode.h"
#include "support/packbits_decode.h"

namespace dravlin {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kWidest = raster::kTargetWidth;

Bytes delta(const Bytes& row, const Bytes& seed) {
    // Room for the bound plus a guard zone that must stay untouched.
    Bytes out(delta_row_bound(row.size()) + 16, 0xA5);
    const size_t n = delta_row_encode(out.data(), row.data(), seed.data(), static_cast<int32_t>(row.size()));
    EXPECT_LE(n, delta_row_bound(row.size()));
    for (size_t i = delta_row_bound(row.size()); i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i;
    out.resize(n);
    return out;
}

size_t packbits_size(const Bytes& row) {
    Bytes out(row.size() + (row.size() + 127) / 128);
    return img_TiffEncode(out.data(), row.data(), static_cast<int32_t>(row.size()));
}

Bytes white(size_t n) { return Bytes(n, 255); }

Bytes with(Bytes row, size_t at, size_t count, uint8_t value) {
    for (size_t i = at; i < at + count; ++i) row[i] = value;
    return row;
}

// Bytes 1 to 255: none is a zero of the first row's seed.
Bytes noise(size_t n) {
    std::mt19937 random(7);
    Bytes row(n);
    for (uint8_t& b : row) b = static_cast<uint8_t>(random() % 255 + 1);
    return row;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The commands of a DeltaRow row after its count.
Bytes counted(const Bytes& commands) {
    return concat({static_cast<uint8_t>(commands.size()), static_cast<uint8_t>(commands.size() >> 8)}, commands);
}

TEST(DeltaRow, RowsCodeToTheirBytesInEitherChoice) {
    struct Case {
        const char* name;
        Bytes seed, row;
        Bytes code;            // the DeltaRow code, when listed
        size_t delta_bytes;    // its size
        size_t packbits_bytes; // the row's PackBits code
    };
    const Bytes zeros(kWidest, 0);
    // Every byte replaced: a command of eight bytes for each eight.
    const size_t whole = 2 + kWidest + kWidest / 8;
    const Bytes end_run_commands = concat(concat(concat({0xFF}, Bytes(20, 0xFF)), concat({65}, Bytes(8, 0))),
                                          concat(concat({0xE0}, Bytes(8, 0)), concat({0x60}, Bytes(4, 0))));
    const Bytes noisy = noise(kWidest);
    const Case cases[] = {
        {"all white, first row of the image", zeros, white(kWidest), {}, whole, 82},
        {"all white under a white row", white(kWidest), white(kWidest), {0, 0}, 2, 82},
        {"one changed pixel", white(kWidest), with(white(kWidest), 100, 1, 0x40),
         counted({0x1F, 69, 0x40}), 5, 84},
        // The skip of 5196 bytes: 31 in the command, then 20 x 255 and 65.
        {"a run at the row's end", white(kWidest), with(white(kWidest), kWidest - 20, 20, 0),
         counted(end_run_commands), 46, 84},
        {"a row of 1", {0}, {0x41}, counted({0x00, 0x41}), 4, 2},
        {"a row of 1 equal to the seed", {0x41}, {0x41}, {0, 0}, 2, 2},
        {"a row of the raster's width, every byte new", zeros, noisy, {}, whole, packbits_size(noisy)},
        {"a row equal to the seed", noisy, noisy, {0, 0}, 2, packbits_size(noisy)},
        {"skip of 30, in the command", white(40), with(white(40), 30, 1, 7), counted({0x1E, 7}), 4, 6},
        {"skip of 31, one more byte", white(40), with(white(40), 31, 1, 7), counted({0x1F, 0, 7}), 5, 6},
        {"skip of 285", white(300), with(white(300), 285, 1, 7), counted({0x1F, 254, 7}), 5, 10},
        {"skip of 286, two more bytes", white(300), with(white(300), 286, 1, 7), counted({0x1F, 255, 0, 7}), 6, 10},
        {"nine changed bytes: two commands", white(16), with(white(16), 2, 9, 1), counted(concat(
             concat({0xE2}, Bytes(8, 1)), {0x00, 1})), 13, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes code = delta(c.row, c.seed);
        if (!c.code.empty()) EXPECT_EQ(code, c.code);
        EXPECT_EQ(code.size(), c.delta_bytes);
        EXPECT_EQ(packbits_size(c.row), c.packbits_bytes);

        // The tests' decoder, from a seed row given as the row before.
        Bytes decoded;
        const Bytes seed_code = delta(c.seed, Bytes(c.seed.size(), 0));
        ASSERT_TRUE(test::deltarow_decode_rows(concat(seed_code, code), c.row.size(), 2, decoded));
        EXPECT_EQ(Bytes(decoded.begin() + static_cast<std::ptrdiff_t>(c.row.size()), decoded.end()), c.row);

        // pxlinspect's, over the seed row.
        Bytes row = c.seed;
        const pxlinspect::UnpackResult read = pxlinspect::delta_row(code, row);
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.position, code.size());
        EXPECT_EQ(row, c.row);
    }
}

TEST(DeltaRow, RandomRowsReadBackAndKeepWithinTheBound) {
    std::mt19937 random(11);
    Bytes seed(1000, 0);
    for (int i = 0; i < 200; ++i) {
        // Rows that keep some of the seed, in stretches of any length.
        Bytes row = seed;
        for (size_t x = 0; x < row.size(); x += random() % 300) {
            const size_t n = std::min<size_t>(row.size() - x, random() % 40);
            for (size_t k = 0; k < n; ++k) row[x + k] = static_cast<uint8_t>(random());
        }
        const Bytes code = delta(row, seed);
        Bytes decoded;
        Bytes seed_then_row = concat(delta(seed, Bytes(seed.size(), 0)), code);
        ASSERT_TRUE(test::deltarow_decode_rows(seed_then_row, row.size(), 2, decoded));
        ASSERT_EQ(Bytes(decoded.begin() + 1000, decoded.end()), row);
        seed = row;
    }
}

TEST(DeltaRow, MalformedRowsAreFaults) {
    struct Case {
        const char* name;
        Bytes code;
    };
    const Case cases[] = {
        {"no count", {0x01}},
        {"count past the data", {0x05, 0x00, 0x00}},
        {"replacement bytes cut short", counted({0x20, 1})},
        {"offset bytes cut short", counted({0x1F, 255})},
        {"a command past the row's end", counted({0x1E, 1, 0x00, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes row(31, 0);
        EXPECT_FALSE(pxlinspect::delta_row(c.code, row).ok);
        Bytes out;
        EXPECT_FALSE(test::deltarow_decode_rows(c.code, 31, 1, out));
    }
}

}  // namespace
}  // namespace dravlin
