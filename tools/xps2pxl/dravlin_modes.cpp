/*
 * Answers "--probe FILE" by writing the encoded probe to standard output; exit status 1 means the
 * write failed.
 */
#include "dravlin_modes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "probe_answer.h"
#include "xps_probe.h"

namespace dravlin::xps2pxl {

namespace {

bool write_answer(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes 0 bytes also counts as failure, or the loop could repeat forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<int> run_dravlin_mode(int argc, const char* const* argv) {
    if (argc != 3 || std::strcmp(argv[1], "--probe") != 0) return std::nullopt;
    return write_answer(encode_probe(probe_xps(argv[2]))) ? 0 : 1;
}

}  // namespace dravlin::xps2pxl
