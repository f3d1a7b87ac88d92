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
#include "convert/job_settings.h"
#include "convert/layout_choice.h"
#include "convert/sheet_job.h"

namespace dravlin::printer_app {

namespace {

std::string g_program;

// Stops the conversion running on `thread` when the job is cancelled or
// the device fails: the stop signal, sent to that thread alone, is the one
// the conversion waits for, and it then ends dravlin.
class Stopper {
public:
    Stopper(pappl_job_t* job, pthread_t thread) : job_(job), thread_(thread), watcher_([this] { watch(); }) {}
    ~Stopper() {
        {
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
            wake_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    pappl_job_t* job_;
    pthread_t thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool stop_ = false;
    std::thread watcher_;
};

// The paper of every page record, the job's pages laid out on their
// sheets as xps2pxl lays them out for the same options; nullopt, with
// *error, when the options choose no page.
std::optional<std::vector<PageSize>> plan_pages(Conversion& conversion,
                                                         const DocumentRequest& request, std::string* error) {
    const std::optional<SheetOptions> layout =
        read_sheet_options(layout_options(request.layout, request.pages, request.fit), error);
    if (!layout) return std::nullopt;
    const std::vector<PageSize>& pages = conversion.pages();
    if (request.pages && !request.pages->first_page(pages.size())) {
        *error = "page-ranges " + request.pages->text() + " selects no page of the document, which has " +
                 pages_text(pages.size());
        return std::nullopt;
    }
    const std::vector<PageSize> papers = papers_of_pages(
        request.job.paper, pages, {kMaxWidth, kMaxHeight},
        request.fit ? std::optional<PageSize>(a4_size()) : std::nullopt);
    std::optional<SheetJob> sheets = plan_sheet_job(pages, papers, *layout, request.job.duplex != 0);
    if (!sheets) {
        *error = "the job's page-ranges select no page of the document";
        return std::nullopt;
    }
    if (!sheets->sheets.empty() && !conversion.use_sheets(sheets->sheets, error)) return std::nullopt;
    return std::move(sheets->papers);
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
    const auto papers = plan_pages(conversion, *request, &error);
    if (!papers) {
        tell_job_failure(job, error, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        return false;
    }
    const JobSettings settings = build_job_settings(request->job, conversion.input_name(), *papers);
    if (!conversion.make_info(settings, &error)) {
        tell_job_failure(job, error, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        return false;
    }
    const uint64_t expected = conversion.expected_pages();
    papplJobSetImpressions(job, static_cast<int>(expected));

    // The stop signal the stopper sends this thread is held for the
    // conversion from now on: the server's own handler must never see it.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop_signals, sig);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    auto stopper = std::make_unique<Stopper>(job, pthread_self());
    DevicePipe pipe(device, [&stopper] { stopper->stop(); });
    if (pipe.write_fd() < 0) {
        tell_job_failure(job, "cannot make the pipe to the printer", PAPPL_JREASON_NONE);
        return false;
    }
    const auto on_page = [job, expected](uint64_t page, uint32_t) {
        if (page <= expected) papplJobSetImpressionsCompleted(job, 1);
    };
    const Conversion::Outcome outcome = conversion.run(g_program, pipe.write_fd(), "the printer",
                                                                request->stream,
                                                                Verbosity::Quiet, on_page);
    const bool written = pipe.finish();
    stopper.reset();
    if (papplJobIsCanceled(job)) return true;
    if (!written) {
        tell_job_failure(job, "the printer's device took no more of the stream", PAPPL_JREASON_NONE);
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
    if (!claim_job(job)) return true;
    bool printed = false;
    {
        const PrinterTurn turn(job, device);
        if (turn.device() != nullptr) printed = convert(job, turn.device());
        else tell_job_failure(job, "cannot open the printer's device", PAPPL_JREASON_NONE);
    }
    release_job(job);
    return printed;
}

}  // namespace dravlin::printer_app
