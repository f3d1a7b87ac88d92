#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/text.h"

namespace dravlin::platform {

namespace {

// Opens `path` without waiting on it (a FIFO would block an ordinary open
// until a writer came) and keeps it only when it is a regular file.
int open_regular(const char* path, int flags, mode_t mode = 0) {
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

FileHandle file_open_read_always(const char16_t* path) {
    const std::string p = utf16_to_utf8(path);
    int fd = open_regular(p.c_str(), O_RDONLY);
    // O_EXCL: a dangling link in the file's place is not followed.
    if (fd < 0 && errno == ENOENT) fd = open_regular(p.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
    return fd < 0 ? kInvalidFile : fd;
}

FileHandle file_open_read(const char16_t* path) {
    const int fd = open_regular(utf16_to_utf8(path).c_str(), O_RDONLY);
    return fd < 0 ? kInvalidFile : fd;
}

uint64_t file_size(FileHandle file) {
    struct stat st;
    if (fstat(file, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

uint32_t file_size_low(FileHandle file) { return static_cast<uint32_t>(file_size(file) & 0xFFFFFFFFu); }

bool file_read(FileHandle file, void* buffer, size_t len, size_t* done) {
    ssize_t n;
    do {
        n = read(file, buffer, len);
    } while (n < 0 && errno == EINTR);
    *done = n < 0 ? 0 : static_cast<size_t>(n);
    return n >= 0;
}

bool file_write(FileHandle file, const void* data, size_t len, size_t* done) {
    ssize_t n;
    do {
        n = write(file, data, len);
    } while (n < 0 && errno == EINTR);
    *done = n < 0 ? 0 : static_cast<size_t>(n);
    return n >= 0;
}

bool file_seek_start(FileHandle file) { return lseek(file, 0, SEEK_SET) == 0; }

void file_close(FileHandle file) {
    if (file != kInvalidFile) close(file);
}

const char16_t* collate_folder() { return u"/var/tmp/Morvel"; }

FileHandle open_shared_folder(const char16_t* folder) {
    const std::string p = utf16_to_utf8(folder);
    const bool made = mkdir(p.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return kInvalidFile;
    // O_NOFOLLOW: a link planted in the folder's place is refused, not
    // followed; the checks below are made on what was opened.
    const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return kInvalidFile;
    struct stat st {};
    const bool trusted = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
                         (st.st_uid == 0 || st.st_uid == geteuid()) &&
                         ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
    // mkdir's mode is cut by the umask; the shared mode is set on the folder
    // just made (and checked to be this process's).
    if (!trusted || (made && (st.st_uid != geteuid() || fchmod(fd, 01777) != 0))) {
        close(fd);
        return kInvalidFile;
    }
    return fd;
}

uint64_t folder_free_bytes(FileHandle folder) {
    struct statvfs fs {};
    if (folder == kInvalidFile || fstatvfs(folder, &fs) != 0) return 0;
    return uint64_t{fs.f_bavail} * fs.f_frsize;
}

FileHandle create_unnamed_file(FileHandle folder, const char* prefix) {
    if (folder == kInvalidFile) return kInvalidFile;
    int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) name += kLetters[arc4random_uniform(sizeof kLetters - 1)];
        fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            unlinkat(folder, name.c_str(), 0);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    return kInvalidFile;
}

}  // namespace dravlin::platform
