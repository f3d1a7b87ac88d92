#include "jobinfo/job_info.h"

namespace dravlin {

_PRINTJOB_INFO printJobInfo;
_PRINTPAGE_INFO* pPageInfo = nullptr;

}  // namespace dravlin
