// The collate file: the first copy's page data of a collated job, recorded
// by the sink and replayed for every further copy.
#pragma once

#include <cstdint>

#include "app/state.h"
#include "platform/files.h"

namespace dravlin {

extern int32_t g_bWriteToFile;                         // record what the sink sends
extern platform::FileHandle g_hCollateFile;            // open collate file, or kInvalidFile
extern char16_t g_szCollateFileName[kPathCapacity];    // its path

}  // namespace dravlin
