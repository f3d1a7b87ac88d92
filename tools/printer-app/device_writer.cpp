#include "device_writer.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "device_socket.h"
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

// The addresses a socket:// device URI names (its host's, at its port);
// none for other schemes or a host that cannot be looked up.
std::vector<sockaddr_storage> device_peers(const char* uri) {
    std::vector<sockaddr_storage> peers;
    char scheme[32], user[32], host[256], resource[256];
    int port = 0;
    if (uri == nullptr ||
        httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                        resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        std::strcmp(scheme, "socket") != 0)
        return peers;
    http_addrlist_t* list = httpAddrGetList(host, AF_UNSPEC, std::to_string(port).c_str());
    for (http_addrlist_t* a = list; a != nullptr; a = a->next) {
        sockaddr_storage peer{};
        const socklen_t len = static_cast<socklen_t>(httpAddrLength(&a->addr));
        if (len > 0 && len <= sizeof peer) {
            std::memcpy(&peer, &a->addr, len);
            peers.push_back(peer);
        }
    }
    httpAddrFreeList(list);
    return peers;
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
      peers_(device_peers(papplPrinterGetDeviceURI(printer_))),
      sent_([this](uint64_t, uint32_t) { page_ends_.push_back(sent_.fed()); }),
      device_base_(written_bytes(device)) {}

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
    if (socket_ < 0) socket_ = find_device_socket(peers_, written_bytes(device_));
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
// server stops (false). A device of its own that failed already is closed,
// and the next one tried a while later.
bool DeviceWriter::open_own_device() {
    note_unreachable(printer_);
    papplLogJob(job_, PAPPL_LOGLEVEL_WARN, "The printer took nothing of the job; waiting for the printer.");
    bool wait = own_ != nullptr;
    if (own_ != nullptr) {
        papplDeviceClose(own_);
        own_ = nullptr;
        socket_ = -1;
    }
    pappl_system_t* system = papplPrinterGetSystem(printer_);
    const char* name = papplJobGetName(job_);
    for (;; wait = true) {
        for (auto waited = std::chrono::milliseconds{0}; wait && waited < kRetry; waited += kLook) {
            if (papplJobIsCanceled(job_)) return false;
            std::this_thread::sleep_for(kLook);
        }
        if (papplJobIsCanceled(job_) || !papplSystemIsRunning(system)) return false;
        own_ = papplDeviceOpen(papplPrinterGetDeviceURI(printer_), name != nullptr ? name : "job", papplLogDevice,
                               system);
        if (own_ != nullptr) {
            device_ = own_;
            device_base_ = 0;
            socket_ = -1;
            return true;
        }
    }
}

uint64_t DeviceWriter::pages_out() const {
    const std::optional<uint64_t> acked = socket_ >= 0 ? acknowledged_bytes(socket_) : std::nullopt;
    if (!acked) return sent_.pages();
    const uint64_t got = *acked > device_base_ ? *acked - device_base_ : 0;
    uint64_t pages = 0;
    while (pages < page_ends_.size() && page_ends_[pages] <= got) ++pages;
    return pages;
}

void DeviceWriter::tell_failure() const {
    if (told_) return;
    told_ = true;
    const int pages = static_cast<int>(pages_out());
    papplJobSetImpressionsCompleted(job_, pages - papplJobGetImpressionsCompleted(job_));
    tell_job_failure(job_,
                     "the printer stopped taking the stream (its connection was lost) after " +
                         std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                         " of the job had gone out whole; the job was stopped there, so that no page prints twice",
                     PAPPL_JREASON_NONE);
}

}  // namespace dravlin::printer_app
