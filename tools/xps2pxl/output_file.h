// Files xps2pxl makes: the private info file and the output, which is
// written under a temporary name beside its place and renamed there only
// when the job succeeded. Whatever is not kept is removed by the destructor.
#pragma once

#include <string>

namespace dravlin::xps2pxl {

// A new, empty file of mode 0600: "<folder>/<prefix>XXXXXX", made
// exclusively. Removed when the object goes unless release() was called.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // False, with errno set, when the file cannot be made.
    bool create(const std::string& folder, const std::string& prefix);
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Closes the descriptor; false when the close reports a write error.
    bool close();
    // Removes the file now.
    void remove();
    // Keeps the file: the destructor leaves it alone.
    void release() { path_.clear(); }

private:
    std::string path_;
    int fd_ = -1;
};

// The folder for private temporary files: $TMPDIR, else /tmp.
std::string temp_folder();

// Where the print stream goes: standard output, or a file that appears
// under its name only when commit() succeeds.
class Output {
public:
    // "-" is standard output. False, with *error set, when the temporary
    // file beside `path` cannot be made.
    bool open(const std::string& path, std::string* error);
    int fd() const { return to_stdout_ ? 1 : file_.fd(); }
    const std::string& name() const { return name_; }
    // Flushes and renames the file into place; false, with *error set, when
    // that fails (the temporary file is then removed).
    bool commit(std::string* error);
    // Removes what was written (a file only).
    void discard() { file_.remove(); }
    // The temporary file's path, empty for standard output.
    const std::string& temp_path() const { return file_.path(); }

private:
    bool to_stdout_ = false;
    std::string name_;
    TempFile file_;
};

// Writes all of `len` bytes; false with errno set on failure.
bool write_all(int fd, const void* data, size_t len);

}  // namespace dravlin::xps2pxl
