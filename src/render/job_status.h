// The spooler's status word of the job, asked after every page.
#pragma once

#include <cstdint>

#include "platform/spooler.h"

namespace dravlin {

// The job's status word; 0 when it cannot be read.
uint32_t GetJobStatus(const char16_t* lpszPrinterName, uint32_t dwJobID);

}  // namespace dravlin
