// Loads the info file named by g_szInfoFileName into printJobInfo and pPageInfo.
#pragma once

#include <cstdint>

namespace dravlin {

// 1 when the job record and all its page records are loaded, 0 otherwise.
int32_t GetPrintJobInfo(uint32_t dwPageCount);

}  // namespace dravlin
