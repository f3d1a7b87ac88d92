// The print spooler's view of a job (CUPS).
#pragma once

#include <cstdint>

namespace dravlin::platform {

constexpr uint32_t JOB_STATUS_PAUSED = 0x1;
constexpr uint32_t JOB_STATUS_DELETING = 0x4;

// The status word of job `dwJobID` on queue `lpszPrinterName`:
// JOB_STATUS_DELETING when the job is canceled, aborted or stopping,
// JOB_STATUS_PAUSED when it is held or stopped for another reason, 0
// otherwise and whenever the spooler gives no answer (an empty printer name
// or an unreachable scheduler answers at once).
uint32_t spooler_job_status(const char16_t* lpszPrinterName, uint32_t dwJobID);

}  // namespace dravlin::platform
