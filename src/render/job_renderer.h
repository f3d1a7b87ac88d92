// The job renderer: one XPS spool file into the whole print stream.
#pragma once

#include <cstdint>

namespace dravlin {

// 1 when the closing "RenderJobFinish" was accepted by the sink, else 0.
int32_t SaveXpsPageToTiff(const char16_t* xpsFileName);

}  // namespace dravlin
