// The three ways a rendered job ends: the end of job after its last page,
// the cancel steps when the spooler deletes it, and the stop after a page
// that cannot be loaded.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/xps_document.h"

namespace dravlin {

// After the last page (or a page without band buffer): the further copies,
// the data source and session closing with the PJL trailer (when the job
// header was written), the document closed, "RenderJobFinish", then the
// release steps. 1 when the sink accepted "RenderJobFinish", else 0.
int32_t EndJob(std::unique_ptr<platform::XpsDocument>& document, bool jobBegun);

// The spooler deletes the job: starts delete.sh beside the program, drops
// the collate file and runs the release steps; nothing more is sent.
// Result 0.
int32_t CancelJob();

// A page of the document cannot be loaded: the collate file is dropped and,
// when the job header was written, the data source and session are closed
// with the PJL trailer, so that the printer is not left inside a session;
// no further copies and no "RenderJobFinish" follow, so that the peer can
// tell that the job failed. Then the release steps. Result 0.
int32_t AbandonJob(std::unique_ptr<platform::XpsDocument>& document, bool jobBegun);

// Closes the pipe, frees the page records and unloads the colour library.
void ReleaseJob();

}  // namespace dravlin
