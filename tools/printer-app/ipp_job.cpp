/*
 * Turns a PAPPL job into the plain IppJob that the request builders work from, and records why a
 * job failed. PAPPL's options already have printer defaults mixed in, so read_ipp_job checks the
 * job's own attributes to tell a real choice from a default.
 */
#include "ipp_job.h"

#include <cstring>

namespace dravlin::printer_app {

namespace {

bool given(pappl_job_t* job, const char* name) { return papplJobGetAttribute(job, name) != nullptr; }

// An absent attribute gives an empty string, which IppJob takes as not given.
std::string keyword(pappl_job_t* job, const char* name) {
    const char* value = ippGetString(papplJobGetAttribute(job, name), 0, nullptr);
    return value != nullptr ? value : "";
}

}  // namespace

IppJob read_ipp_job(pappl_job_t* job, const pappl_pr_options_t* options) {
    IppJob ipp;
    if (const char* name = papplJobGetName(job)) ipp.name = name;
    if (const char* user = papplJobGetUsername(job)) ipp.user = user;
    ipp.copies = options->copies;
    // A job without this attribute yields "", which differs from the keyword, so copies are
    // collated by default.
    ipp.collate = keyword(job, "multiple-document-handling") != "separate-documents-uncollated-copies";
    ipp.sides = keyword(job, "sides");
    if (given(job, "media") || given(job, "media-col")) {
        ipp.media = options->media.size_name;
        ipp.media_width = options->media.size_width;
        ipp.media_length = options->media.size_length;
    }
    // PAPPL gives a job that names no tray one holding its paper; the
    // printer then chooses for itself (auto).
    if (ipp_attribute_t* col = papplJobGetAttribute(job, "media-col"))
        if (ippFindAttribute(ippGetCollection(col, 0), "media-source", IPP_TAG_ZERO) != nullptr)
            ipp.media_source = options->media.source;
    ipp.media_type = options->media.type;
    if (given(job, "print-quality")) ipp.quality = static_cast<int>(options->print_quality);
    if (given(job, "orientation-requested")) ipp.orientation = static_cast<int>(options->orientation_requested);
    ipp.scaling = keyword(job, "print-scaling");
    if (ipp_attribute_t* ranges = papplJobGetAttribute(job, "page-ranges"); ranges && ippGetCount(ranges) == 1) {
        int last = 0;
        // ippGetRange returns the lower bound and stores the upper: 2-5 gives first_page 2 and
        // last_page 5.
        ipp.first_page = ippGetRange(ranges, 0, &last);
        ipp.last_page = last;
    }
    return ipp;
}

void tell_job_failure(pappl_job_t* job, const std::string& why, pappl_jreason_t reason) {
    // Passed through "%s" because `why` can contain text from the job, where a percent sign must
    // not act as a format.
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
    papplJobSetMessage(job, "%s", why.c_str());
    papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
}

}  // namespace dravlin::printer_app
