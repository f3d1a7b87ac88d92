#include "raster/cookie_deadline.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace dravlin::raster {

namespace {

// The alarm: the cookies of the runs going on, by deadline, and the thread
// that sets their abort flags. It lives as long as the process.
class Alarm {
public:
    static Alarm& get() {
        static Alarm alarm;
        return alarm;
    }

    uint64_t arm(fz_cookie* cookie, Clock::time_point deadline) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { ring(); });
        const uint64_t id = ++last_id_;
        armed_.emplace(std::make_pair(deadline, id), cookie);
        changed_.notify_one();
        return id;
    }

    void disarm(uint64_t id) {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto it = armed_.begin(); it != armed_.end(); ++it) {
            if (it->first.second != id) continue;
            armed_.erase(it);
            return;
        }
    }

    ~Alarm() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    Alarm() = default;

    // Sleeps to the earliest deadline (or until one is armed) and tells the
    // runs whose deadline passed to stop. MuPDF reads the flag from the
    // running thread as it goes from one object to the next.
    void ring() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (armed_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const auto first = armed_.begin();
            // A copy: the run may be disarmed, and its entry erased, while
            // this thread waits for its deadline.
            const Clock::time_point next = first->first.first;
            if (next > Clock::now()) {
                changed_.wait_until(lock, next);
                continue;
            }
            std::atomic_ref<int>(first->second->abort).store(1, std::memory_order_relaxed);
            armed_.erase(first);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, uint64_t>, fz_cookie*> armed_;
    uint64_t last_id_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

CookieDeadline::CookieDeadline(fz_cookie* cookie, Clock::time_point deadline) : cookie_(cookie) {
    if (deadline <= Clock::now()) {
        std::atomic_ref<int>(cookie->abort).store(1, std::memory_order_relaxed);
        return;
    }
    id_ = Alarm::get().arm(cookie, deadline);
}

CookieDeadline::~CookieDeadline() {
    if (id_ != 0) Alarm::get().disarm(id_);
}

bool CookieDeadline::passed() const {
    return std::atomic_ref<int>(cookie_->abort).load(std::memory_order_relaxed) != 0;
}

}  // namespace dravlin::raster
