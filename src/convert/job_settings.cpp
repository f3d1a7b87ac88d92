/*
 * Turns a job's options and its page sizes into the record that the info file is made from. The
 * options are copied field by field, with flags as 0 or 1 and texts as UTF-16, and then one page
 * record is added for each size, in order, so dwPageCount matches the number of records.
 */
#include "convert/job_settings.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/text.h"

namespace dravlin {

namespace {

// "/tmp/a.xps" gives "a.xps"; a path without a slash comes back whole.
std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only Auto looks at `size`; the other kinds give every page the same paper. Named needs
// `paper.named` set, as it is dereferenced unchecked.
PageSettings page_settings(const PaperChoice& paper, const PageSize& size, uint8_t media) {
    switch (paper.kind) {
        case PaperChoice::Kind::Named: return page_for_paper(*paper.named, media);
        case PaperChoice::Kind::Custom: return page_for_custom(paper.custom, media);
        case PaperChoice::Kind::Auto: break;
    }
    return page_for_document_size(size.width, size.height, media);
}

}  // namespace

// getlogin_r fails where the process has no login session, so the account of the effective user id
// is the fallback.
std::string login_name() {
    char name[256];
    if (getlogin_r(name, sizeof name) == 0 && name[0] != '\0') return name;
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

JobSettings build_job_settings(const JobOptions& job, const std::string& input_path,
                               const std::vector<PageSize>& pages) {
    JobSettings s;
    s.dwJobID = job.job_id;
    // Only an absent title or owner takes the default; one given as an empty string stays empty.
    s.szDocName = platform::utf8_to_utf16(job.title ? *job.title : base_name(input_path));
    s.szOwnerName = platform::utf8_to_utf16(job.owner ? *job.owner : login_name());
    s.duplex = job.duplex;
    s.byManualDuplex = job.manual_duplex ? 1 : 0;
    s.byResolution = job.resolution;
    s.wCopies = job.copies;
    s.byImageEnhance = job.image_enhance ? 1 : 0;
    s.byScreenType = job.screen;
    s.cColorAdjust1 = job.color_adjust[0];
    s.cColorAdjust2 = job.color_adjust[1];
    s.cColorAdjust3 = job.color_adjust[2];
    if (job.gray_adjust) {
        s.byGrayAdjust = 1;
        s.cAdjustKLow = (*job.gray_adjust)[0];
        s.cAdjustKMid = (*job.gray_adjust)[1];
        s.cAdjustKHigh = (*job.gray_adjust)[2];
    }
    s.byEconoMode = job.econo ? 1 : 0;
    s.dwPageCount = static_cast<uint32_t>(pages.size());
    s.nPaperSource = job.tray;
    s.szPrinterName = platform::utf8_to_utf16(job.printer);
    s.byCollate = job.collate ? 1 : 0;
    for (const PageSize& size : pages) s.pages.push_back(page_settings(job.paper, size, job.media));
    return s;
}

}  // namespace dravlin
