// Files a conversion makes: private files without a name (the info file, a
// copy of standard input) and xps2pxl's output. No stop of the front end,
// kill -9 included, leaves any of them behind: none has a name on disk
// until the job is done, and the output gets its name only when the job
// succeeded.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace dravlin {

// A descriptor that the object closes when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    void reset(int fd = -1);
    // Hands the descriptor over to the caller, who closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; false when the close reports an error (a write that failed
    // late, for instance).
    bool close();

private:
    int fd_ = -1;
};

// Opens an existing regular file for reading without waiting on it: a FIFO,
// a device or anything else that is not a regular file is refused. -1 with
// errno set on failure (EINVAL for a file that is not regular).
int open_regular_file(const std::string& path);

// Why the file at `path` (so called in the message) could not be opened by
// open_regular_file() or read, `cause` being the errno it left.
std::string open_failure(const std::string& path, int cause);

// A new, empty file of mode 0600 without a name, in `folder`. Its
// descriptor is 10 or above, so that it keeps its number in dravlin, which
// inherits it and opens it as child_path(). False, with errno set, when it
// cannot be made.
bool make_private_file(const std::string& folder, FileDescriptor* file);

// The path under which a process that inherited descriptor `fd` opens it.
std::string inherited_path(int fd);

// The folder for private temporary files: $TMPDIR, else /tmp.
std::string temp_folder();

// Which file a descriptor or a path leads to.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(int fd);

// How long a FIFO output may take to find a reader, and a FIFO or device
// output to accept the stream's first bytes.
constexpr int kOutputReadyWaitMs = 10000;

// Where the print stream goes: standard output; an existing file that is
// not a regular file (a device, a FIFO, /dev/stdout), written in place; or
// a regular file, which appears under its name (for a link, the name of the
// file it leads to) only when commit() succeeds.
struct OutputPlace;

class Output {
public:
    Output() = default;
    ~Output() { discard(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // "-" is standard output. False, with *error set, when the output cannot
    // be opened, is one of `job_files` (the files the job reads), or is a
    // trap in or below a shared folder (shared_folder.h). A regular file is
    // made and named in its folder as it was found here, whatever becomes
    // of the path meanwhile. A FIFO or a device is
    // opened without waiting on it for ever: a FIFO that no process opens
    // for reading within kOutputReadyWaitMs, or that takes no data within
    // that time, is refused then.
    bool open(const std::string& path, const std::vector<FileId>& job_files, std::string* error);
    int fd() const { return to_stdout_ ? 1 : file_.get(); }
    const std::string& name() const { return name_; }
    // Gives a regular file its name, replacing what was there; false, with
    // *error set, when that fails (nothing is then left).
    bool commit(std::string* error);
    // Drops what was written to a regular file.
    void discard();

private:
    bool open_regular(OutputPlace& place, std::string* error);
    // Opens `where` (the output, or a path to it through its folder) in place.
    bool open_in_place(const std::string& where, std::string* error);

    bool to_stdout_ = false;
    bool in_place_ = false;     // written where it is, nothing to commit
    bool unnamed_ = false;      // the file has no name until commit()
    std::string name_;          // as the user gave it
    FileDescriptor folder_;     // the folder of a regular file, held (shared_folder.h)
    std::string base_;          // the name in it that commit() makes or replaces
    std::string temp_name_;     // a named temporary file there, where the folder has no unnamed ones
    FileDescriptor file_;
};

// Writes all of `len` bytes; false with errno set on failure. A write that
// a signal interrupts goes on, unless `stop` is given and set: then it
// gives up (errno EINTR), so that a reader that stopped reading cannot hold
// the writer for ever.
bool write_all(int fd, const void* data, size_t len, const std::atomic<bool>* stop = nullptr);

}  // namespace dravlin
