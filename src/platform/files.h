// Files of the job: the info file (read) and the collate file (written,
// read back) in its shared folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravlin::platform {

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

// Opens a regular file for reading without waiting on it; a missing file is
// first created empty, mode 0644 (never through a link). Anything but a
// regular file (a FIFO, a device, a folder) is refused: kInvalidFile.
FileHandle file_open_read_always(const char16_t* path);

// Opens an existing regular file for reading without waiting on it;
// kInvalidFile for anything else.
FileHandle file_open_read(const char16_t* path);

// The file's size, and its low 32 bits; 0 when it cannot be read.
uint64_t file_size(FileHandle file);
uint32_t file_size_low(FileHandle file);

// One read or write call of up to `len` bytes at the current position.
// False when the call fails; *done holds the bytes moved.
bool file_read(FileHandle file, void* buffer, size_t len, size_t* done);
bool file_write(FileHandle file, const void* data, size_t len, size_t* done);

bool file_seek_start(FileHandle file);
void file_close(FileHandle file);

// The folder that holds collate files.
const char16_t* collate_folder();

// Opens `folder`, a folder that every account's jobs share, creating it when
// missing (sticky and writable by every account, as /tmp). An existing one
// is used only when it is a real folder (not a link), owned by root or by
// this process's user, and sticky when others may write to it; else, and
// when it cannot be made, kInvalidFile.
FileHandle open_shared_folder(const char16_t* folder);

// Bytes an unprivileged process may still write in the open `folder`'s
// file system; 0 when that cannot be told.
uint64_t folder_free_bytes(FileHandle folder);

// A new empty file in the open `folder`, mode 0600, open for reading and
// writing, that has no name: no stop of the process leaves it behind.
// Where the file system has no unnamed files, it is made as
// "<prefix>XXXXXX" exclusively and unlinked at once. kInvalidFile on failure.
FileHandle create_unnamed_file(FileHandle folder, const char* prefix);

}  // namespace dravlin::platform
