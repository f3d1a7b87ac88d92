// The probe run in a child process. The child writes the result to a pipe:
// opened (1 byte), format (1 byte), bad_page (int32), the error's length (uint32) and bytes,
// the page count (uint32) and the pages (two int32 each); the parent reads
// it all, then reaps the child. A result that does not add up, or a child
// that did not exit with 0, gives a probe that did not open the file.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "xps_probe.h"

namespace dravlin::xps2pxl {

namespace {

// The longest error text passed back; MuPDF's messages are far shorter.
constexpr uint32_t kMaxErrorBytes = 4096;

template <typename T>
void put(std::string* out, T value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string encode(const XpsProbe& probe) {
    std::string out;
    put<uint8_t>(&out, probe.opened ? 1 : 0);
    put<uint8_t>(&out, static_cast<uint8_t>(probe.format));
    put<int32_t>(&out, probe.bad_page);
    const uint32_t error_bytes = static_cast<uint32_t>(std::min<size_t>(probe.error.size(), kMaxErrorBytes));
    put<uint32_t>(&out, error_bytes);
    out.append(probe.error, 0, error_bytes);
    put<uint32_t>(&out, static_cast<uint32_t>(probe.pages.size()));
    for (const PageSize& page : probe.pages) {
        put<int32_t>(&out, page.width);
        put<int32_t>(&out, page.height);
    }
    return out;
}

// Reads from `in` at *at; false when too few bytes are left.
template <typename T>
bool take(const std::string& in, size_t* at, T* value) {
    if (in.size() - *at < sizeof(T)) return false;
    std::memcpy(value, in.data() + *at, sizeof(T));
    *at += sizeof(T);
    return true;
}

bool decode(const std::string& in, XpsProbe* probe) {
    size_t at = 0;
    uint8_t opened = 0;
    uint8_t format = 0;
    uint32_t error_bytes = 0;
    uint32_t pages = 0;
    if (!take(in, &at, &opened) || !take(in, &at, &format) || format > static_cast<uint8_t>(InputFormat::Pdf) ||
        !take(in, &at, &probe->bad_page) || !take(in, &at, &error_bytes)) return false;
    if (error_bytes > kMaxErrorBytes || in.size() - at < error_bytes) return false;
    probe->error.assign(in, at, error_bytes);
    at += error_bytes;
    if (!take(in, &at, &pages) || (in.size() - at) / (2 * sizeof(int32_t)) != pages ||
        (in.size() - at) % (2 * sizeof(int32_t)) != 0) {
        return false;
    }
    probe->pages.resize(pages);
    for (PageSize& page : probe->pages) {
        take(in, &at, &page.width);
        take(in, &at, &page.height);
    }
    probe->opened = opened != 0;
    probe->format = static_cast<InputFormat>(format);
    return true;
}

bool write_all_to(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Everything the child writes, up to the end of the pipe.
std::string read_to_end(int fd) {
    std::string in;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return in;
        in.append(chunk, static_cast<size_t>(n));
    }
}

XpsProbe failed(const std::string& why) {
    XpsProbe probe;
    probe.error = why;
    return probe;
}

}  // namespace

XpsProbe probe_xps_apart(const std::string& path) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return failed(std::string("cannot make a pipe: ") + std::strerror(errno));
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        const int cause = errno;
        close(ends[0]);
        close(ends[1]);
        return failed(std::string("cannot start the probe: ") + std::strerror(cause));
    }
    if (child == 0) {
        // The child goes with its parent, and writes nothing else.
        close(ends[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        _exit(write_all_to(ends[1], encode(probe_xps(path))) ? 0 : 1);
    }
    close(ends[1]);
    const std::string result = read_to_end(ends[0]);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return failed("MuPDF stopped on it with signal " + std::to_string(WTERMSIG(status)));
    XpsProbe probe;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !decode(result, &probe)) {
        return failed("the probe gave no answer");
    }
    return probe;
}

}  // namespace dravlin::xps2pxl
