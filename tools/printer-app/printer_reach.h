// Whether a printer answers, as its jobs find it, told to IPP clients by
// the printer's "offline" state reason: while its device cannot be opened
// (PAPPL's own wait for it, or a job's after a lost connection), while a
// write to it has waited kSilence or longer (the printer takes nothing:
// out of paper, jammed, or gone without a word), and from a lost
// connection until the printer takes a job's bytes again.
#pragma once

#include <pappl/pappl.h>

#include <sys/socket.h>

#include <chrono>
#include <vector>

namespace dravlin::printer_app {

// How long a write may wait before the printer is said not to answer. The
// job itself waits on, however long the printer takes.
constexpr std::chrono::seconds kSilence{10};

// The printer cannot be reached: its device did not open, or its
// connection was lost.
void note_unreachable(pappl_printer_t* printer);
// The printer took bytes of a job.
void note_answered(pappl_printer_t* printer);

// A write of `job` to its printer's device, from its start to its end.
// When the job is cancelled while the write waits, the write's connection
// to `peers` (device_socket.h) is cut, and the write fails.
class WriteWatch {
public:
    WriteWatch(pappl_job_t* job, const std::vector<sockaddr_storage>& peers);
    ~WriteWatch();
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

private:
    int printer_id_;
};

// Sets or clears the printer's "offline" reason as the above say, and
// cuts the connection of a cancelled job's waiting write (the server's
// timer, every second).
void tell_printer_reach(pappl_printer_t* printer);

}  // namespace dravlin::printer_app
