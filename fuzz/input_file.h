// The fuzz input as a file that the code under test opens by name: a memory
// file made once per process, its content replaced for every input, and
// named by its /proc/self/fd path (each open of it starts at offset 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dravlin::fuzz {

class InputFile {
public:
    // Aborts when no memory file can be made: no input could be run.
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Makes `bytes` the whole content; aborts when it cannot be written.
    void replace(std::span<const uint8_t> bytes);

    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace dravlin::fuzz
