#include "device_writer.h"

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "connection_cut.h"
#include "ipp_job.h"
#include "printer_reach.h"

namespace dravlin::printer_app {

namespace {

// The bytes handed to the device at a time: PAPPL's device writes at least
// its buffer's size (8192 bytes) at once, and says when it could not.
constexpr size_t kHandOver = size_t{64} << 10;

// How often a job waiting for its printer tries to reach it, and how
// often it looks whether it was cancelled meanwhile.
constexpr std::chrono::seconds kRetry{1};
constexpr std::chrono::milliseconds kLook{100};

uint64_t written_bytes(pappl_device_t* device) {
    pappl_devmetrics_t metrics;
    papplDeviceGetMetrics(device, &metrics);
    return metrics.write_bytes;
}

// Whether the device is one PAPPL may keep open from one job to the next.
bool kept_open(pappl_printer_t* printer) {
    const char* uri = papplPrinterGetDeviceURI(printer);
    return uri != nullptr && std::strncmp(uri, "file:", 5) != 0;
}

}  // namespace

DeviceWriter::DeviceWriter(pappl_job_t* job, pappl_device_t* device)
    : job_(job),
      printer_(papplJobGetPrinter(job)),
      device_(device),
      peers_(device_peers(papplPrinterGetDeviceURI(printer_))) {}

DeviceWriter::~DeviceWriter() {
    if (own_ != nullptr) papplDeviceClose(own_);
}

bool DeviceWriter::write(const void* bytes, size_t size) {
    if (failed_) return false;
    held_.append(static_cast<const char*>(bytes), size);
    return held_.size() < kHandOver || send_held();
}

bool DeviceWriter::flush() { return !failed_ && (held_.empty() || send_held()); }

bool DeviceWriter::send_held() {
    while (!hand_over()) {
        // A connection that took nothing of the stream may be one lost
        // before it: the whole stream goes on a new one. One lost midway
        // stops the stream.
        if (sent_.fed() > 0 || !kept_open(printer_) || !open_own_device()) {
            if (!papplJobIsCanceled(job_)) note_unreachable(printer_);
            failed_ = true;
            held_.clear();
            return false;
        }
    }
    sent_.feed(held_);
    held_.clear();
    note_answered(printer_);
    return true;
}

// Hands the held bytes to the device and tells whether it took them all:
// PAPPL's flush of a short piece says nothing, its device metrics do.
bool DeviceWriter::hand_over() {
    const WriteWatch watch(job_, peers_);
    const uint64_t before = written_bytes(device_);
    if (papplDeviceWrite(device_, held_.data(), held_.size()) < 0) return false;
    papplDeviceFlush(device_);
    return written_bytes(device_) - before == held_.size();
}

// Waits until the printer's device opens, or the job is cancelled or the
// server stops (false).
bool DeviceWriter::open_own_device() {
    note_unreachable(printer_);
    papplLogJob(job_, PAPPL_LOGLEVEL_WARN, "The printer's connection was lost; waiting for the printer.");
    if (own_ != nullptr) {
        papplDeviceClose(own_);
        own_ = nullptr;
    }
    pappl_system_t* system = papplPrinterGetSystem(printer_);
    const char* name = papplJobGetName(job_);
    for (;;) {
        if (papplJobIsCanceled(job_) || !papplSystemIsRunning(system)) return false;
        own_ = papplDeviceOpen(papplPrinterGetDeviceURI(printer_), name != nullptr ? name : "job", papplLogDevice,
                               system);
        if (own_ != nullptr) {
            device_ = own_;
            return true;
        }
        for (auto waited = std::chrono::milliseconds{0}; waited < kRetry; waited += kLook) {
            if (papplJobIsCanceled(job_)) return false;
            std::this_thread::sleep_for(kLook);
        }
    }
}

void DeviceWriter::tell_failure() const {
    if (told_) return;
    told_ = true;
    const int pages = static_cast<int>(sent_.pages());
    papplJobSetImpressionsCompleted(job_, pages - papplJobGetImpressionsCompleted(job_));
    tell_job_failure(job_,
                     "the printer stopped taking the stream (its connection was lost) after " +
                         std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                         " of the job had gone out whole; the job was stopped there, so that no page prints twice",
                     PAPPL_JREASON_NONE);
}

}  // namespace dravlin::printer_app
