#include "raster/band_workers.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "raster/fitz_engine.h"
#include "raster/large_blocks.h"
#include "raster/memory_ceiling.h"

namespace dravlin::raster {

namespace {

int cores_of_this_process() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

BandWorkers::BandWorkers(const GreySteps& steps, size_t budget)
    : BandWorkers(steps, MemoryRule::at_start(budget, system_memory(), cores_of_this_process()), system_memory()) {
    // MuPDF's share of the job's budget, now that what the job started with
    // is known.
    FitzEngine::set_limit(rule_.mupdf_limit());
}

BandWorkers::BandWorkers(const GreySteps& steps, const MemoryRule& rule, MemorySource& memory,
                         BandBufferAllocator allocate)
    : engine_(FitzEngine::get()),
      steps_(steps),
      rule_(rule),
      memory_(memory),
      allocate_(allocate ? allocate : malloc_band_buffer) {
    auto* first = static_cast<uint8_t*>(allocate_(BandBuffer::Band, kBandBytes));
    if (first == nullptr) return;
    buffers_.push_back(first);
    free_ = buffers_;
    const int workers = rule_.workers();
    most_buffers_ = static_cast<size_t>(workers);
    ahead_ = rule_.bands_ahead();
    threads_.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    can_draw_ = !threads_.empty();
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    finished_.clear();
    queue_.clear();
    // The pages go here, on the owner's thread, the workers stopped.
    pages_.clear();
    for (uint8_t* buffer : buffers_) std::free(buffer);
}

uint64_t BandWorkers::queue_page(std::shared_ptr<const PagePicture> page, int32_t W, int32_t H) {
    std::lock_guard<std::mutex> hold(mutex_);
    const uint64_t number = next_page_++;
    const int32_t bands = W > 0 && H > 0 ? (H + kBandRows - 1) / kBandRows : 0;
    if (bands > 0) pages_.emplace(number, std::make_pair(page, bands));
    // A raster without pixels has no bands, as SendPageBands takes none.
    for (int32_t y = 0, band = 0; W > 0 && y < H; y += kBandRows, ++band) {
        const bool inked = page->band_inked(band);
        // With the colour library's steps even a white band's pixels are
        // entered, so every band has a buffer.
        const bool buffered = inked || enters_every_pixel(steps_);
        queue_.push_back({number, band, page.get(), W, std::min(H - y, kBandRows), inked, buffered,
                          page->band_pixmap_bytes(band)});
    }
    work_.notify_one();
    return number;
}

FinishedBand BandWorkers::take(uint64_t page, int32_t band) {
    std::shared_ptr<const PagePicture> done_with;  // let go after the lock, on this thread
    std::unique_lock<std::mutex> lock(mutex_);
    const Key key{page, band};
    while (finished_.count(key) == 0) {
        if (!broken_.empty()) {
            FinishedBand failed;
            failed.failure = broken_;
            return failed;
        }
        const auto drawing = drawing_until_.find(key);
        if (drawing == drawing_until_.end()) {
            owner_.wait(lock);
            continue;
        }
        const std::chrono::steady_clock::time_point until = drawing->second;
        if (owner_.wait_until(lock, until) == std::cv_status::no_timeout || finished_.count(key) != 0) continue;
        // Held inside one object: the other workers stop, this one is left.
        held_ = true;
        stopping_ = true;
        work_.notify_all();
        FinishedBand over;
        over.kind = FinishedBand::Kind::Failed;
        over.failure = pages_.at(page).first->over_time_failure();
        return over;
    }
    FinishedBand done = std::move(finished_.at(key));
    finished_.erase(key);
    coded_bytes_ -= done.code.bytes;
    // Pages are taken in order: those before this one are done with.
    page_ratio_.erase(page_ratio_.begin(), page_ratio_.lower_bound(page));
    // A page whose bands are all taken is let go once the caller is done
    // with this band: at the next take, or when the workers stop. (A Pixels
    // band still points into it.)
    while (!pages_.empty() && pages_.begin()->first < page) {
        if (pages_.begin()->second.second > 0) break;  // a band of it is still to be taken
        done_with = std::move(pages_.begin()->second.first);
        pages_.erase(pages_.begin());
    }
    const auto entry = pages_.find(page);
    if (entry != pages_.end()) --entry->second.second;
    lock.unlock();
    work_.notify_one();  // a band more may be drawn ahead
    done_with.reset();
    return done;
}

void BandWorkers::set_recording(bool recording) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        recording_ = recording;
    }
    work_.notify_one();
}

void BandWorkers::make_room() {
    std::vector<std::shared_ptr<const PagePicture>> done_with;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto page = pages_.begin(); page != pages_.end();) {
            if (page->second.second > 0) {
                ++page;
                continue;
            }
            done_with.push_back(std::move(page->second.first));
            page = pages_.erase(page);
        }
    }
    done_with.clear();
    if (engine_) engine_->empty_store();
}

