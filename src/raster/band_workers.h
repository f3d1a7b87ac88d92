// The job's band workers: threads that draw the bands of the pages queued
// to them, each with a painter of its own, and code them (grey, PackBits,
// ReadImage blocks) when the colour library takes no part; the main thread
// takes the finished bands in page and band order and sends them. Pages
// queue behind each other, so the next page's first bands are drawn while
// this page's last ones are sent. A band without ink needs neither a band
// buffer nor MuPDF: its rows code to the white row's bytes.
//
// Memory stays within the job's budget by the one memory rule (MemoryRule):
// a band is drawn beside others only while the band buffers in use, what
// MuPDF holds, what the bands being drawn may take and the coded bands
// waiting to be sent stay within its room; band buffers left idle are let
// go when a band needs their room. What a band may take starts from the
// page's own estimate of its pixmaps, and is corrected by what the page's
// bands drawn so far took against theirs.
//
// The pages are the owner's (the thread that queues and takes them, which
// recorded them): the workers only borrow them, and a page is let go on the
// owner's thread once its last band is taken, or when the workers stop, so
// that its MuPDF objects are dropped on the thread that made them.
#pragma once

#include <chrono>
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

#include "raster/xps_document.h"
#include "raster/band_coding.h"
#include "raster/band_buffers.h"
#include "raster/grey_row.h"
#include "raster/memory_rule.h"
#include "raster/page_time.h"

namespace dravlin::raster {

class FitzEngine;

// Estimates from this size up are compared with what their bands took;
// what bands with smaller ones take is learnt for all of them at once.
constexpr size_t kWeighedEstimate = size_t{4} << 20;

// A band as the main thread takes it.
struct FinishedBand {
    enum class Kind {
        Coded,    // `code` holds its blocks
        Pixels,   // `pixels` holds the drawn band, for the main thread to
                  // convert (the colour library's steps, or no block
                  // buffer); give it back when done. Null for a band
                  // without ink and without the steps: its rows are white.
        Failed,   // it could not be drawn or coded (no memory for its
                  // rows, for one): `failure` says why
    };
    Kind kind = Kind::Failed;
    BandCode code;
    uint8_t* pixels = nullptr;
    const PagePicture* picture = nullptr;  // for Pixels: where its ink lies (held until the page's last band is taken)
    std::string failure;
};

class BandWorkers {
public:
    // Starts rule.workers() workers with one band buffer; the others are
    // obtained as the workers need them. `steps` are the job's; `memory`
    // tells the rule what is in use; buffers come from `allocate` (malloc
    // when null), which is called from the workers' threads too.
    BandWorkers(const GreySteps& steps, const MemoryRule& rule, MemorySource& memory,
                BandBufferAllocator allocate = nullptr);
    // The job's workers with the system's memory and malloc: the rule of a
    // job of `budget` bytes on the cores the process may use.
    BandWorkers(const GreySteps& steps, size_t budget);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // False when not a single band buffer or worker could be had: no page
    // can be drawn.
    bool can_draw() const { return can_draw_; }

    // A buffer from the workers' allocator, for the owner's own conversions.
    void* allocate(BandBuffer which, size_t size) const { return allocate_(which, size); }
    BandBufferAllocator allocator() const { return allocate_; }

    const MemoryRule& rule() const { return rule_; }

    // Bands drawn at once at the most so far, for the tests of the rule.
    int most_drawn_at_once() const;

    const GreySteps& steps() const { return steps_; }

    // Queues the bands of `page`, a raster of W x H pixels; the number by
    // which its bands are taken.
    uint64_t queue_page(std::shared_ptr<const PagePicture> page, int32_t W, int32_t H);

    // Waits for band `band` (from 0) of queued page `page`. A band still
    // being drawn kHeldPastTime after its page's time ran out fails as over
    // time, and the workers are then held (see held()).
    FinishedBand take(uint64_t page, int32_t band);

    // Whether a worker is held inside MuPDF past its page's time: it can be
    // neither stopped nor joined, so these workers, their pages and MuPDF
    // must outlive the process, which ends without destroying them.
    bool held() const;

