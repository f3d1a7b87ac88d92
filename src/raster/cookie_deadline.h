// Deadlines of MuPDF runs. MuPDF stops a run at its next object once the
// run's cookie has its abort flag set: one alarm thread sets it when the
// run's deadline passes, sleeping until the next deadline in between.
#pragma once

#include <chrono>
#include <cstdint>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::raster {

using Clock = std::chrono::steady_clock;


// Sets the abort flag of `cookie` when `deadline` passes, for as long as
// it lives; made and destroyed outside MuPDF's fz_try blocks, around the
// run that the cookie is passed to.
class CookieDeadline {
public:
    CookieDeadline(fz_cookie* cookie, Clock::time_point deadline);
    ~CookieDeadline();
    CookieDeadline(const CookieDeadline&) = delete;
    CookieDeadline& operator=(const CookieDeadline&) = delete;

    // Whether the deadline passed and the run was told to stop.
    bool passed() const;

private:
    fz_cookie* cookie_;
    uint64_t id_ = 0;
};

}  // namespace dravlin::raster
