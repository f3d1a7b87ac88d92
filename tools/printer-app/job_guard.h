// PAPPL 1.3.1 may start one job on two or three threads, and two jobs of
// one printer at once, when several clients submit at once (its check of a
// busy printer is made outside the printer's lock). Every callback that
// starts printing a job claims it first: only the first start prints; a
// later one leaves no mark on the device and ends its thread without
// PAPPL's end of job, which the first start makes. The job then takes its
// printer's turn: the jobs of one printer print one after the other.
#pragma once

#include <pappl/pappl.h>

#include <memory>
#include <mutex>
#include <string>

namespace dravlin::printer_app {

// Claims `job` for the calling thread. True for the job's first start.
// For a later start while the first still prints, waits for it to end
// and ends the calling thread; a later start after the first has ended
// returns false, and the caller then returns without printing.
bool claim_job(pappl_job_t* job);
// The first start of `job` has ended (printed, failed or cancelled).
void release_job(pappl_job_t* job);

// For a job that only another thread prints (a raster streamed from its
// client): waits for the job to end and ends the calling thread.
[[noreturn]] void leave_to_other_thread(pappl_job_t* job);

// A job's turn on its printer, from its first write to its last: no other
// job of the printer prints meanwhile. PAPPL ends every job on a file://
// device by closing the printer's device, which may be the one a job
// started beside it was handed: a job on a file:// device writes to a
// device of its own, opened for the turn, its file made then
// (device_file.h).
class PrinterTurn {
public:
    PrinterTurn(pappl_job_t* job, pappl_device_t* device);
    ~PrinterTurn();
    PrinterTurn(const PrinterTurn&) = delete;
    PrinterTurn& operator=(const PrinterTurn&) = delete;

    // Where the job writes; null when its own device could not be opened.
    pappl_device_t* device() const { return device_; }
    // Why device() is null.
    const std::string& failure() const { return failure_; }

private:
    std::unique_lock<std::mutex> lock_;
    pappl_device_t* device_ = nullptr;
    bool own_ = false;
    std::string failure_ = "cannot open the printer's device";
};

}  // namespace dravlin::printer_app
