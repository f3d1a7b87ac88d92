// PAPPL 1.3.1 may start one job on two or three threads when several
// clients submit at once (its check of a busy printer is made outside the
// printer's lock). Every callback that starts printing a job claims it
// first: only the first start prints; a later one leaves no mark on the
// device and ends its thread without PAPPL's end of job, which the first
// start makes.
#pragma once

#include <pappl/pappl.h>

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

}  // namespace dravlin::printer_app
