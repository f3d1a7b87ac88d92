// The probe of an input (dravlin --probe, jobinfo/probe_record.h) run
// apart from the front end.
#pragma once

#include <string>

#include "jobinfo/probe_record.h"

namespace dravlin {

// The probe in a child process of its own, which ends before this returns:
// MuPDF's code and memory stay out of this process (which stays small while
// dravlin runs), and a fault of MuPDF on a hostile file takes down only the
// child, which reads as a file that cannot be read. A probe that takes
// more than `seconds` (the time a page may take) is killed and gives a file
// that cannot be checked.
XpsProbe probe_xps_apart(const std::string& path, int seconds);

}  // namespace dravlin
