#include "printer_reach.h"

#include <map>
#include <mutex>
#include <optional>

#include "device_socket.h"

namespace dravlin::printer_app {

namespace {

using Clock = std::chrono::steady_clock;

struct Reach {
    bool unreachable = false;
    // The write that waits, if any: since when, whose, to where, and
    // whether its connection was cut.
    std::optional<Clock::time_point> writing_since;
    pappl_job_t* writer = nullptr;
    const std::vector<sockaddr_storage>* peers = nullptr;
    bool cut = false;
};

std::mutex g_mutex;
// By printer id; ids are never reused while the server runs.
std::map<int, Reach> g_reach;

void change(int printer_id, void (*how)(Reach&)) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    how(g_reach[printer_id]);
}

// PAPPL waits for a device it cannot open with the job it is for
// processing and the printer stopped (it pauses the queue meanwhile).
bool pappl_waits_for_device(pappl_printer_t* printer) {
    if (papplPrinterGetState(printer) != IPP_PSTATE_STOPPED) return false;
    bool processing = false;
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* found) {
            if (papplJobGetState(job) == IPP_JSTATE_PROCESSING) *static_cast<bool*>(found) = true;
        },
        &processing, 1, 0);
    return processing;
}

}  // namespace

void note_unreachable(pappl_printer_t* printer) {
    change(papplPrinterGetID(printer), [](Reach& r) { r.unreachable = true; });
}

void note_answered(pappl_printer_t* printer) {
    change(papplPrinterGetID(printer), [](Reach& r) { r.unreachable = false; });
}

WriteWatch::WriteWatch(pappl_job_t* job, const std::vector<sockaddr_storage>& peers)
    : printer_id_(papplPrinterGetID(papplJobGetPrinter(job))) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    Reach& r = g_reach[printer_id_];
    r.writing_since = Clock::now();
    r.writer = job;
    r.peers = &peers;
    r.cut = false;
}

WriteWatch::~WriteWatch() {
    change(printer_id_, [](Reach& r) {
        r.writing_since.reset();
        r.writer = nullptr;
        r.peers = nullptr;
    });
}

void tell_printer_reach(pappl_printer_t* printer) {
    bool offline = false;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        Reach& r = g_reach[papplPrinterGetID(printer)];
        offline = r.unreachable || (r.writing_since && Clock::now() - *r.writing_since >= kSilence);
        // The job and its peers stay while the lock is held: the write's
        // end waits for it.
        if (r.writer != nullptr && !r.cut && papplJobIsCanceled(r.writer)) {
            r.cut = true;
            if (cut_waiting_connection(*r.peers))
                papplLogJob(r.writer, PAPPL_LOGLEVEL_INFO, "Cut the connection its write waited on.");
        }
    }
    offline = offline || pappl_waits_for_device(printer);
    const bool told = (papplPrinterGetReasons(printer) & PAPPL_PREASON_OFFLINE) != 0;
    if (offline == told) return;
    papplLogPrinter(printer, offline ? PAPPL_LOGLEVEL_WARN : PAPPL_LOGLEVEL_INFO,
                    offline ? "The printer does not answer." : "The printer answers again.");
    papplPrinterSetReasons(printer, offline ? PAPPL_PREASON_OFFLINE : PAPPL_PREASON_NONE,
                           offline ? PAPPL_PREASON_NONE : PAPPL_PREASON_OFFLINE);
}

}  // namespace dravlin::printer_app
