#include "render/job_renderer.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "jobinfo/info_loader.h"
#include "jobinfo/job_info.h"
#include "jobinfo/sheet_plan.h"
#include "pclxl/session.h"
#include "pjl/job_start.h"
#include "platform/spooler.h"
#include "raster/xps_document.h"
#include "render/band_pipeline.h"
#include "raster/band_workers.h"
#include "render/collate.h"
#include "render/color_library.h"
#include "raster/grey_row.h"
#include "raster/memory_ceiling.h"
#include "raster/memory_rule.h"
#include "raster/page_time.h"
#include "render/job_end.h"
#include "render/job_status.h"
#include "render/page_raster.h"
#include "sink/sink.h"

namespace dravlin {

namespace {

// Index of the page being rendered, from 0.
int32_t pageNum = 0;

// Threads of the job besides the band workers: the main one, the page's
// reading (and one left held past its time), its alarm, the pipe's and the
// spooler's.
constexpr int kThreadsBesideWorkers = 6;
constexpr size_t kDocNameKept = 64;  // longer names keep their first 63 characters

// szDocName's length, bounded by its array: an unterminated name counts as
// longer than 64 and is then cut, which terminates it.
size_t doc_name_length() {
    size_t n = 0;
    while (n < std::size(printJobInfo.szDocName) && printJobInfo.szDocName[n] != 0) ++n;
    return n;
}

// How one pass over the job's pages ended.
enum class PagesEnd {
    Done,          // every page was sent
    NoBandBuffer,  // a page went without its band buffer: the job ends there
    Cancelled,     // the spooler deletes the job
    PageFailed,    // a page could not be rendered
    PeerGone,      // the peer went away
};

// The job being rendered: what every pass over its pages shares.
struct Job {
    raster::XpsDocument& document;
    int32_t documentPages;
    // The job's sheet plan; without one, sheet n is page n of the document.
    const std::vector<SheetPlan>* sheets;
    int32_t pageCount;
    raster::BandWorkers& workers;
    int pageTimeLimit;  // seconds each page may take
    uint16_t pageCopies;
    bool jobBegun = false;
    uint32_t lastJobStatus = 0;
    std::string failure;  // for PageFailed
};

std::string page_failure(int32_t page, const std::string& why) {
    return "page " + std::to_string(page + 1) + " cannot be rendered: " + why;
}

// A page recorded and its bands queued to the workers; no picture when it
// cannot be loaded, and then `failure` says why.
struct QueuedPage {
    std::shared_ptr<const raster::PagePicture> picture;
    PageRaster raster{};
    uint64_t number = 0;
    std::string failure;
};

// Records page `index` and queues its bands: the plan's sheet `index`, or
// without a plan the document's page `index`. A page past the document's
// last, or the plan's, is blank.
QueuedPage queue_page(Job& job, int32_t index) {
    QueuedPage q;
    q.raster = page_raster_size(pPageInfo[index]);
    const raster::RecordingBeside recording(job.workers);
    const size_t sheet = static_cast<size_t>(index);
    if (job.sheets && sheet < job.sheets->size()) {
        q.picture = raster::PagePicture::record_sheet(job.document, (*job.sheets)[sheet], q.raster.width,
                                                      q.raster.height, &q.failure, job.pageTimeLimit);
    } else if (!job.sheets && index < job.documentPages) {
        q.picture = raster::PagePicture::record(job.document, index, q.raster.width, q.raster.height, &q.failure,
                                                job.pageTimeLimit);
    } else {
        q.picture = raster::PagePicture::blank();
    }
    if (q.picture) q.number = job.workers.queue_page(q.picture, q.raster.width, q.raster.height);
    return q;
}

// Renders and sends every page once: the first copy of the job, or a
// further copy of a collated job whose collate file cannot give it. Each
// page's successor is recorded and queued before the page is sent, so that
// the workers go on with it meanwhile.
PagesEnd send_pages(Job& job) {
    QueuedPage next = queue_page(job, 0);
    for (pageNum = 0; pageNum < job.pageCount; ++pageNum) {
        const _PRINTPAGE_INFO& page = pPageInfo[pageNum];
        QueuedPage current = std::move(next);
        // A page whose recording ran out of memory beside the drawing of
        // the page before it is recorded again alone, that page let go and
        // MuPDF's store emptied.
        if (!current.picture && raster::failed_for_memory(current.failure)) {
            job.workers.make_room();
            current = queue_page(job, pageNum);
        }
        // A page of the document that cannot be loaded ends the job.
        if (!current.picture) {
            job.failure = page_failure(pageNum, current.failure);
            return PagesEnd::PageFailed;
        }
        // The job begins with its first page that can be loaded, before its
        // successor is recorded, so that the stream's first bytes leave
        // meanwhile.
        g_bWriteToFile = 0;
        if (!job.jobBegun) {
            PCLXL_WriteBeginJob(printJobInfo.szDocName, printJobInfo.szOwnerName, &printJobInfo,
                                page.mediaType);
            job.jobBegun = true;
        }
        if (pageNum + 1 < job.pageCount) next = queue_page(job, pageNum + 1);
        const PageRaster& raster = current.raster;
        if (printJobInfo.byCollate != 0 && printJobInfo.wCopies != 0) g_bWriteToFile = 1;
        PCLXL_BeginPage(page.dmPaperSize, 0, page.mediaType, 0, clamp_to_int16(page.width),
                        clamp_to_int16(page.height), static_cast<int16_t>(printJobInfo.duplex),
                        static_cast<int16_t>(pageNum));
        std::string why;
        const BandsSent sent = SendPageBands(job.workers, current.number, raster.width, raster.height, &why);
        PCLXL_EndPage(job.pageCopies);
        switch (sent) {
            case BandsSent::Sent: break;
            case BandsSent::NoBandBuffer: return PagesEnd::NoBandBuffer;
            case BandsSent::DrawFailed:
                job.failure = page_failure(pageNum, why);
                return PagesEnd::PageFailed;
            case BandsSent::PeerGone: return PagesEnd::PeerGone;
        }
        if (PeerIsGone()) return PagesEnd::PeerGone;
        job.lastJobStatus = GetJobStatus(printJobInfo.szPrinterName, printJobInfo.dwJobID);
        if ((job.lastJobStatus & platform::JOB_STATUS_DELETING) != 0) return PagesEnd::Cancelled;
    }
    return PagesEnd::Done;
}

// The further copies of a collated job: replayed from the collate file, and
// rendered again as far as the file cannot give them, when `render_missing`.
PagesEnd send_further_copies(Job& job, bool render_missing) {
    g_bWriteToFile = 0;
    const ReplayResult replay = ReplayCollatedCopies();
    switch (replay.end) {
        case Replay::Done: return PagesEnd::Done;
        case Replay::PeerGone: return PagesEnd::PeerGone;
        case Replay::CutShort:
            job.failure = "a further copy could not be read back from the collate file";
            return PagesEnd::PageFailed;
        case Replay::Stopped: break;
    }
    if (!render_missing) return PagesEnd::Done;
    PagesEnd end = PagesEnd::Done;
    for (uint32_t copy = 0; copy < replay.copies_left && end == PagesEnd::Done; ++copy) end = send_pages(job);
    return end;
}

}  // namespace

int32_t SaveXpsPageToTiff(const char16_t* xpsFileName) {
    InitializeFMTER();
    // The job's memory budget, the whole job's (the peer's and this
    // process's): from the environment the peer started this process with.
    const size_t budget = raster::memory_budget_from_environment();
    raster::set_job_memory(budget);
    std::unique_ptr<raster::XpsDocument> document = raster::XpsDocument::open(xpsFileName);
    if (!document) return 0;
    const int documentPages = document->page_count();
    // A job with a sheet plan prints its sheets; a plan that cannot be read
    // is a job that cannot be, like an info file that cannot.
    std::vector<SheetPlan> sheets;
    const bool planned = g_szSheetPlanFileName[0] != 0;
    if (planned) {
        std::string why;
        if (!load_sheet_plan(g_szSheetPlanFileName, &sheets, &why)) return 0;
    }
    const size_t jobPages = planned ? sheets.size() : static_cast<size_t>(documentPages > 0 ? documentPages : 0);
    if (GetPrintJobInfo(static_cast<uint32_t>(jobPages)) <= 0) return 0;

    if (doc_name_length() > kDocNameKept) printJobInfo.szDocName[kDocNameKept - 1] = 0;
    // A field's last unit is its terminator in every well-formed file; an
    // info file without one must not send the readers past the record.
    printJobInfo.szOwnerName[std::size(printJobInfo.szOwnerName) - 1] = 0;
    printJobInfo.szPrinterName[std::size(printJobInfo.szPrinterName) - 1] = 0;

    auto workers = std::make_unique<raster::BandWorkers>(grey_steps_of_job(printJobInfo), budget);
    // Beneath the rule, every allocation of the process is bounded by the
    // budget too, the decoders' own: room is left for the workers' stacks
    // and those of the page's reading, its alarm and the pipe's threads.
    raster::set_memory_ceiling(budget, workers->rule().workers() + kThreadsBesideWorkers);
    // The time a page may take, from the same environment.
    Job job{*document, documentPages, planned ? &sheets : nullptr, static_cast<int32_t>(printJobInfo.dwPageCount), *workers,
            raster::page_time_limit_from_environment(), SetUpCollation(), false, 0, {}};

    PagesEnd end = send_pages(job);
    if (end == PagesEnd::Done || end == PagesEnd::NoBandBuffer) {
        // What was recorded before a page went without its band buffer is
        // still replayed, but nothing is rendered again after such a page.
        const PagesEnd copies = send_further_copies(job, end == PagesEnd::Done);
        if (copies != PagesEnd::Done) end = copies;
    }
    // A worker, or the reading of a page, held inside MuPDF past its page's
    // time can be neither stopped nor joined: the job fails at that page,
    // and the process ends with it, leaving the workers, the document and
    // MuPDF as they are.
    if (workers->held() || document->held()) {
        (void)workers.release();
        (void)document.release();
        AbandonJob(document, job.jobBegun, job.failure);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // The pages still queued go with the workers.
    workers.reset();
    switch (end) {
        case PagesEnd::Done:
        case PagesEnd::NoBandBuffer: return EndJob(document, job.jobBegun);
        case PagesEnd::Cancelled: return CancelJob();
        case PagesEnd::PeerGone: return LeaveJob();
        case PagesEnd::PageFailed: break;
    }
    return AbandonJob(document, job.jobBegun, job.failure);
}

}  // namespace dravlin
