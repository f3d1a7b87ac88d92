// The job's band workers: threads that draw the bands of the pages queued
// to them, each with a painter of its own, and code them (grey, PackBits,
// ReadImage blocks) when the colour library takes no part; the main thread
// takes the finished bands in page and band order and sends them. Pages
// queue behind each other, so the next page's first bands are drawn while
// this page's last ones are sent. Memory stays bounded: a fixed number of
// band buffers, and a fixed number of bands drawn ahead of the sending.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/xps_document.h"
#include "render/band_coding.h"
#include "render/grey_row.h"

namespace dravlin {

// Band buffers (kBandBytes each, about 10 MiB) at the most: the workers'
// share of the job's memory.
constexpr int kMaxBandBuffers = 3;

// Bands of a page with groups, masks or tiles drawn at once, at the most:
// MuPDF draws each of those with pixmaps of its own, up to a band's size.
constexpr int kComposedBandsAtOnce = 1;

// A band as the main thread takes it.
struct FinishedBand {
    enum class Kind {
        Coded,    // `code` holds its blocks
        Pixels,   // `pixels` holds the drawn band, for the main thread to
                  // convert (the colour library's steps, or no block
                  // buffer); give it back when done
        Skipped,  // no row buffer for it: the band is left out
        Failed,   // it could not be drawn: `failure` says why
    };
    Kind kind = Kind::Skipped;
    BandCode code;
    uint8_t* pixels = nullptr;
    std::shared_ptr<const platform::PagePicture> picture;  // for Pixels: where its ink lies
    std::string failure;
};

class BandWorkers {
public:
    // Starts a worker for each core the process may use, as far as band
    // buffers can be had: at most kMaxBandBuffers. `steps` are the job's.
    explicit BandWorkers(const GreySteps& steps);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // False when not a single band buffer could be had: no page can be drawn.
    bool can_draw() const { return !buffers_.empty(); }

    const GreySteps& steps() const { return steps_; }

    // Queues the bands of `page`, a raster of W x H pixels; the number by
    // which its bands are taken.
    uint64_t queue_page(std::shared_ptr<const platform::PagePicture> page, int32_t W, int32_t H);

    // Waits for band `band` (from 0) of queued page `page`.
    FinishedBand take(uint64_t page, int32_t band);

    // The buffer of a Pixels band, free again.
    void give_back(uint8_t* pixels);

    // Forgets every band queued or finished and not taken yet.
    void drop_queue();

private:
    struct Task {
        uint64_t page;
        int32_t band;
        std::shared_ptr<const platform::PagePicture> picture;
        int32_t W, R;
    };
    using Key = std::pair<uint64_t, int32_t>;

    void work();
    FinishedBand finish(const Task& task, platform::BandPainter& painter, uint8_t* pixels);

    const GreySteps steps_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> queue_;
    std::map<Key, FinishedBand> finished_;
    std::vector<uint8_t*> buffers_;  // every band buffer, freed at the end
    std::vector<uint8_t*> free_;     // those no band holds
    int busy_ = 0;                   // bands being drawn
    int composed_busy_ = 0;          // of them, bands of pages that compose
    int ahead_ = 0;                  // bands drawn or drawing, not taken, at the most
    uint64_t next_page_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace dravlin
