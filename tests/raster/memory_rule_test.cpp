// The one memory rule, with a memory source of the test's own: sizes as
// CUPS writes them, what the budget leaves for the drawing, how many
// workers it makes, when a band may be drawn beside others, and that the
// bands drawn are the same bytes whatever the rule lets run at once.
#include "raster/memory_rule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "raster/band_workers.h"
#include "raster/xps_document.h"
#include "support/fixtures.h"

namespace dravlin::raster {
namespace {

constexpr size_t MiB = kMiB;

// Memory as the test says it is.
class FakeMemory final : public MemorySource {
public:
    size_t peer = 8 * MiB;
    size_t own = 16 * MiB;
    size_t mupdf = 0;
    size_t peer_resident() override { return peer; }
    size_t own_resident() override { return own; }
    size_t drawing_in_use() override { return mupdf; }
};

TEST(MemorySize, TakesWhatCupsWritesInRipMaxCache) {
    const struct {
        const char* text;
        size_t bytes;
    } sizes[] = {
        {"128m", 128 * MiB}, {"64M", 64 * MiB}, {"1g", 1024 * MiB}, {"65536k", 64 * MiB},
        // A number alone, or with t, counts CUPS's tiles of 256 x 256 x 4 bytes.
        {"512", 128 * MiB}, {"256t", 64 * MiB},
    };
    size_t bytes = 0;
    for (const auto& size : sizes) {
        EXPECT_TRUE(parse_memory_size(size.text, &bytes)) << size.text;
        EXPECT_EQ(bytes, size.bytes) << size.text;
    }
    for (const char* bad : {"", "0", "0m", "m", "12x", "64mb", "-64m", " 64m", "99999999999999999999g"}) {
        EXPECT_FALSE(parse_memory_size(bad, &bytes)) << bad;
    }
}

TEST(MemorySize, TheEnvironmentGivesTheBudget) {
    const char* before = std::getenv("RIP_MAX_CACHE");
    const std::string kept = before ? before : "";
    unsetenv("RIP_MAX_CACHE");
    EXPECT_EQ(memory_budget_from_environment(), kDefaultMemoryBudget);
    setenv("RIP_MAX_CACHE", "256m", 1);
    EXPECT_EQ(memory_budget_from_environment(), 256 * MiB);
    setenv("RIP_MAX_CACHE", "8m", 1);  // raised to the least budget
    EXPECT_EQ(memory_budget_from_environment(), kLeastMemoryBudget);
    setenv("RIP_MAX_CACHE", "lots", 1);
    EXPECT_EQ(memory_budget_from_environment(), kDefaultMemoryBudget);
    if (before) setenv("RIP_MAX_CACHE", kept.c_str(), 1); else unsetenv("RIP_MAX_CACHE");
}

TEST(MemoryRule, TheRoomIsTheBudgetLessWhatTheJobStartedWith) {
    FakeMemory memory;
    const MemoryRule rule = MemoryRule::at_start(128 * MiB, memory, 8);
    EXPECT_EQ(rule.budget(), 128 * MiB);
    EXPECT_LT(rule.room(), 128 * MiB - 24 * MiB);
    EXPECT_GT(rule.room(), 128 * MiB - 24 * MiB - 24 * MiB);
    EXPECT_EQ(rule.own_at_start(), 16 * MiB);
    // A start that takes the whole budget leaves no room; one worker still
    // draws, a band at a time.
    const MemoryRule full(64 * MiB, 40 * MiB, 30 * MiB, 8);
    EXPECT_EQ(full.room(), 0u);
    EXPECT_EQ(full.workers(), 1);
}

TEST(MemoryRule, WorkersGrowWithTheBudgetUpToTheCores) {
    int last = 0;
    for (size_t budget : {32 * MiB, 64 * MiB, 128 * MiB, 256 * MiB, 512 * MiB}) {
        const MemoryRule rule(budget, 8 * MiB, 16 * MiB, 64);
        EXPECT_GE(rule.workers(), 1) << budget;
        EXPECT_GE(rule.workers(), last) << budget;
        // Every worker's band buffer and the store fit in the room, beyond
        // the first worker.
        if (rule.workers() > 1) {
            EXPECT_LE(static_cast<size_t>(rule.workers()) * kBandBytes + MemoryRule::store_bytes(budget), rule.room());
        }
        last = rule.workers();
    }
    EXPECT_GT(last, 4);  // no fixed cap of four
    EXPECT_EQ(MemoryRule(512 * MiB, 8 * MiB, 16 * MiB, 2).workers(), 2);  // the cores cap them
    EXPECT_EQ(MemoryRule(512 * MiB, 8 * MiB, 16 * MiB, 0).workers(), 1);
}

TEST(MemoryRule, TheStoreAndMupdfsShareComeFromTheBudget) {
    EXPECT_EQ(MemoryRule::store_bytes(32 * MiB), 8 * MiB);
    EXPECT_EQ(MemoryRule::store_bytes(128 * MiB), 32 * MiB);
    EXPECT_EQ(MemoryRule::store_bytes(256 * MiB), 64 * MiB);
    EXPECT_EQ(MemoryRule::store_bytes(size_t{4} << 30), 256 * MiB);
    // MuPDF may hold more than bands drawn beside others may, less one band
    // buffer.
    const MemoryRule rule(128 * MiB, 8 * MiB, 16 * MiB, 8);
    EXPECT_GT(rule.mupdf_limit(), rule.room() - kBandBytes);
    EXPECT_LT(rule.mupdf_limit(), 128 * MiB - 24 * MiB - kBandBytes);
    EXPECT_EQ(MemoryRule(32 * MiB, 20 * MiB, 20 * MiB, 8).mupdf_limit(), 16 * MiB);
}

TEST(MemoryRule, ABandAloneIsAlwaysDrawnBesideOthersOnlyWithinTheRoom) {
    const MemoryRule rule(128 * MiB, 8 * MiB, 16 * MiB, 8);
    DrawingHeld held;
    held.own = 16 * MiB;
    held.mupdf = 10 * MiB;
    held.buffers = 2 * kBandBytes;
    EXPECT_TRUE(rule.may_draw(held, 10 * rule.room(), 0));  // alone: whatever it takes
    EXPECT_TRUE(rule.may_draw(held, 1 * MiB, 1));
    EXPECT_FALSE(rule.may_draw(held, rule.room(), 1));
    // The coded bands waiting and the bands being drawn count.
    DrawingHeld waiting = held;
    waiting.coded = rule.room() - held.mupdf - held.buffers;
    EXPECT_FALSE(rule.may_draw(waiting, 1 * MiB, 1));
    DrawingHeld expected = held;
    expected.expected = rule.room() - held.mupdf - held.buffers;
    EXPECT_FALSE(rule.may_draw(expected, 1 * MiB, 1));
    // So does what the process holds beyond its start, when it holds more
    // than the counts tell (heap slack).
    DrawingHeld grown = held;
    grown.own = 16 * MiB + rule.room();
    EXPECT_FALSE(rule.may_draw(grown, 1 * MiB, 1));
    EXPECT_TRUE(rule.may_draw(grown, 1 * MiB, 0));
}

TEST(MemoryRule, WhatTheBandsTookAlreadyAndFreeHeapAreNotCountedTwice) {
    const MemoryRule rule(128 * MiB, 8 * MiB, 16 * MiB, 8);
    const size_t room = rule.room();
    DrawingHeld held;
    held.own = 16 * MiB;
    held.buffers = 2 * kBandBytes;
    held.expected = 20 * MiB;
    const size_t need = room - held.buffers - held.expected - 1 * MiB;
    // The bands being drawn took their pixmaps already: MuPDF counts them
    // and the process holds them, and they are within what they may take.
    held.mupdf = 15 * MiB;
    held.own = 16 * MiB + held.buffers + 15 * MiB;
    EXPECT_FALSE(rule.may_draw(held, need, 1));
    held.in_bands = 15 * MiB;
    EXPECT_TRUE(rule.may_draw(held, need, 1));
    // Taken beyond what they were expected to take, the excess counts.
    held.mupdf = held.in_bands = 25 * MiB;
    held.own = 16 * MiB + held.buffers + 25 * MiB;
    EXPECT_FALSE(rule.may_draw(held, need, 1));

    // Heap slack the band's pixmaps reuse makes the process no bigger.
    DrawingHeld slack;
    slack.buffers = 2 * kBandBytes;
    slack.own = 16 * MiB + slack.buffers + 30 * MiB;
    const size_t small = room - slack.buffers - 30 * MiB + 1 * MiB;
    EXPECT_FALSE(rule.may_draw(slack, small, 1));
    slack.heap_free = 30 * MiB;
    EXPECT_TRUE(rule.may_draw(slack, small, 1));
    // Past what the counts allow it still may not.
    EXPECT_FALSE(rule.may_draw(slack, room - slack.buffers + 1 * MiB, 1));
}

TEST(MemoryRule, IdleBuffersGoWhenTheyTakeTheRoom) {
    const MemoryRule rule(64 * MiB, 8 * MiB, 16 * MiB, 8);
    DrawingHeld held;
    held.own = 16 * MiB;
    held.buffers = kBandBytes;
    EXPECT_FALSE(rule.let_go_idle(held));
    held.buffers = 8 * kBandBytes;
    EXPECT_TRUE(rule.let_go_idle(held));
}

// The sample's page drawn by workers under a rule: every band's coded
// bytes, and the most bands drawn at once.
struct Drawn {
    std::vector<std::string> bands;
    int at_once = 0;
};

Drawn draw_sample(const MemoryRule& rule, MemorySource& memory, BandBufferAllocator allocate = nullptr) {
    const std::u16string path = platform::utf8_to_utf16(test::fixture(test::Fixture::Sample));
    const std::unique_ptr<XpsDocument> doc = XpsDocument::open(path.c_str());
    EXPECT_TRUE(doc);
    if (!doc) return {};
    Drawn drawn;
    {
        BandWorkers workers(GreySteps{}, rule, memory, allocate);
        EXPECT_TRUE(workers.can_draw());
        constexpr int W = 4960, H = 7168;
        std::vector<uint64_t> numbers;
        for (int page = 0; page < doc->page_count(); ++page) {
            std::string why;
            auto picture = PagePicture::record(*doc, page, W, H, &why);
            EXPECT_TRUE(picture) << why;
            if (!picture) return {};
            numbers.push_back(workers.queue_page(picture, W, H));
        }
        for (const uint64_t number : numbers) {
            for (int band = 0; band * kBandRows < H; ++band) {
                FinishedBand done = workers.take(number, band);
                EXPECT_EQ(done.kind, FinishedBand::Kind::Coded) << done.failure;
                std::string bytes(reinterpret_cast<const char*>(done.code.data), done.code.bytes);
                for (const BandCode::Block& block : done.code.blocks) {
                    bytes += "|" + std::to_string(block.startLine) + "," + std::to_string(block.rows);
                }
                drawn.bands.push_back(bytes);
            }
        }
        drawn.at_once = workers.most_drawn_at_once();
    }
    return drawn;
}

TEST(MemoryRule, TheBandsAreTheSameWhateverTheRuleLetsRunAtOnce) {
    FakeMemory roomy;
    roomy.own = 16 * MiB;
    const Drawn wide = draw_sample(MemoryRule(1024 * MiB, 8 * MiB, 16 * MiB, 8), roomy);
    // A process that already holds its whole budget: one band at a time.
    FakeMemory full;
    full.own = 1024 * MiB;
    const Drawn narrow = draw_sample(MemoryRule(64 * MiB, 8 * MiB, 16 * MiB, 8), full);
    const Drawn one = draw_sample(MemoryRule(1024 * MiB, 8 * MiB, 16 * MiB, 1), roomy);
    ASSERT_FALSE(wide.bands.empty());
    EXPECT_EQ(narrow.at_once, 1);
    EXPECT_EQ(one.at_once, 1);
    EXPECT_GE(wide.at_once, 1);
    EXPECT_TRUE(wide.bands == narrow.bands);
    EXPECT_TRUE(wide.bands == one.bands);
}

int g_band_buffers = 0;

void* allocate_one_band_buffer(BandBuffer which, size_t size) {
    return which == BandBuffer::Band && g_band_buffers++ > 0 ? nullptr : std::malloc(size);
}

// Over the room with a band buffer that no other can replace: it is kept,
// and every band is drawn with it.
TEST(MemoryRule, TheOneBandBufferThereIsIsNeverLetGo) {
    FakeMemory full;
    full.own = 1024 * MiB;
    g_band_buffers = 0;
    const Drawn drawn = draw_sample(MemoryRule(64 * MiB, 8 * MiB, 16 * MiB, 8), full, allocate_one_band_buffer);
    EXPECT_FALSE(drawn.bands.empty());
}

// MuPDF's memory as the source tells it holds the drawing back too.
TEST(MemoryRule, WhatMupdfHoldsKeepsBandsFromRunningTogether) {
    FakeMemory busy;
    busy.own = 16 * MiB;
    busy.mupdf = 2048 * MiB;
    const Drawn drawn = draw_sample(MemoryRule(1024 * MiB, 8 * MiB, 16 * MiB, 8), busy);
    EXPECT_EQ(drawn.at_once, 1);
}

}  // namespace
}  // namespace dravlin::raster
