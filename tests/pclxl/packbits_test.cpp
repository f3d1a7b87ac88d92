/*
 * Checks the PackBits coder in three ways: against listed codes, by decoding what it wrote, and
 * against a slow byte-by-byte coder kept here as a reference. The calls go through one helper that
 * also checks the size bound and a guard zone behind it, except for the empty row. The random rows
 * come from fixed seeds, so a failure can be repeated from the length or round it prints.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "pclxl/packbits.h"
#include "support/packbits_decode.h"

namespace dravlin {
namespace {

using Bytes = std::vector<uint8_t>;

// One count byte for each started group of 128 bytes: 129 bytes need at most 129 + 2 = 131.
size_t bound(size_t len) { return len + (len + 127) / 128; }

Bytes encode(const Bytes& row) {
    // Room for the bound plus a guard zone that must stay untouched.
    Bytes out(bound(row.size()) + 16, 0xA5);
    const uint16_t n = img_TiffEncode(out.data(), row.data(), static_cast<int32_t>(row.size()));
    EXPECT_LE(n, bound(row.size()));
    for (size_t i = bound(row.size()); i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i;
    out.resize(n);
    return out;
}

// Counts 1 to 200 and starts again, so no two neighbours are equal and the row holds no run. The
// default of 0 leaves nothing out, since the values start at 1.
Bytes distinct(size_t n, uint8_t avoid = 0) {
    Bytes b;
    for (size_t i = 0; b.size() < n; ++i) {
        const auto v = static_cast<uint8_t>(i % 200 + 1);
        if (v != avoid) b.push_back(v);
    }
    return b;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PackBits, ListedRowsCodeExactly) {
    const uint8_t x = 0x77;
    struct Case {
        const char* name;
        Bytes row, code;
    };
    const Bytes d128 = distinct(128), d129 = distinct(129);
    // Without 0x77 in it, the four bytes appended in the last case are the only repeats. The
    // literal fills up to 128 with two of them before a triple is seen, and the other two become a
    // pair.
    const Bytes d126 = distinct(126, x);
    const Case cases[] = {
        {"one byte", {0x41}, {0x00, 0x41}},
        {"two different", {0x41, 0x42}, {0x01, 0x41, 0x42}},
        {"a pair", {0x41, 0x41}, {0xFF, 0x41}},
        {"pair then single", {0x41, 0x41, 0x42}, {0xFF, 0x41, 0x00, 0x42}},
        {"trailing pair stays literal", {0x41, 0x42, 0x42}, {0x02, 0x41, 0x42, 0x42}},
        {"three equal leave the literal", {0x41, 0x42, 0x42, 0x42}, {0x00, 0x41, 0xFE, 0x42}},
        {"inner pair stays literal", {0x41, 0x42, 0x43, 0x43, 0x44}, {0x04, 0x41, 0x42, 0x43, 0x43, 0x44}},
        {"pair then triple", {0x41, 0x42, 0x43, 0x43, 0x44, 0x44, 0x44},
         {0x03, 0x41, 0x42, 0x43, 0x43, 0xFE, 0x44}},
        {"128 equal", Bytes(128, x), {0x81, x}},
        {"129 equal", Bytes(129, x), {0x81, x, 0x00, x}},
        {"130 equal", Bytes(130, x), {0x81, x, 0xFF, x}},
        {"128 distinct", d128, concat({0x7F}, d128)},
        {"129 distinct", d129, concat(concat({0x7F}, Bytes(d129.begin(), d129.begin() + 128)), {0x00, d129[128]})},
        {"full literal keeps its trailing pair", concat(d126, Bytes(4, x)),
         concat(concat({0x7F}, concat(d126, {x, x})), {0xFF, x})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.row), c.code);
    }
}

TEST(PackBits, EmptyRowWritesNothing) {
    uint8_t out[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    const uint8_t in[1] = {1};
    EXPECT_EQ(img_TiffEncode(out, in, 0), 0);
    EXPECT_EQ(out[0], 0xA5);
}

// Every row length of a page line, with rows of noise, of long runs and of
// short runs that sit on the literal/run boundary.
TEST(PackBits, RandomRowsRoundTripWithinTheBound) {
    std::mt19937 rng(20260305);
    for (size_t len = 1; len <= 5216; ++len) {
        for (int kind = 0; kind < 3; ++kind) {
            Bytes row(len);
            size_t i = 0;
            while (i < len) {
                // Kind 0 changes its value at every byte, kind 1 makes runs of up to 300 that pass
                // the packet limit of 128, and kind 2 makes runs of 1 to 4. With only three
                // values, neighbouring runs may also join.
                const size_t run = kind == 0 ? 1 : kind == 1 ? 1 + rng() % 300 : 1 + rng() % 4;
                const auto v = static_cast<uint8_t>(kind == 0 ? rng() : rng() % 3);
                for (size_t k = 0; k < run && i < len; ++k) row[i++] = v;
            }
            const Bytes code = encode(row);
            const std::optional<Bytes> back = test::packbits_decode(code);
            ASSERT_TRUE(back.has_value()) << "len " << len << " kind " << kind;
            ASSERT_EQ(*back, row) << "len " << len << " kind " << kind;
        }
    }
}

// The coder's rules one byte at a time, as plainly as they read: the coder
// must give exactly these bytes.
Bytes reference_code(const Bytes& d) {
    Bytes out;
    const size_t len = d.size();
    size_t s = 0;
    while (s < len) {
        // A single last byte is a literal of one. This test comes first because the next one reads
        // the byte after it.
        if (s + 1 == len) {
            out.push_back(0);
            out.push_back(d[s]);
            s += 1;
        } else if (d[s] == d[s + 1]) {
            size_t k = 2;
            while (k < 128 && s + k < len && d[s + k] == d[s]) ++k;
            // A run of k is coded as 257 - k: a pair gives 0xFF and the longest run, 128, gives
            // 0x81.
            out.push_back(static_cast<uint8_t>(257 - k));
            out.push_back(d[s]);
            s += k;
        } else {
            size_t e = s + 1;
            size_t k;
            for (;;) {
                // At the row's end the literal takes everything left, even a pair: 41 42 42
                // becomes 02 41 42 42.
                if (e + 1 == len) {
                    k = e - s + 1;
                    break;
                }
                // Three equal bytes begin at e - 1, and the literal stops just before them. For 41
                // 42 42 42 this happens at e = 2, so k is 1 and the run of three follows. k is at
                // least 1, because the first two bytes are known to differ.
                if (d[e - 1] == d[e] && d[e] == d[e + 1]) {
                    k = e - 1 - s;
                    break;
                }
                ++e;
                // The limit is checked before the loop looks for a triple at the new e, so a full
                // literal keeps two equal bytes at its end.
                if (e - s + 1 == 128) {
                    k = 128;
                    break;
                }
            }
            out.push_back(static_cast<uint8_t>(k - 1));
            out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(s),
                       d.begin() + static_cast<std::ptrdiff_t>(s + k));
            s += k;
        }
    }
    return out;
}

// Rows mixing noise, pairs, triples and long runs at every offset, so that
// packet boundaries fall everywhere relative to the coder's word reads.
TEST(PackBits, RandomRowsCodeAsTheByteRulesSay) {
    std::mt19937 rng(7152);
    for (int round = 0; round < 20000; ++round) {
        // Every tenth round may be as long as a page line; the others stay at 300 bytes or less to
        // keep the test quick.
        const size_t len = 1 + rng() % (round % 10 == 0 ? 5216 : 300);
        const uint32_t values = 1 + rng() % 4;  // few values: many equal neighbours
        Bytes row;
        while (row.size() < len) {
            // Shape 0 is one byte of noise, 1 to 3 one byte from the few values, 4 and 5 a pair or
            // a triple, 6 and 7 a run of up to 300.
            const uint32_t shape = rng() % 8;
            const size_t run = shape < 4 ? 1 : shape < 6 ? 2 + rng() % 2 : 1 + rng() % 300;
            const auto v = static_cast<uint8_t>(shape == 0 ? rng() : rng() % values);
            for (size_t k = 0; k < run && row.size() < len; ++k) row.push_back(v);
        }
        ASSERT_EQ(encode(row), reference_code(row)) << "round " << round << " len " << len;
    }
}

TEST(PackBits, WorstCaseReachesTheBoundExactly) {
    for (const size_t len : {1u, 127u, 128u, 129u, 256u, 5216u}) {
        // With no equal neighbours the row is coded in literals alone, which costs the full count
        // byte for each 128.
        const Bytes row = distinct(len);
        EXPECT_EQ(encode(row).size(), bound(len)) << len;
    }
}

}  // namespace
}  // namespace dravlin
