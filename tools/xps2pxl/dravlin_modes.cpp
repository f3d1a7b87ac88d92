#include "dravlin_modes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/pdf_writer.h"
#include "platform/text.h"
#include "platform/xps_document.h"
#include "probe_answer.h"
#include "xps_probe.h"

namespace dravlin::xps2pxl {

namespace {

// The descriptor --write-pdf writes into.
constexpr int kPdfFd = 3;

bool write_answer(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string pdf_answer(const char* path) {
    std::string reason;
    const std::u16string wide = platform::utf8_to_utf16(path);
    const std::unique_ptr<platform::XpsDocument> doc = platform::XpsDocument::open(wide.c_str(), &reason);
    if (doc && platform::write_as_pdf(*doc, kPdfFd, &reason)) return "+";
    return "-" + reason;
}

}  // namespace

std::optional<int> run_dravlin_mode(int argc, const char* const* argv) {
    if (argc != 3) return std::nullopt;
    std::string answer;
    if (std::strcmp(argv[1], "--probe") == 0) {
        answer = encode_probe(probe_xps(argv[2]));
    } else if (std::strcmp(argv[1], "--write-pdf") == 0) {
        answer = pdf_answer(argv[2]);
    } else {
        return std::nullopt;
    }
    return write_answer(answer) ? 0 : 1;
}

}  // namespace dravlin::xps2pxl
