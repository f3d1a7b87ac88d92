/*
 * Keeps repeated starts of a job from printing it twice and makes the jobs of a printer wait for
 * each other. claim_job and release_job share a map of job states, and a condition variable wakes
 * later starts when the first ends. Each successful claim therefore needs its release_job, or
 * those threads wait forever.
 */
#include "job_guard.h"

#include "device_file.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace dravlin::printer_app {

namespace {

enum class Start { Printing, Ended };

// Jobs by printer and job id: ids are never reused while the server runs.
using JobKey = std::pair<int, int>;

// Guards both maps; held only briefly, never while a job prints.
std::mutex g_mutex;
std::condition_variable g_ended;
std::map<JobKey, Start> g_jobs;
// Each printer's turn, by printer id; never freed while the server runs.
std::map<int, std::unique_ptr<std::mutex>> g_turns;

JobKey key_of(pappl_job_t* job) { return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)}; }

[[noreturn]] void end_thread() { pthread_exit(nullptr); }

}  // namespace

bool claim_job(pappl_job_t* job) {
    const JobKey key = key_of(job);
    std::unique_lock<std::mutex> lock(g_mutex);
    // emplace leaves an existing entry alone, so only one thread can see `first` as true.
    const auto [it, first] = g_jobs.emplace(key, Start::Printing);
    if (first) return true;
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job was started a second time; only its first start prints it.");
    if (it->second == Start::Ended) return false;
    g_ended.wait(lock, [&] { return g_jobs[key] == Start::Ended; });
    lock.unlock();
    end_thread();
}

void release_job(pappl_job_t* job) {
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_jobs[key_of(job)] = Start::Ended;
    }
    g_ended.notify_all();
}

void leave_to_other_thread(pappl_job_t* job) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job was started a second time; its first start prints it.");
    while (papplJobGetState(job) < IPP_JSTATE_CANCELED) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    end_thread();
}

PrinterTurn::PrinterTurn(pappl_job_t* job, pappl_device_t* device) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    std::mutex* turn = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        std::unique_ptr<std::mutex>& slot = g_turns[papplPrinterGetID(printer)];
        if (!slot) slot = std::make_unique<std::mutex>();
        turn = slot.get();
    }
    // Taken after g_mutex is released; waiting here with it held would block release_job for every
    // printer.
    lock_ = std::unique_lock<std::mutex>(*turn);
    const char* uri = papplPrinterGetDeviceURI(printer);
    if (uri == nullptr || std::strncmp(uri, "file:", 5) != 0) {
        device_ = device;
        return;
    }
    device_ = open_file_device(job, &failure_);
    own_ = device_ != nullptr;
}

PrinterTurn::~PrinterTurn() {
    // Runs before lock_ is destroyed, so the device is closed before the next job gets its turn.
    if (own_) papplDeviceClose(device_);
}

}  // namespace dravlin::printer_app
