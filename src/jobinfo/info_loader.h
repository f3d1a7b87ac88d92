// Loads the info file named by g_szInfoFileName into printJobInfo and pPageInfo.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace dravlin {

// The info file's path, from the command line.
extern char16_t g_szInfoFileName[platform::kPathCapacity];

// 1 when the job record and all its page records are loaded, 0 otherwise.
int32_t GetPrintJobInfo(uint32_t dwPageCount);

// Frees the page records and marks them as gone: pPageInfo is null after.
void ReleasePageInfo();

}  // namespace dravlin
