// The ways a rendered job ends: the end of job after its last page, the
// cancel steps when the spooler deletes it, the stop when its peer has
// gone, and the stop after a page that cannot be rendered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/xps_document.h"

namespace dravlin {

// After the last page (or a page without band buffer), once the further
// copies are out: the data source and session closing with the PJL trailer
// (when the job header was written), the document closed,
// "RenderJobFinish", then the release steps. 1 when the sink accepted
// "RenderJobFinish", else 0.
int32_t EndJob(std::unique_ptr<raster::XpsDocument>& document, bool jobBegun);

// The spooler deletes the job: starts delete.sh beside the program, drops
// the collate file and runs the release steps; nothing more is sent.
// Result 0.
int32_t CancelJob();

// The peer has gone: nothing can reach it any more, so the job stops as a
// cancelled one does (the collate file dropped, the release steps run), but
// without the clean-up script, since the spooler did not delete the job.
// Result 0.
int32_t LeaveJob();

// A page of the document cannot be rendered (or a further copy could not
// be read back): `reason` goes to standard error, as the one line the
// program ever writes, the collate file is dropped and, when the job header
// was written, the data source and session are closed with the PJL
// trailer, so that the printer is not left inside a session; no further
// copies and no "RenderJobFinish" follow, so that the peer can tell that
// the job failed. Then the release steps. Result 0.
int32_t AbandonJob(std::unique_ptr<raster::XpsDocument>& document, bool jobBegun,
                   const std::string& reason);

// Closes the pipe, frees the page records and unloads the colour library.
void ReleaseJob();

}  // namespace dravlin
