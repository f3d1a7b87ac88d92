// The job renderer: one XPS spool file into the whole print stream.
#pragma once

#include <cstdint>

namespace dravlin {

// 1 when the closing "RenderJobFinish" was accepted by the sink, else 0.
//
// An XPS file that cannot be opened or is not XPS, or a page 0 that cannot
// be loaded, ends the job with nothing sent: the peer sees the pipe close
// without "RenderJobFinish". A later page that cannot be loaded ends the
// session after the pages before it, with the PJL trailer but without
// "RenderJobFinish" (AbandonJob). Pages past the document's last (more page
// records than document pages) are blank pages of their record's size.
int32_t SaveXpsPageToTiff(const char16_t* xpsFileName);

}  // namespace dravlin