    // The buffer of a Pixels band, free again.
    void give_back(uint8_t* pixels);

    // The owner records a page (true) or is done recording (false). A band
    // that runs out of memory is drawn again once it is alone, beside no
    // other band and no recording, with MuPDF's store emptied; it fails
    // only then.
    void set_recording(bool recording);

    // Room for recording a page alone: the pages whose bands are all taken
    // are let go now, on the owner's thread (it holds none of their Pixels
    // bands), and MuPDF's store is emptied.
    void make_room();

private:
    struct Task {
        uint64_t page;
        int32_t band;
        const PagePicture* picture;  // the owner's, held in pages_
        int32_t W, R;
        bool inked;     // a row of it may have ink: MuPDF draws it
        bool buffered;  // it takes a band buffer
        size_t estimate;  // the page's estimate of what MuPDF's pixmaps for it take
        bool alone = false;  // drawn again, with no other band and no recording beside it
        uint8_t* kept = nullptr;  // then the band buffer it had, kept for it
    };
    using Key = std::pair<uint64_t, int32_t>;

    void work();
    void draw_bands();
    size_t need_of(const Task& task) const;
    DrawingHeld held_with(size_t buffers, bool fresh) const;
    bool can_start(const Task& task) const;
    bool let_go_idle_buffers(size_t need);
    uint8_t* take_buffer(const Task& task);
    FinishedBand finish(const Task& task, BandPainter& painter, uint8_t* pixels);
    void learn(const Task& task, size_t taken);

    // MuPDF, held by the owner so that it goes on the owner's thread, after
    // the workers' painters.
    std::shared_ptr<FitzEngine> engine_;
    const GreySteps steps_;
    const MemoryRule rule_;
    MemorySource& memory_;
    const BandBufferAllocator allocate_;
    bool can_draw_ = false;
    mutable std::mutex mutex_;
    std::condition_variable owner_;  // the owner waits for a band it takes
    std::condition_variable work_;   // the workers wait for a band they may start
    std::deque<Task> queue_;
    std::map<Key, FinishedBand> finished_;
    std::vector<uint8_t*> buffers_;  // every band buffer, freed at the end
    std::vector<uint8_t*> free_;     // those no band holds
    size_t most_buffers_ = 0;        // band buffers at the most (one per worker)
    int most_drawing_ = 0;           // bands with ink drawn at once at the most
    int busy_ = 0;                   // bands being drawn or coded
    int drawing_ = 0;                // of them, bands with ink
    int ahead_ = 0;                  // bands drawn or drawing, not taken, at the most
    size_t expected_ = 0;            // what the bands with ink being drawn are expected to take
    size_t coded_bytes_ = 0;         // the coded bands' bytes waiting in `finished_`
    std::map<uint64_t, double> page_ratio_;  // the most a band of a page took against its estimate
    size_t small_need_ = 0;          // the most a band with a small estimate took
    uint64_t next_page_ = 0;
    // The pages queued and not all taken, by number, with their bands left
    // to take; changed on the owner's thread alone.
    std::map<uint64_t, std::pair<std::shared_ptr<const PagePicture>, int32_t>> pages_;
    // The bands being drawn, with the time by which each must be done.
    std::map<Key, std::chrono::steady_clock::time_point> drawing_until_;
    bool recording_ = false;         // the owner records a page
    bool held_ = false;
    bool stopping_ = false;
    // Why a worker stopped on an error outside MuPDF (no memory for a C++
    // object): every band not finished then fails with it.
    std::string broken_;
    std::vector<std::thread> threads_;
};

// While it lives, the owner of `workers` records a page beside their
// drawing (BandWorkers::set_recording).
class RecordingBeside {
public:
    explicit RecordingBeside(BandWorkers& workers) : workers_(workers) { workers_.set_recording(true); }
    ~RecordingBeside() { workers_.set_recording(false); }
    RecordingBeside(const RecordingBeside&) = delete;
    RecordingBeside& operator=(const RecordingBeside&) = delete;

private:
    BandWorkers& workers_;
};

}  // namespace dravlin::raster
