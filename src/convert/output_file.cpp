#include "convert/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/shared_folder.h"

namespace dravlin {

namespace {

// Private files are moved to this descriptor or above, out of the way of
// the standard ones and of the listener handed over as descriptor 3.
constexpr int kPrivateFdFloor = 10;

// An unnamed file in the folder `folder` (relative to the folder `at`)
// open for writing (and reading when `readable`); -1 with errno set when
// the folder's file system has none.
int open_unnamed(int at, const char* folder, bool readable) {
    return openat(at, folder, O_TMPFILE | (readable ? O_RDWR : O_WRONLY) | O_CLOEXEC, 0600);
}

// Moves `fd` to kPrivateFdFloor or above, keeping close-on-exec.
int lift(int fd) {
    if (fd < 0 || fd >= kPrivateFdFloor) return fd;
    const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, kPrivateFdFloor);
    const int cause = errno;
    close(fd);
    errno = cause;
    return lifted;
}

std::string error_text(const std::string& path, int cause) {
    return "cannot write " + path + ": " + std::strerror(cause);
}

// Paths in /dev and /proc name devices, or other processes' descriptors
// (/dev/stdout, /dev/fd/N): they are written where they are.
bool names_a_device(const std::string& path) {
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// A name ".<base>.XXXXXX" that nothing holds, as `link_to` makes it (a
// hard link or a file); false with errno set when none could be made.
template <typename LinkTo>
bool make_unique_name(const std::string& base, LinkTo link_to, std::string* made) {
    std::random_device seed;
    std::mt19937 random(seed());
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string stem = "." + base + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        if (link_to(name)) {
            *made = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Opens the FIFO at `path` for writing once a process opens it for
// reading, waiting at most `wait_ms`: the open waits on a thread of its
// own, and when no reader comes this process opens the FIFO for reading
// itself, which ends that wait, and closes both ends. -1 with errno ENXIO
// when no reader came, or with the open's errno; a FIFO that was put in
// the place of the one first found is refused (EINVAL).
int open_fifo_when_read(const std::string& path, int wait_ms) {
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0) return -1;
    if (!S_ISFIFO(found.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    std::mutex guard;
    std::condition_variable opened;
    bool done = false;
    int fd = -1;
    int cause = 0;
    std::thread opener([&] {
        const int got = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        const int why = errno;
        std::lock_guard<std::mutex> hold(guard);
        fd = got;
        cause = why;
        done = true;
        opened.notify_one();
    });
    bool reader_came = false;
    {
        std::unique_lock<std::mutex> hold(guard);
        reader_came = opened.wait_for(hold, std::chrono::milliseconds(wait_ms), [&] { return done; });
    }
    int own_reader = -1;
    if (!reader_came) own_reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    opener.join();
    if (own_reader >= 0) close(own_reader);
    if (!reader_came) {
        if (fd >= 0) close(fd);
        errno = ENXIO;
        return -1;
    }
    if (fd < 0) {
        errno = cause;
        return -1;
    }
    struct stat opened_file {};
    if (fstat(fd, &opened_file) != 0 || opened_file.st_dev != found.st_dev || opened_file.st_ino != found.st_ino) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool FileDescriptor::close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

std::optional<FileId> file_id(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

int open_regular_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never wait; the flag is dropped all the same,
    // so that the descriptor behaves as any other once handed on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return lift(fd);
}

std::string open_failure(const std::string& path, int cause) {
    return cause == EINVAL ? path + " is not a regular file" : "cannot read " + path + ": " + std::strerror(cause);
}

bool make_private_file(const std::string& folder, FileDescriptor* file) {
    int fd = open_unnamed(AT_FDCWD, folder.c_str(), true);
    if (fd < 0) {
        // No unnamed files here: a named one, unlinked at once.
        std::string name = folder + "/xps2pxl-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return false;
        unlink(name.c_str());
    }
    fd = lift(fd);
    if (fd < 0) return false;
    file->reset(fd);
    return true;
}

std::string inherited_path(int fd) { return "/dev/fd/" + std::to_string(fd); }

std::string temp_folder() {
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

bool Output::open(const std::string& path, const std::vector<FileId>& job_files, std::string* error) {
    name_ = path;
    auto read_by_the_job = [&](const std::optional<FileId>& id) {
        if (!id || std::find(job_files.begin(), job_files.end(), *id) == job_files.end()) return false;
        *error = "cannot write " + name_ + ": it is a file the job reads";
        return true;
    };
    if (path == "-") {
        to_stdout_ = true;
        name_ = "standard output";
        return !read_by_the_job(file_id(1));
    }
    if (base_of(path).empty()) {
        *error = "cannot write " + path + ": it names a folder";
        return false;
    }
    struct stat st {};
    if (names_a_device(path) && stat(path.c_str(), &st) == 0) {
        // Devices and other processes' descriptors, by name (their links
        // lead to no folder): what was opened is checked again.
        if (const std::string refusal = foreign_entry_refusal(path); !refusal.empty()) {
            *error = refusal;
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot write " + path + ": it is a folder";
            return false;
        }
        return !read_by_the_job(FileId{st.st_dev, st.st_ino}) && open_in_place(path, error) &&
               !read_by_the_job(file_id(file_.get()));
    }
    OutputPlace place;
    if (!find_output_place(path, &place, error)) return false;
    if (place.exists && S_ISDIR(place.entry.st_mode)) {
        *error = "cannot write " + path + ": it is a folder";
        return false;
    }
    if (place.exists && read_by_the_job(FileId{place.entry.st_dev, place.entry.st_ino})) return false;
    if (place.exists && !S_ISREG(place.entry.st_mode)) {
        // A FIFO or a device, opened through the folder held.
        const std::string where = "/proc/self/fd/" + std::to_string(place.folder.get()) + "/" + place.base;
        return open_in_place(where, error) && !read_by_the_job(file_id(file_.get()));
    }
    // A new file, or a regular file (the one a link leads to, the link kept)
    // replaced.
    return open_regular(place, error);
}

bool Output::open_in_place(const std::string& where, std::string* error) {
    const std::string& path = name_;
    int fd = ::open(where.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENXIO) fd = open_fifo_when_read(where, kOutputReadyWaitMs);
    if (fd < 0) {
        *error = errno == ENXIO ? "cannot write " + path + ": no process came to read it within " +
                                      std::to_string(kOutputReadyWaitMs / 1000) + " s"
                                : error_text(path, errno);
        return false;
    }
    file_.reset(fd);
    in_place_ = true;
    pollfd ready{fd, POLLOUT, 0};
    int n;
    do {
        n = poll(&ready, 1, kOutputReadyWaitMs);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        *error = "cannot write " + path + ": it took no data for " + std::to_string(kOutputReadyWaitMs / 1000) + " s";
        return false;
    }
    if (n < 0 || (ready.revents & (POLLERR | POLLHUP)) != 0) {
        *error = n < 0 ? error_text(path, errno) : "cannot write " + path + ": no process is reading it";
        return false;
    }
    // Once it takes data, the stream waits for it as for any output.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = error_text(path, errno);
        return false;
    }
    return true;
}

bool Output::open_regular(OutputPlace& place, std::string* error) {
    folder_.reset(place.folder.release());
    base_ = place.base;
    int fd = open_unnamed(folder_.get(), ".", false);
    unnamed_ = fd >= 0;
    if (fd < 0) {
        const bool made = make_unique_name(base_, [&](const std::string& name) {
            fd = openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return fd >= 0;
        }, &temp_name_);
        if (!made) {
            *error = error_text(name_, errno);
            return false;
        }
    }
    file_.reset(fd);
    return true;
}

bool Output::commit(std::string* error) {
    if (to_stdout_ || in_place_) return true;
    const int fd = file_.get();
    // The finished file gets the mode a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    bool done = fsync(fd) == 0 && fchmod(fd, 0666 & ~mask) == 0;
    if (done && unnamed_) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        auto link_to = [&](const std::string& name) {
            return linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        // A new name is linked directly; an existing file is replaced by
        // renaming a second link over it.
        if (!link_to(base_)) {
            done = errno == EEXIST && make_unique_name(base_, link_to, &temp_name_);
        }
    }
    if (done && !temp_name_.empty()) {
        done = renameat(folder_.get(), temp_name_.c_str(), folder_.get(), base_.c_str()) == 0;
        if (done) temp_name_.clear();
    }
    if (done) done = file_.close();
    if (!done) {
        *error = error_text(name_, errno);
        discard();
        return false;
    }
    return true;
}

void Output::discard() {
    file_.reset();
    if (!temp_name_.empty()) unlinkat(folder_.get(), temp_name_.c_str(), 0);
    temp_name_.clear();
}

bool write_all(int fd, const void* data, size_t len, const std::atomic<bool>* stop) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        const ssize_t n = write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR && !(stop && *stop)) continue;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace dravlin
