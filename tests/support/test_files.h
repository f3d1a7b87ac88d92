// Files for tests: reading one whole, a stream without its date, and a fresh folder of a test's own.
#pragma once

#include <string>

namespace dravlin::test {

// Reads a whole file; empty when missing.
std::string read_file(const std::string& path);

// Writes `bytes` as the whole of the file at `path`.
void write_file(const std::string& path, const std::string& bytes);

// A print stream without its PJL lines of the date and time, which differ
// from run to run: two runs of the same job compare equal this way.
std::string without_time(const std::string& stream);

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes. path() is empty when it could not
// be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "dravlin-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace dravlin::test
