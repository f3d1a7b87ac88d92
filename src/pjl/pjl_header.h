// The PJL job header (with the PCL XL stream header line) and the trailer.
#pragma once

#include <cstdint>

#include "jobinfo/job_info.h"
#include "platform/clock.h"

namespace dravlin {

void PCLXL_WriteHeader(const char16_t* pszDocName, const char16_t* pszOwnerName,
                       const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType);
// PCLXL_WriteHeader with the local time already read (PCLXL_WriteHeader
// reads the clock once and passes it here).
void PCLXL_WriteHeaderAt(const char16_t* pszDocName, const char16_t* pszOwnerName,
                         const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType,
                         const platform::LocalTime& localTime);
void PCLXL_EndSession(const char16_t* pszDocName);
// The PJL trailer alone, which PCLXL_EndSession writes after the EndSession
// operator: UEL, "@PJL EOJ", UEL.
void PCLXL_WriteTrailer();

}  // namespace dravlin
