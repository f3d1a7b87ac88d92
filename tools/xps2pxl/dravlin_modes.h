// The work xps2pxl and the CUPS filters ask of dravlin, which alone holds
// MuPDF (apart.h runs it):
//
//   dravlin --probe FILE       the probe of FILE (xps_probe.h), its answer
//                              (probe_answer.h) on standard output
//   dravlin --write-pdf FILE   FILE written as PDF into the file open as
//                              descriptor 3; "+" on standard output when it
//                              was written, else "-" and why not
//   dravlin --write-pdf=N,M,... FILE
//                              only pages N, M, ... (from 1, in that order),
//                              each of its own size
//
// A job is named by one argument or three, never by two, so no job is
// taken for one of these.
#pragma once

#include <optional>

namespace dravlin::xps2pxl {

// The exit status of the mode the command line asks for; none when it asks
// for no mode (it names a job, or nothing).
std::optional<int> run_dravlin_mode(int argc, const char* const* argv);

}  // namespace dravlin::xps2pxl
