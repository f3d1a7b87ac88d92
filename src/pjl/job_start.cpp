#include "pjl/job_start.h"

#include "pclxl/session.h"
#include "pjl/pjl_header.h"

namespace dravlin {

void PCLXL_WriteBeginJob(const char16_t* pszDocName, const char16_t* pszOwnerName,
                         const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType) {
    PCLXL_WriteHeader(pszDocName, pszOwnerName, lpPrintJobInfo, paperType);
    // The session's resolution is always 600, whatever the job's settings.
    PCLXL_BeginSession(600);
    PCLXL_OpenDataSource();
}

}  // namespace dravlin
