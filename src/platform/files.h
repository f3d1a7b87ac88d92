// Files of the job: the info file (read), the collate file (written, read
// back, deleted) and its folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravlin::platform {

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

// Opens a file for reading; a missing file is first created empty, mode 0644.
FileHandle file_open_read_always(const char16_t* path);

// Low 32 bits of the file's size; 0 when it cannot be read.
uint32_t file_size_low(FileHandle file);

// One read or write call of up to `len` bytes at the current position.
// False when the call fails; *done holds the bytes moved.
bool file_read(FileHandle file, void* buffer, size_t len, size_t* done);
bool file_write(FileHandle file, const void* data, size_t len, size_t* done);

bool file_seek_start(FileHandle file);
void file_close(FileHandle file);
bool file_delete(const char16_t* path);

// The folder that holds collate files.
const char16_t* collate_folder();

// Creates `folder` when missing, sticky and writable by every account (as
// /tmp), so that every account's jobs can use it. Existing folders are left
// as they are.
bool make_shared_folder(const char16_t* folder);

// Creates a new, uniquely named empty file "<folder>/<prefix>XXXXXX",
// exclusively and with mode 0600, open for reading and writing. Its path goes
// into `path` (capacity `capacity` units). kInvalidFile on failure, with
// `path` emptied.
FileHandle create_unique_file(const char16_t* folder, const char16_t* prefix, char16_t* path,
                              size_t capacity);

}  // namespace dravlin::platform
