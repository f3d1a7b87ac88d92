#include "formats.h"

#include <cstring>
#include <string>

#include "document_job.h"
#include "raster_job.h"

namespace dravlin::printer_app {

namespace {

// What the printer takes; application/octet-stream is typed by its
// content before the job is made.
constexpr const char* kTaken[] = {"application/pdf", kOpenXps,    kMsXps,     "image/jpeg",
                                  "image/png",       "image/pwg-raster", "image/urf", "application/octet-stream"};

bool taken(const char* format) {
    for (const char* type : kTaken)
        if (std::strcmp(format, type) == 0) return true;
    return false;
}

void tell_if_refused(pappl_job_t* job, void*) {
    const char* format = papplJobGetFormat(job);
    if (format == nullptr || taken(format) || papplJobGetMessage(job) != nullptr) return;
    const std::string why = std::string("the printer takes no ") + format +
                            " documents (only PDF, XPS, JPEG, PNG, PWG and Apple raster)";
    papplJobSetMessage(job, "%s", why.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
}

// PAPPL 1.3.1 accepts a job of any document-format (it looks for the
// supported formats where they are not kept) and aborts it when it comes
// to print it, without saying why: every second, such jobs are told.
bool tell_refused_jobs(pappl_system_t* system, void*) {
    papplSystemIteratePrinters(
        system, [](pappl_printer_t* printer, void*) { papplPrinterIterateAllJobs(printer, tell_if_refused, nullptr, 1, 0); },
        nullptr);
    return true;
}

}  // namespace

void register_formats(pappl_system_t* system) {
    for (const char* type : {"application/pdf", kOpenXps, kMsXps})
        papplSystemAddMIMEFilter(system, type, "image/pwg-raster", print_document, nullptr);
    for (const char* type : {"image/pwg-raster", "image/urf"})
        papplSystemAddMIMEFilter(system, type, "image/pwg-raster", raster_started_again, nullptr);
    papplSystemSetMIMECallback(system, type_document, nullptr);
    papplSystemAddTimerCallback(system, 0, 1, tell_refused_jobs, nullptr);
}

const char* type_document(const unsigned char* header, size_t size, void*) {
    static const unsigned char kZip[] = {'P', 'K', 3, 4};
    if (size >= sizeof kZip && std::memcmp(header, kZip, sizeof kZip) == 0) return kOpenXps;
    return nullptr;
}

}  // namespace dravlin::printer_app
