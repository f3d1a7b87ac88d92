// The probe run by dravlin in a child process (dravlin --probe FILE). An
// answer that does not add up, or none, gives a probe that did not open the
// file.

#include <string>

#include "convert/apart.h"
#include "convert/input_probe.h"

namespace dravlin {

namespace {

XpsProbe failed(const std::string& why) {
    XpsProbe probe;
    probe.error = why;
    return probe;
}

}  // namespace

XpsProbe probe_xps_apart(const std::string& path, int seconds) {
    const ApartResult r = run_apart("--probe", path, seconds);
    if (!r.answered) {
        XpsProbe probe = failed(r.failure);
        probe.over_time = r.over_time;
        return probe;
    }
    XpsProbe probe;
    if (!decode_probe(r.answer, &probe)) return failed("the probe gave no answer");
    return probe;
}

}  // namespace dravlin