bool BandWorkers::held() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return held_;
}

int BandWorkers::most_drawn_at_once() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return most_drawing_;
}

void BandWorkers::give_back(uint8_t* pixels) {
    if (pixels == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        free_.push_back(pixels);
    }
    work_.notify_one();
}

// What drawing `task` may take: its estimate, corrected by what the bands
// drawn so far took.
size_t BandWorkers::need_of(const Task& task) const {
    if (task.estimate < kWeighedEstimate) return std::max(task.estimate, small_need_);
    const auto ratio = page_ratio_.find(task.page);
    if (ratio == page_ratio_.end()) return task.estimate;
    return static_cast<size_t>(static_cast<double>(task.estimate) * ratio->second);
}

// What the drawing holds with `buffers` band buffers resident (`fresh`: one
// of them still to be allocated). Called with the lock held, as are the two
// below.
DrawingHeld BandWorkers::held_with(size_t buffers, bool fresh) const {
    DrawingHeld held;
    held.mupdf = memory_.drawing_in_use();
    held.own = memory_.own_resident();
    held.buffers = buffers * kBandBytes;
    held.coded = coded_bytes_;
    held.expected = expected_;
    held.in_bands = memory_.drawing_in_bands();
    held.heap_free = memory_.heap_free();
    held.fresh = fresh ? kBandBytes : 0;
    return held;
}

// Whether `task`, first in the queue, may start now: a band alone always
// may.
bool BandWorkers::can_start(const Task& task) const {
    // A band drawn again alone is the next one the owner takes, or one
    // before it; the bands drawn after it do not hold it back.
    if (task.alone) return busy_ == 0 && !recording_;
    if (busy_ + static_cast<int>(finished_.size()) >= ahead_) return false;
    if (!task.buffered) return true;
    const size_t in_use = buffers_.size() - free_.size();
    if (in_use >= most_buffers_) return false;
    const size_t need = task.inked ? need_of(task) : 0;
    // A band without ink (with the colour library's steps) only takes a
    // band buffer: beside others, it may while the buffers fit.
    return rule_.may_draw(held_with(std::max(buffers_.size(), in_use + 1), free_.empty()), need,
                          task.inked ? drawing_ : busy_);
}

// Idle band buffers go back to the system while the drawing, with `need`
// bytes more for a band about to start, would hold more than the rule's
// room with them. One buffer is always kept: another may not be had again.
// Tells whether the drawing still holds more than the room. Called with the
// lock held.
bool BandWorkers::let_go_idle_buffers(size_t need) {
    for (;;) {
        const bool over = rule_.let_go_idle(held_with(buffers_.size(), false), need);
        if (!over || free_.empty() || buffers_.size() <= 1) return over;
        uint8_t* idle = free_.back();
        free_.pop_back();
        buffers_.erase(std::find(buffers_.begin(), buffers_.end(), idle));
        std::free(idle);
    }
}

// A band buffer for `task`: a free one, or a new one; null when none can be
// had. Idle buffers beyond it go back to the system while the drawing would
// hold more than the rule's room with them and what `task` may take.
uint8_t* BandWorkers::take_buffer(const Task& task) {
    uint8_t* buffer = nullptr;
    if (!free_.empty()) {
        buffer = free_.back();
        free_.pop_back();
    } else {
        buffer = static_cast<uint8_t*>(allocate_(BandBuffer::Band, kBandBytes));
        if (buffer == nullptr) {
            most_buffers_ = buffers_.size();  // no more to be had
            return nullptr;
        }
        buffers_.push_back(buffer);
    }
    if (task.inked && !free_.empty()) let_go_idle_buffers(need_of(task));
    return buffer;
}

// A worker's body, within which every error ends: one outside MuPDF (a C++
// object that cannot be had) stops the workers, and the bands not finished
// fail with it, as a band that MuPDF could not draw.
void BandWorkers::work() {
    const uint64_t refusals = ceiling_refusals();
    try {
        draw_bands();
    } catch (const std::exception& e) {
        const std::string why =
            dynamic_cast<const std::bad_alloc*>(&e) ? refused_memory_text(refusals) : std::string(e.what());
        std::lock_guard<std::mutex> hold(mutex_);
        if (broken_.empty()) broken_ = why.empty() ? "a band worker failed" : why;
        stopping_ = true;
        work_.notify_all();
        owner_.notify_all();
    }
}

