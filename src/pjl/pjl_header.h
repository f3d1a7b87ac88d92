// The PJL job header (with the PCL XL stream header line) and the trailer.
#pragma once

#include <cstdint>

#include "jobinfo/job_info.h"

namespace dravlin {

void PCLXL_WriteHeader(const char16_t* pszDocName, const char16_t* pszOwnerName,
                       const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType);
void PCLXL_EndSession(const char16_t* pszDocName);

}  // namespace dravlin
