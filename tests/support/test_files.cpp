#include "support/test_files.h"

#include <algorithm>
#include <string_view>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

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

std::string without_time(const std::string& stream) {
    std::string kept;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t end = std::min(stream.find('\n', at), stream.size() - 1) + 1;
        const std::string_view line(stream.data() + at, end - at);
        const bool dated = line.starts_with("@PJL") &&
                           (line.find("DATE") != std::string_view::npos || line.find("TIME") != std::string_view::npos);
        if (!dated) kept += line;
        at = end;
    }
    return kept;
}

TempFolder::TempFolder(const std::string& prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace dravlin::test
