// Documents the printer converts itself: PDF and XPS (OpenXPS and the
// older type), each job by a dravlin process of its own over its pipe, as
// xps2pxl converts them, the stream going to the printer's device as it
// comes.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace dravlin::printer_app {

// The MIME types of XPS documents.
constexpr char kOpenXps[] = "application/oxps";
constexpr char kMsXps[] = "application/vnd.ms-xpsdocument";

// dravlin's path, found once when the server starts (find_dravlin).
void use_dravlin_program(const std::string& program);

// PAPPL's filter callback for PDF and XPS jobs: true when the job printed
// whole or was cancelled; false, with the reason in the job's
// job-state-message, when it could not be printed.
bool print_document(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace dravlin::printer_app
