/*
 * Prints one job's document: the job is claimed, its printer's turn taken, its options turned into
 * a request, the document opened and laid out, and the conversion run on the calling thread. The
 * conversion writes into a pipe whose own thread feeds the device, while a third thread watches
 * for a cancel or a device failure and interrupts the conversion by signal. Failures before,
 * during and after the run are told in the job, and a cancelled job ends without a failure
 * message.
 */
#include "document_job.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <thread>

#include "child_descriptors.h"
#include "device_pipe.h"
#include "ipp_job.h"
#include "job_guard.h"
#include "job_request.h"
#include "convert/apart.h"
#include "convert/conversion.h"
#include "convert/job_setup.h"

namespace dravlin::printer_app {

namespace {

// Read by each conversion without a lock, so it has to be set before jobs start.
std::string g_program;

// Stops the conversion running on `thread` when the job is cancelled or
// the device fails: the stop signal, sent to that thread alone, is the one
// the conversion waits for, and it then ends dravlin.
class Stopper {
public:
    Stopper(pappl_job_t* job, pthread_t thread) : job_(job), thread_(thread), watcher_([this] { watch(); }) {}
    ~Stopper() {
        {
            // Setting the flag under the lock keeps the wake-up from falling between the watcher's
            // check and its wait. After the join no signal can be sent to the thread any more.
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    Stopper(const Stopper&) = delete;
    Stopper& operator=(const Stopper&) = delete;

    // Stops the conversion (from any thread).
    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (stop_ || papplJobIsCanceled(job_)) {
                pthread_kill(thread_, SIGTERM);
                return;
            }
            // Nothing notifies this wait of a cancelled job, so it is looked for every 100 ms;
            // stop() and the destructor wake it at once.
            wake_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    pappl_job_t* job_;
    pthread_t thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool stop_ = false;
    // Declared last, because the thread starts during construction and uses the mutex, the
    // condition and both flags, which must exist by then.
    std::thread watcher_;
};

// Why the job cannot be converted as `request` asks, as the job's message
// says it.
std::string setup_failure(const JobSetup& setup, const ConversionRequest& request, uint64_t pages) {
    // Only NoPageChosen reads request.pages, which must be set in that case; the cases that break
    // use the setup's own error text.
    switch (setup.failure) {
        case JobSetup::Failure::NoPageChosen:
            return "page-ranges " + request.pages->text() + " selects no page of the document, which has " +
                   pages_text(pages);
        case JobSetup::Failure::NoPageLaidOut: return "the job's page-ranges select no page of the document";
        case JobSetup::Failure::None:
        case JobSetup::Failure::LayoutOptions:
        case JobSetup::Failure::Files: break;
    }
    return setup.error;
}

bool convert(pappl_job_t* job, pappl_device_t* device) {
    pappl_pr_options_t* pappl_options = papplJobCreatePrintOptions(job, 0, false);
    const IppJob ipp = read_ipp_job(job, pappl_options);
    papplJobDeletePrintOptions(pappl_options);

    std::string error;
    const auto request = document_request(ipp, &error);
    if (!request) {
        tell_job_failure(job, error, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        return false;
    }
    const char* filename = papplJobGetFilename(job);
    keep_descriptors_from_children();
    Conversion conversion;
    if (filename == nullptr || !conversion.open_input(filename, &error)) {
        tell_job_failure(job, "the document cannot be printed: " + error, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
        return false;
    }
    // The job's pages laid out on their sheets as xps2pxl lays them out
    // for the same options, and its info file.
    const JobSetup setup = set_up_job(conversion, *request);
    if (setup.failure != JobSetup::Failure::None) {
        tell_job_failure(job, setup_failure(setup, *request, conversion.pages().size()),
                         PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        return false;
    }
    const uint64_t expected = conversion.expected_pages();
    papplJobSetImpressions(job, static_cast<int>(expected));

    // The stop signal the stopper sends this thread is held for the
    // conversion from now on: the server's own handler must never see it.
    const sigset_t stop_signals = stop_signal_set();
    // Must come before the stopper and the pipe are made: their threads inherit this mask, and a
    // signal sent before the conversion waits for it stays pending instead of running a handler.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    auto stopper = std::make_unique<Stopper>(job, pthread_self());
    // The callback holds the stopper by reference, so the stopper is declared first: on an early
    // return the pipe is destroyed, and its thread joined, before the stopper goes.
    DevicePipe pipe(job, device, [&stopper] { stopper->stop(); });
    if (pipe.write_fd() < 0) {
        tell_job_failure(job, "cannot make the pipe to the printer", PAPPL_JREASON_NONE);
        return false;
    }
    const auto on_page = [job, expected](uint64_t page, uint32_t) {
        // The call adds to the job's count, so each page passes 1, not its number. With 3 pages
        // expected, pages 1 to 3 count and a page 4 would not.
        if (page <= expected) papplJobSetImpressionsCompleted(job, 1);
    };
    const Conversion::Outcome outcome = conversion.run(g_program, pipe.write_fd(), "the printer",
                                                                request->stream,
                                                                Verbosity::Quiet, on_page);
    // The pipe's thread may still call stopper->stop() until finish() has joined it, so the
    // stopper is released only afterwards.
    const bool written = pipe.finish();
    stopper.reset();
    // Checked first, since a cancel also interrupts the conversion and can fail the write, and
    // neither is to be reported as an error.
    if (papplJobIsCanceled(job)) return true;
    // Comes before the outcome because a device failure stops the conversion itself: the lost
    // connection is the cause to tell, not the interruption.
    if (!written) {
        pipe.tell_failure();
        return false;
    }
    switch (outcome.end) {
        case Conversion::End::Converted: return true;
        case Conversion::End::Failed:
            tell_job_failure(job, outcome.error, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
            return false;
        case Conversion::End::Interrupted: break;
    }
    tell_job_failure(job, "the conversion was stopped", PAPPL_JREASON_NONE);
    return false;
}

}  // namespace

void use_dravlin_program(const std::string& program) {
    g_program = program;
    use_dravlin(program);
}

bool print_document(pappl_job_t* job, pappl_device_t* device, void*) {
    // A job that cannot be claimed is left alone, and that does not count as a failure.
    if (!claim_job(job)) return true;
    bool printed = false;
    {
        // The inner block ends the printer's turn before the job is released. The conversion uses
        // the turn's device, which may be null, rather than the one passed in.
        const PrinterTurn turn(job, device);
        if (turn.device() != nullptr) printed = convert(job, turn.device());
        else tell_job_failure(job, "cannot open the printer's device", PAPPL_JREASON_NONE);
    }
    release_job(job);
    return printed;
}

}  // namespace dravlin::printer_app
