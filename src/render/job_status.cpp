/*
 * Passes the job status query straight to the platform's spooler layer.
 */
#include "render/job_status.h"

namespace dravlin {

uint32_t GetJobStatus(const char16_t* lpszPrinterName, uint32_t dwJobID) {
    return platform::spooler_job_status(lpszPrinterName, dwJobID);
}

}  // namespace dravlin
