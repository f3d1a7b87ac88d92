// The attributes of a PAPPL job that the printer honours, read once the
// job is about to print.
#pragma once

#include <pappl/pappl.h>

#include "job_request.h"

namespace dravlin::printer_app {

// `options` are PAPPL's for the job (papplJobCreatePrintOptions): its
// copies, media, trays and page range, with the printer's defaults where
// the job gives none. An attribute the job leaves out is left out of the
// result too wherever the document's own choice or the printer's then
// holds (paper, tray, sides, scaling, orientation).
IppJob read_ipp_job(pappl_job_t* job, const pappl_pr_options_t* options);

// Says why the job cannot print, in its job-state-message and the log.
void tell_job_failure(pappl_job_t* job, const std::string& why, pappl_jreason_t reason);

}  // namespace dravlin::printer_app
