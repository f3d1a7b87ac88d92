#include "render/job_renderer.h"

namespace dravlin {

int32_t SaveXpsPageToTiff(const char16_t*) { return 0; }

}  // namespace dravlin
