/*
 * Small file helpers: whole-file reads and writes, a line filter for streams, and a temporary
 * folder tied to an object's lifetime.
 */
#include "support/test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dravlin::test {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string without_date_and_time(const std::string& stream) {
    std::string out;
    std::istringstream in(stream);
    for (std::string line; std::getline(in, line);) {
        if (line.find("DATE") != std::string::npos || line.find("TIME") != std::string::npos) continue;
        // A last line without a newline gains one here; two streams filtered alike still compare
        // equal.
        out += line + "\n";
    }
    return out;
}

TempFolder::TempFolder(const std::string& prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so templ holds the real name afterwards.
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
}

TempFolder::~TempFolder() {
    // The error code form is used so that a failed removal does not throw from the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace dravlin::test
