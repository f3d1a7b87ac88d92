/*
 * Writes the stream to a temporary file beside its destination and renames it into place in
 * commit, so that a half-written stream does not show under the final name. TempFile holds the
 * descriptor and the path, and its destructor unlinks a file whose path it still holds. For "-" no
 * file is made and commit has nothing to do.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravlin::xps2pxl {

TempFile::~TempFile() { remove(); }

bool TempFile::create(const std::string& folder, const std::string& prefix) {
    remove();
    std::string templ = folder + "/" + prefix + "XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    fd_ = fd;
    path_ = name.data();
    return true;
}

bool TempFile::close() {
    if (fd_ < 0) return true;
    const int r = ::close(fd_);
    // Cleared even when close fails, so that remove() does not close the same number again.
    fd_ = -1;
    return r == 0;
}

void TempFile::remove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
}

std::string temp_folder() {
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

bool Output::open(const std::string& path, std::string* error) {
    name_ = path;
    if (path == "-") {
        to_stdout_ = true;
        name_ = "standard output";
        return true;
    }
    const size_t slash = path.find_last_of('/');
    // The temporary file shares the folder because rename cannot cross file systems: "out/a.pxl"
    // gives "out" and "a.pxl", "/a.pxl" gives "/" and "a.pxl".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        *error = "cannot write " + path + ": it names a folder";
        return false;
    }
    if (!file_.create(folder, "." + base + ".")) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The finished file gets the mode a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(file_.fd(), 0666 & ~mask);
    return true;
}

bool Output::commit(std::string* error) {
    if (to_stdout_) return true;
    if (fsync(file_.fd()) != 0 || !file_.close() || rename(file_.path().c_str(), name_.c_str()) != 0) {
        // remove() makes system calls that may change errno, so the cause is saved first.
        const int cause = errno;
        file_.remove();
        *error = "cannot write " + name_ + ": " + std::strerror(cause);
        return false;
    }
    file_.release();
    return true;
}

bool write_all(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        const ssize_t n = write(fd, p, len);
        if (n < 0) {
            // A signal that came before any byte was written is no failure, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace dravlin::xps2pxl