void BandWorkers::draw_bands() {
    BandPainter painter;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || (!queue_.empty() && can_start(queue_.front())); });
        if (stopping_) return;
        uint8_t* pixels = queue_.front().kept;
        if (queue_.front().buffered && pixels == nullptr && (pixels = take_buffer(queue_.front())) == nullptr) continue;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        // Another worker looks whether the next band may start beside this
        // one: the workers are woken one by one, as long as bands may start.
        if (!queue_.empty()) work_.notify_one();
        ++busy_;
        const size_t need = task.inked ? need_of(task) : 0;
        expected_ += need;
        drawing_ += task.inked ? 1 : 0;
        most_drawing_ = std::max(most_drawing_, drawing_);
        const Key key{task.page, task.band};
        if (task.inked) {
            drawing_until_.emplace(key, std::chrono::steady_clock::now() + task.picture->time_left() + kHeldPastTime);
            owner_.notify_one();
        }
        lock.unlock();
        if (task.alone) engine_->empty_store();
        FinishedBand done = finish(task, painter, pixels);
        lock.lock();
        drawing_until_.erase(key);
        if (task.inked) learn(task, painter.last_draw_memory());
        expected_ -= need;
        drawing_ -= task.inked ? 1 : 0;
        // What others held beside it, or MuPDF's store, may have taken the
        // memory it lacked: it goes first again, with its band buffer (the
        // bands after it may hold the others until it is taken), to be
        // drawn alone with the store emptied.
        if (done.kind == FinishedBand::Kind::Failed && !task.alone && failed_for_memory(done.failure)) {
            task.alone = true;
            task.kept = pixels;
            queue_.push_front(std::move(task));
            --busy_;
            work_.notify_one();
            continue;
        }
        if (pixels && done.kind != FinishedBand::Kind::Pixels) free_.push_back(pixels);
        coded_bytes_ += done.code.bytes;
        finished_.emplace(key, std::move(done));
        --busy_;
        // The pixmaps of the band just drawn are free now, resident still
        // (the large ones waiting for the next band's, the others in the
        // heap): while the drawing holds more than the rule's room, they and
        // the idle band buffers go back to the system before the next band
        // is let start.
        if (task.inked && let_go_idle_buffers(0)) {
            lock.unlock();
            release_large_blocks();
            malloc_trim(0);
            lock.lock();
        }
        owner_.notify_one();
        work_.notify_one();
    }
}

// What the band just drawn took, against its estimate. Called with the lock
// held.
void BandWorkers::learn(const Task& task, size_t taken) {
    if (task.estimate < kWeighedEstimate) {
        small_need_ = std::max(small_need_, taken);
        return;
    }
    // Only an estimate found short is corrected: what a page's bands take
    // can grow from band to band.
    const double ratio = static_cast<double>(taken) / static_cast<double>(task.estimate);
    double& known = page_ratio_.try_emplace(task.page, 1.0).first->second;
    known = std::max(known, ratio);
}

// Draws the band and, unless the main thread must convert it, codes it. A
// band without ink is not drawn: without the colour library's steps its
// rows code to white without being read; with them it goes to the main
// thread as pixels, which it makes transparent before it enters them.
FinishedBand BandWorkers::finish(const Task& task, BandPainter& painter, uint8_t* pixels) {
    FinishedBand done;
    if (task.inked && !painter.draw(*task.picture, task.band, pixels, &done.failure, steps_.rgb)) {
        done.kind = FinishedBand::Kind::Failed;
        return done;
    }
    if (enters_every_pixel(steps_)) {
        done.kind = FinishedBand::Kind::Pixels;
        done.pixels = pixels;
        done.picture = task.picture;
        return done;
    }
    const uint64_t refusals = ceiling_refusals();
    // Held until the band is coded, or an error ends the worker.
    const std::unique_ptr<uint8_t, void (*)(void*)> row(
        static_cast<uint8_t*>(allocate_(BandBuffer::Row, static_cast<size_t>(task.W))), std::free);
    if (!row) {
        done.failure = refused_memory_text(refusals);
        return done;
    }
    // A band without ink codes to its white rows alone: its block takes
    // just their bytes, not a buffer of the size a drawn band may need.
    auto* block = static_cast<uint8_t*>(
        allocate_(BandBuffer::Block, block_buffer_bytes(task.W, task.R, !task.inked)));
    if (block == nullptr) {
        // The main thread sends its rows uncompressed (a band without ink
        // has no pixels: its rows are white, and are not read).
        done.kind = FinishedBand::Kind::Pixels;
        done.pixels = pixels;
        done.picture = task.picture;
        return done;
    }
    const DrawnBand band{task.picture, pixels, task.band * kBandRows, task.W, task.R};
    // The code owns the block from here.
    code_band(band, steps_, row.get(), block, allocate_, &done.code);
    done.kind = FinishedBand::Kind::Coded;
    return done;
}

}  // namespace dravlin::raster
