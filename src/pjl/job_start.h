// The start of a job's stream: the PJL job header with the PCL XL stream
// header line, then the PCL XL session of 600 units per inch and its data
// source.
#pragma once

#include <cstdint>

#include "jobinfo/job_info.h"

namespace dravlin {

// Arguments as PCLXL_WriteHeader takes them; they are passed on unchanged.
void PCLXL_WriteBeginJob(const char16_t* pszDocName, const char16_t* pszOwnerName,
                         const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType);

}  // namespace dravlin
