#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace dravlin::platform {

FileHandle file_open_read_always(const char16_t* path) {
    const std::string p = utf16_to_utf8(path);
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open(p.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    }
    return fd < 0 ? kInvalidFile : fd;
}

uint32_t file_size_low(FileHandle file) {
    struct stat st;
    if (fstat(file, &st) != 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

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

bool file_delete(const char16_t* path) { return unlink(utf16_to_utf8(path).c_str()) == 0; }

const char16_t* collate_folder() { return u"/var/tmp/Morvel"; }

bool make_shared_folder(const char16_t* folder) {
    const std::string p = utf16_to_utf8(folder);
    if (mkdir(p.c_str(), 0700) != 0) return errno == EEXIST;
    // mkdir's mode is cut by the umask; set the shared mode explicitly.
    return chmod(p.c_str(), 01777) == 0;
}

FileHandle create_unique_file(const char16_t* folder, const char16_t* prefix, char16_t* path,
                              size_t capacity) {
    if (capacity > 0) path[0] = u'\0';
    std::string templ = utf16_to_utf8(folder) + "/" + utf16_to_utf8(prefix) + "XXXXXX";
    const std::u16string wide_len_check = utf8_to_utf16(templ);
    if (wide_len_check.size() + 1 > capacity) return kInvalidFile;
    const int fd = mkostemp(templ.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0) return kInvalidFile;
    const std::u16string made = utf8_to_utf16(templ);
    u16_copy(path, capacity, made.c_str());
    return fd;
}

}  // namespace dravlin::platform
