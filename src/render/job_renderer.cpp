#include "render/job_renderer.h"

#include <iterator>
#include <memory>

#include "jobinfo/info_loader.h"
#include "jobinfo/job_info.h"
#include "pclxl/session.h"
#include "platform/spooler.h"
#include "platform/xps_document.h"
#include "render/band_pipeline.h"
#include "render/collate.h"
#include "render/color_library.h"
#include "render/job_end.h"
#include "render/job_status.h"
#include "render/page_raster.h"

namespace dravlin {

int32_t pageNum = 0;

constexpr size_t kDocNameKept = 64;  // longer names keep their first 63 characters

// szDocName's length, bounded by its array: an unterminated name counts as
// longer than 64 and is then cut, which terminates it.
static size_t doc_name_length() {
    size_t n = 0;
    while (n < std::size(printJobInfo.szDocName) && printJobInfo.szDocName[n] != 0) ++n;
    return n;
}

int32_t SaveXpsPageToTiff(const char16_t* xpsFileName) {
    InitializeFMTER();
    std::unique_ptr<platform::XpsDocument> document = platform::XpsDocument::open(xpsFileName);
    if (!document) return 0;
    const int documentPages = document->page_count();
    if (GetPrintJobInfo(static_cast<uint32_t>(documentPages > 0 ? documentPages : 0)) <= 0) return 0;
    const auto pageCount = static_cast<int32_t>(printJobInfo.dwPageCount);

    if (doc_name_length() > kDocNameKept) printJobInfo.szDocName[kDocNameKept - 1] = 0;
    // A field's last unit is its terminator in every well-formed file; an
    // info file without one must not send the readers past the record.
    printJobInfo.szOwnerName[std::size(printJobInfo.szOwnerName) - 1] = 0;
    printJobInfo.szPrinterName[std::size(printJobInfo.szPrinterName) - 1] = 0;

    auto target = std::make_unique<platform::RenderTarget>();
    const uint16_t pageCopies = SetUpCollation();
    bool jobBegun = false;
    uint32_t lastJobStatus = 0;

    for (pageNum = 0; pageNum < pageCount; ++pageNum) {
        const _PRINTPAGE_INFO& page = pPageInfo[pageNum];
        const PageRaster raster = page_raster_size(page);
        const bool rendered = target->render(*document, pageNum, raster.width, raster.height);
        // A page past the document's last is blank (the target is left
        // transparent); a page of the document that cannot be loaded ends
        // the job.
        if (!rendered && pageNum < documentPages) {
            return AbandonJob(document, jobBegun);
        }
        g_bWriteToFile = 0;
        if (pageNum == 0) {
            PCLXL_WriteBeginJob(printJobInfo.szDocName, printJobInfo.szOwnerName, &printJobInfo,
                                page.mediaType);
            jobBegun = true;
        }
        if (printJobInfo.byCollate != 0 && printJobInfo.wCopies != 0) g_bWriteToFile = 1;
        PCLXL_BeginPage(page.dmPaperSize, 0, page.mediaType, 0, clamp_to_int16(page.width),
                        clamp_to_int16(page.height), static_cast<int16_t>(printJobInfo.duplex),
                        static_cast<int16_t>(pageNum));
        if (!SendPageBands(*target, raster.width, raster.height)) {
            PCLXL_EndPage(pageCopies);
            break;
        }
        PCLXL_EndPage(pageCopies);
        lastJobStatus = GetJobStatus(printJobInfo.szPrinterName, printJobInfo.dwJobID);
        if ((lastJobStatus & platform::JOB_STATUS_DELETING) != 0) return CancelJob();
    }
    target.reset();
    return EndJob(document, jobBegun);
}

}  // namespace dravlin
