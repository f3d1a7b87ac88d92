/*
 * Draws pages of an XPS document band by band on worker threads and checks the PCL XL images that
 * come out, down to each pixel, against a separate render of the same page. The fixture opens the
 * document and records a page picture; send() queues pictures, sends their bands into a memory
 * sink and parses the result, and images_of() turns that into image positions, blocks and decoded
 * rows. Tests that starve the pipeline of memory choose an allocator before send(), because the
 * workers receive it when they are built. Those allocators are steered by globals that outlive a
 * test, so each test must set what it relies on.
 */
#include "render/band_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>

#include "raster/grey_row.h"
#include "render/color_library.h"

#include "jobinfo/job_info.h"
#include "platform/text.h"
#include "support/job_run.h"
#include "support/memory_sink.h"
#include "support/packbits_decode.h"
#include "support/print_stream.h"
#include "support/reference_render.h"
#include "support/test_files.h"
#include "xps_package.h"

namespace dravlin {
namespace {

namespace pxl = pxlinspect;
using test::attr;

constexpr int kW = 4960;
constexpr int kH = 1100;  // three bands: 512, 512 and 76 rows

// Every buffer but those of the missing kind, which are refused, or
// refused by throwing when g_throw.
raster::BandBuffer g_missing;
// Outlives the test that sets it: the test without a block buffer needs it false, or its allocator
// would throw instead of returning null.
bool g_throw = false;
// Memory comes from malloc, so it has to be released with free. Kinds other than g_missing are
// served whatever g_throw says.
void* allocate_all_but_missing(raster::BandBuffer which, size_t size) {
    if (which == g_missing && g_throw) throw std::bad_alloc();
    return which == g_missing ? nullptr : std::malloc(size);
}

// Only the first band buffer of the job can be had.
std::atomic<int> g_band_buffers{0};
// Only Band requests advance the counter, since && stops at other kinds. The first one reads 0 and
// gets memory, the next reads 1 and gets null. The counter never goes down, so freeing the buffer
// does not allow a second one.
void* allocate_one_band_buffer(raster::BandBuffer which, size_t size) {
    return which == raster::BandBuffer::Band && g_band_buffers++ > 0 ? nullptr : std::malloc(size);
}

class BandPipeline : public ::testing::Test {
protected:
    void SetUp() override { load(test::fixture(test::Fixture::Sample)); }
    // A failed ASSERT here leaves only this function, but as a fatal failure during SetUp it also
    // keeps gtest from running the test body, so tests can use picture_ unchecked.
    void load(const std::string& xps) {
        // send() derives the grey steps from this global, so settings left by another test must
        // not reach this one.
        printJobInfo = _PRINTJOB_INFO{};
        const std::u16string path = platform::utf8_to_utf16(xps);
        document_ = raster::XpsDocument::open(path.c_str());
        ASSERT_TRUE(document_);
        picture_ = record(0);
        ASSERT_TRUE(picture_);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
    // caller gets a null picture.
    std::shared_ptr<const raster::PagePicture> record(int page) {
        std::string why;
        auto picture = raster::PagePicture::record(*document_, page, kW, kH, &why);
        EXPECT_TRUE(picture) << why;
        return picture;
    }
    void TearDown() override { allocator_ = nullptr; }

    // Runs the pipeline on the pages (the fixture's first page unless
    // given), queued at once, and returns their items.
    // A page that fails gives its reason in *failure, when given.
    test::PxlStream send(BandsSent* result, std::vector<std::shared_ptr<const raster::PagePicture>> pages = {},
                         std::string* failure = nullptr) {
        if (pages.empty()) pages.push_back(picture_);
        // The sink is not handed to SendPageBands, so it has to be in place before the first page
        // is sent.
        test::MemorySink sink;
        const raster::MemoryRule rule = raster::MemoryRule::at_start(raster::kDefaultMemoryBudget, raster::system_memory(), 4);
        raster::BandWorkers workers(grey_steps_of_job(printJobInfo), rule, raster::system_memory(), allocator_);
        std::vector<uint64_t> numbers;
        // All pages are queued before the first is sent, which lets the workers run ahead; the
        // returned numbers keep the sending in queue order.
        for (const auto& page : pages) numbers.push_back(workers.queue_page(page, kW, kH));
        std::string why;
        for (uint64_t number : numbers) {
            *result = SendPageBands(workers, number, kW, kH, &why);
            if (failure) *failure = why;
            // Only a drawing failure the caller did not ask about fails here. Other results, such
            // as NoBandBuffer, are left for the test to check in *result.
            EXPECT_TRUE(failure || *result != BandsSent::DrawFailed) << why;
            // Pages behind a failed one are not sent, so *result and *failure keep describing the
            // page that failed.
            if (*result != BandsSent::Sent) break;
        }
        test::PxlStream items = test::read_pclxl_items(sink.stream());
        EXPECT_TRUE(items.ok) << items.error;
        return items;
    }

    // The images' DstY, SourceHeight and sizes, and the decoded rows.
    struct Images {
        // y, rows and blocks have one entry per image, in stream order. grey runs on through all
        // images and pages, so page p starts at p * kW * kH when the pages before it are complete.
        std::vector<int> y, rows;
        std::vector<std::vector<pxl::Item>> blocks;
        std::vector<uint8_t> grey;
    };
    static Images images_of(const test::PxlStream& items) {
        Images im;
        // Stays -1 until a cursor is set, so an image sent without a position shows up in y.
        int y = -1;
        for (const pxl::Item& op : items.ops) {
            if (op.tag == pxl::kSetCursor) y = static_cast<int>(attr(op, pxl::kPoint, 1));
            if (op.tag == pxl::kBeginImage) {
                EXPECT_EQ(attr(op, pxl::kSourceWidth), kW);
                // Destination and source sizes agree in both directions, so the image is placed
                // without scaling.
                EXPECT_EQ(attr(op, pxl::kDestinationSize, 0), kW);
                EXPECT_EQ(attr(op, pxl::kDestinationSize, 1), attr(op, pxl::kSourceHeight));
                EXPECT_EQ(attr(op, pxl::kColorMapping), 0);  // eDirectPixel
                EXPECT_EQ(attr(op, pxl::kColorDepth), 2);    // e8Bit
                im.y.push_back(y);
                im.rows.push_back(static_cast<int>(attr(op, pxl::kSourceHeight)));
                // Opens the list that the following ReadImage operators append to; a block
                // therefore needs a BeginImage before it.
                im.blocks.emplace_back();
            }
            if (op.tag == pxl::kReadImage) {
                im.blocks.back().push_back(op);
                const auto data = items.data(op);
                const auto rows = static_cast<size_t>(attr(op, pxl::kBlockHeight));
                // Mode 1 is run-length coding, decoded to kW bytes a row; other blocks are taken
                // as raw rows.
                if (attr(op, pxl::kCompressMode) == 1) {
                    EXPECT_TRUE(test::packbits_decode_rows(data, kW, rows, im.grey));
                } else {
                    im.grey.insert(im.grey.end(), data.begin(), data.end());
                }
            }
        }
        return im;
    }

    // Stays null unless a test sets it; a value set after send() has built its workers has no
    // effect on them.
    raster::BandBufferAllocator allocator_ = nullptr;
    std::unique_ptr<raster::XpsDocument> document_;
    std::shared_ptr<const raster::PagePicture> picture_;
};

TEST_F(BandPipeline, BandsOf512RowsAsCompressedImagesEqualToTheReference) {
    // Starts with a value the test does not expect, so the check passes only if send() stores the
    // result.
    BandsSent result = BandsSent::NoBandBuffer;
    const Images im = images_of(send(&result));
    EXPECT_EQ(result, BandsSent::Sent);
    EXPECT_EQ(im.y, (std::vector<int>{0, 512, 1024}));
    EXPECT_EQ(im.rows, (std::vector<int>{512, 512, 76}));
    for (size_t i = 0; i < im.blocks.size(); ++i) {
        // The page compresses well: each band leaves as one block.
        ASSERT_EQ(im.blocks[i].size(), 1u);
        // StartLine counts from the top of the band's own image, so it is 0 even for the band at y
        // 512.
        EXPECT_EQ(attr(im.blocks[i][0], pxl::kStartLine), 0);
        EXPECT_EQ(attr(im.blocks[i][0], pxl::kBlockHeight), im.rows[i]);
        EXPECT_EQ(attr(im.blocks[i][0], pxl::kCompressMode), 1);
    }
    const std::vector<uint8_t> reference =
        test::reference_grey_page(test::fixture(test::Fixture::Sample), 0, kW, kH, true);
    // Without this check an empty reference would equal an empty raster.
    ASSERT_EQ(reference.size(), size_t{kW} * kH);
    EXPECT_EQ(test::raster_mismatch(im.grey, reference, kW), "");
}

TEST_F(BandPipeline, PagesQueuedTogetherLeaveInOrder) {
    // The second page (landscape, turned) is drawn while the first is sent.
    BandsSent result = BandsSent::NoBandBuffer;
    // The first picture is queued again last, so it is drawn once more after a different page has
    // come in between.
    const Images im = images_of(send(&result, {picture_, record(1), picture_}));
    EXPECT_EQ(result, BandsSent::Sent);
    EXPECT_EQ(im.y, (std::vector<int>{0, 512, 1024, 0, 512, 1024, 0, 512, 1024}));
    const size_t page = size_t{kW} * kH;
    // Must stop the test on failure, since the slices below would run past the end of a shorter
    // raster.
    ASSERT_EQ(im.grey.size(), 3 * page);
    const std::string path = test::fixture(test::Fixture::Sample);
    const std::vector<uint8_t> first = test::reference_grey_page(path, 0, kW, kH, true);
    const std::vector<uint8_t> second = test::reference_grey_page(path, 1, kW, kH, true);
    EXPECT_EQ(test::raster_mismatch({im.grey.begin(), im.grey.begin() + page}, first, kW), "");
    EXPECT_EQ(test::raster_mismatch({im.grey.begin() + page, im.grey.begin() + 2 * page}, second, kW), "");
    EXPECT_EQ(test::raster_mismatch({im.grey.begin() + 2 * page, im.grey.end()}, first, kW), "");
}

TEST_F(BandPipeline, OneBandBufferIsEnoughForEveryWorker) {
    // The counter is global; left above 0 it would refuse even the first band buffer.
    g_band_buffers = 0;
    allocator_ = (allocate_one_band_buffer);
    BandsSent result = BandsSent::NoBandBuffer;
    // Two pages make six bands, all of which have to pass through the single buffer.
    const Images im = images_of(send(&result, {picture_, record(1)}));
    EXPECT_EQ(result, BandsSent::Sent);
    const size_t page = size_t{kW} * kH;
    ASSERT_EQ(im.grey.size(), 2 * page);
    const std::string path = test::fixture(test::Fixture::Sample);
    EXPECT_EQ(test::raster_mismatch({im.grey.begin(), im.grey.begin() + page},
                                    test::reference_grey_page(path, 0, kW, kH, true), kW), "");
    EXPECT_EQ(test::raster_mismatch({im.grey.begin() + page, im.grey.end()},
                                    test::reference_grey_page(path, 1, kW, kH, true), kW), "");
}

TEST_F(BandPipeline, WithoutBlockBufferEveryRowGoesUncompressed) {
    g_missing = raster::BandBuffer::Block;
    allocator_ = (allocate_all_but_missing);
    BandsSent result = BandsSent::NoBandBuffer;
    const Images im = images_of(send(&result));
    EXPECT_EQ(result, BandsSent::Sent);
    EXPECT_EQ(im.rows, (std::vector<int>{512, 512, 76}));
    for (size_t i = 0; i < im.blocks.size(); ++i) {
        // One block per row: 512 blocks for a full band, 76 for the last.
        ASSERT_EQ(im.blocks[i].size(), static_cast<size_t>(im.rows[i]));
        for (size_t k = 0; k < im.blocks[i].size(); ++k) {
            const pxl::Item& block = im.blocks[i][k];
            EXPECT_EQ(attr(block, pxl::kStartLine), static_cast<int64_t>(k));
            EXPECT_EQ(attr(block, pxl::kBlockHeight), 1);
            EXPECT_EQ(attr(block, pxl::kCompressMode), 0);
            EXPECT_EQ(block.data_length, size_t{kW});
        }
    }
    EXPECT_EQ(test::raster_mismatch(im.grey, test::reference_grey_page(test::fixture(test::Fixture::Sample), 0, kW, kH, true), kW), "");
}

// A page whose raster is noise across its full width: no row codes shorter
// than itself, so a band's coded rows reach W x R bytes before its last row.
class BandPipelineNoise : public BandPipeline {
protected:
    // Replaces the base SetUp without calling it, so the sample document is not opened.
    void SetUp() override {
        const std::string image = "Resources/noise.tif";
        // XPS units are 1/96 inch. At 6.25 pixels per unit, 793.6 gives 4960 and 176 gives 1100,
        // so the image has one pixel for each raster pixel.
        const xps::Page page = xps::image_page("793.6", "1122.56", "793.6", "176", image, kW, kH);
        const std::string package = xps::package({page}, {{image, xps::noise_tiff(kW, kH)}});
        path_ = folder_.file("noise.xps");
        FILE* out = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(package.data(), 1, package.size(), out), package.size());
        // Closing flushes the buffered bytes, which must be on disk before load() opens the path.
        ASSERT_EQ(std::fclose(out), 0);
        load(path_);
    }
    test::TempFolder folder_;
    std::string path_;
};

TEST_F(BandPipelineNoise, ABlockLeavesAsSoonAsItsRowsReachWTimesR) {
    BandsSent result = BandsSent::NoBandBuffer;
    // Kept beside the decoded images because the coded size of a block can be read only through
    // the stream.
    const test::PxlStream items = send(&result);
    const Images im = images_of(items);
    EXPECT_EQ(result, BandsSent::Sent);
    EXPECT_EQ(im.rows, (std::vector<int>{512, 512, 76}));
    for (size_t i = 0; i < im.blocks.size(); ++i) {
        const int64_t R = im.rows[i];
        ASSERT_FALSE(im.blocks[i].empty());
        int64_t line = 0;
        for (size_t k = 0; k < im.blocks[i].size(); ++k) {
            const pxl::Item& block = im.blocks[i][k];
            EXPECT_EQ(attr(block, pxl::kStartLine), line);
            EXPECT_EQ(attr(block, pxl::kCompressMode), 1);
            // Every block but the band's last is sent at the row that takes
            // it to W x R bytes, and no earlier: without that row (noise rows
            // all code to about the same length) it held less.
            const size_t bytes = items.data(block).size();
            if (k + 1 < im.blocks[i].size()) {
                // With literal runs of at most 128 bytes, a row of 4960 needs 39 headers and codes
                // to 4999 bytes. A band of 512 rows has its limit at 2539520, which 508 such rows
                // (2539492) miss and 509 reach.
                EXPECT_GE(bytes, static_cast<size_t>(kW * R));
                // Takes off the block's average row length in place of its real last row.
                EXPECT_LT(bytes - items.data(block).size() / attr(block, pxl::kBlockHeight),
                          static_cast<size_t>(kW * R));
            }
            line += attr(block, pxl::kBlockHeight);
        }
        // Together with the StartLine check, this shows that the blocks cover the band without gap
        // or overlap.
        EXPECT_EQ(line, R);
    }
    // The full bands leave in two blocks: rows 0 to k, then the rest.
    EXPECT_EQ(im.blocks[0].size(), 2u);
    // The 76-row band is left out: at 4999 bytes a row it reaches its limit of 376960 only with
    // row 76, its last.
    EXPECT_EQ(im.blocks[1].size(), 2u);
    EXPECT_EQ(test::raster_mismatch(im.grey, test::reference_grey_page(path_, 0, kW, kH, true), kW), "");
}

// Without the band buffer the page fails as no band can be drawn; without a
// row buffer, or with an allocator that throws, it fails with its reason,
// as when MuPDF has no memory. Nothing is written either way.
struct MissingBufferCase {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    raster::BandBuffer missing;
    bool throws;
    BandsSent result;
    // Empty where the page ends with NoBandBuffer, which gives no reason.
    const char* failure;
};

class BandPipelineWithout : public BandPipeline, public ::testing::WithParamInterface<MissingBufferCase> {};

TEST_P(BandPipelineWithout, NothingIsWritten) {
    g_missing = GetParam().missing;
    g_throw = GetParam().throws;
    allocator_ = (allocate_all_but_missing);
    // Starts as Sent because each case expects some other result.
    BandsSent result = BandsSent::Sent;
    std::string failure;
    // The empty list selects the fixture's own picture, and passing &failure keeps send() from
    // reporting the expected DrawFailed as a test failure.
    EXPECT_TRUE(send(&result, {}, &failure).ops.empty());
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(failure, GetParam().failure);
    // Reached even when a check above fails, because those are EXPECTs that do not leave the test.
    g_throw = false;
}

// A block buffer refused with null is not among the cases, since the page is then still sent,
// uncompressed; only the throwing refusal fails it.
INSTANTIATE_TEST_SUITE_P(
    Buffers, BandPipelineWithout,
    ::testing::Values(MissingBufferCase{"BandBuffer", raster::BandBuffer::Band, false, BandsSent::NoBandBuffer, ""},
                      MissingBufferCase{"RowBuffer", raster::BandBuffer::Row, false, BandsSent::DrawFailed,
                                        "the system has no memory left for it"},
                      MissingBufferCase{"BlockBufferThrown", raster::BandBuffer::Block, true, BandsSent::DrawFailed,
                                        "the system has no memory left for it"}),
    [](const ::testing::TestParamInfo<MissingBufferCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin
