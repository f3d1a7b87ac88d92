/*
 * Draws and, where possible, codes queued bands on worker threads while the main thread collects
 * them. queue_page splits a page into tasks; work pairs the oldest with a free band buffer, finish
 * handles it unlocked, and the result waits in finished_ until take claims it by page and band.
 * One mutex guards the queues, counters and free buffers, and one condition variable wakes both
 * sides. A Pixels band keeps its buffer until give_back or drop_queue, so holding on to it leaves
 * the workers one buffer fewer.
 */
#include "render/band_workers.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>

#include "render/band_buffers.h"

namespace dravlin {

namespace {

// Counts the cores in the affinity mask, which may be fewer than the machine has; a failed query
// counts as one.
int cores_of_this_process() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

BandWorkers::BandWorkers(const GreySteps& steps) : steps_(steps) {
    const int wanted = std::min(cores_of_this_process(), kMaxBandBuffers);
    for (int i = 0; i < wanted; ++i) {
        auto* buffer = static_cast<uint8_t*>(allocate_band_buffer(BandBuffer::Band, platform::kBandBytes));
        if (buffer == nullptr) break;
        buffers_.push_back(buffer);
    }
    // With three buffers, ahead_ becomes 6: for instance three bands being drawn and three
    // finished.
    free_ = buffers_;
    // Bands drawn ahead: every worker busy, and as many finished bands
    // waiting for the main thread.
    ahead_ = 2 * static_cast<int>(buffers_.size());
    threads_.reserve(buffers_.size());
    for (size_t i = 0; i < buffers_.size(); ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    finished_.clear();
    // Freed only after the joins, as a worker may draw into its buffer until it returns.
    for (uint8_t* buffer : buffers_) std::free(buffer);
}

uint64_t BandWorkers::queue_page(std::shared_ptr<const platform::PagePicture> page, int32_t W, int32_t H) {
    std::lock_guard<std::mutex> hold(mutex_);
    const uint64_t number = next_page_++;
    for (int32_t y = 0, band = 0; y < H; y += platform::kBandRows, ++band) {
        // For H = 1100 the bands start at rows 0, 512 and 1024 and have 512, 512 and 76 rows.
        queue_.push_back({number, band, page, W, std::min(H - y, platform::kBandRows)});
    }
    changed_.notify_all();
    return number;
}

FinishedBand BandWorkers::take(uint64_t page, int32_t band) {
    std::unique_lock<std::mutex> lock(mutex_);
    const Key key{page, band};
    // The band must have been queued and neither taken nor dropped, or this wait has no end.
    changed_.wait(lock, [&] { return finished_.count(key) != 0; });
    FinishedBand done = std::move(finished_.at(key));
    finished_.erase(key);
    changed_.notify_all();
    return done;
}

void BandWorkers::give_back(uint8_t* pixels) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        free_.push_back(pixels);
    }
    changed_.notify_all();
}

void BandWorkers::drop_queue() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Emptied before the wait, so that no worker starts another band once the lock is released.
    queue_.clear();
    // Bands being drawn finish into `finished_`; wait for them, then drop all.
    changed_.wait(lock, [&] { return busy_ == 0; });
    for (auto& [key, done] : finished_) {
        if (done.kind == FinishedBand::Kind::Pixels) free_.push_back(done.pixels);
    }
    finished_.clear();
}

void BandWorkers::work() {
    platform::BandPainter painter;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Only the front task is considered, even if a later one could run. Bands thus start in
        // queue order, and later bands cannot use up the buffers or the ahead_ limit before the
        // one the main thread awaits.
        changed_.wait(lock, [&] {
            return stopping_ ||
                   (!queue_.empty() && !free_.empty() && busy_ + static_cast<int>(finished_.size()) < ahead_ &&
                    (!queue_.front().picture->composes() || composed_busy_ < kComposedBandsAtOnce));
        });
        if (stopping_) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        uint8_t* pixels = free_.back();
        free_.pop_back();
        ++busy_;
        const bool composed = task.picture->composes();
        composed_busy_ += composed ? 1 : 0;
        lock.unlock();
        FinishedBand done = finish(task, painter, pixels);
        // The main thread holds the page until it has taken every band of
        // it, so that the page, made on its thread, is dropped there too.
        task.picture.reset();
        lock.lock();
        if (done.kind != FinishedBand::Kind::Pixels) free_.push_back(pixels);
        // Storing the band and lowering busy_ under one lock keeps their sum steady, and lets
        // drop_queue find every drawn band once busy_ is 0.
        finished_.emplace(Key{task.page, task.band}, std::move(done));
        --busy_;
        composed_busy_ -= composed ? 1 : 0;
        changed_.notify_all();
    }
}

// Draws the band and, unless the main thread must convert it, codes it.
FinishedBand BandWorkers::finish(const Task& task, platform::BandPainter& painter, uint8_t* pixels) {
    FinishedBand done;
    if (!painter.draw(*task.picture, task.band, pixels, &done.failure)) {
        done.kind = FinishedBand::Kind::Failed;
        return done;
    }
    if (steps_.color || steps_.tone) {
        done.kind = FinishedBand::Kind::Pixels;
        done.pixels = pixels;
        done.picture = task.picture;
        return done;
    }
    auto* row = static_cast<uint8_t*>(allocate_band_buffer(BandBuffer::Row, static_cast<size_t>(task.W)));
    if (row == nullptr) return done;  // Skipped
    auto* block = static_cast<uint8_t*>(
        allocate_band_buffer(BandBuffer::Block, static_cast<size_t>(task.W) * 2 * platform::kBandRows));
    if (block == nullptr) {
        std::free(row);
        done.kind = FinishedBand::Kind::Pixels;
        done.pixels = pixels;
        done.picture = task.picture;
        return done;
    }
    const DrawnBand band{task.picture.get(), pixels, task.band * platform::kBandRows, task.W, task.R};
    code_band(band, steps_, row, block, &done.code);
    std::free(row);
    done.kind = FinishedBand::Kind::Coded;
    return done;
}

}  // namespace dravlin
