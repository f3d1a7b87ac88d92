// PDF files for the PDF side of the probe and of band drawing: pages of the
// project's PDF writer (sizes, /Rotate, several pages, a file cut in half),
// and, where the corpus lies beside the project and mutool is installed,
// the first page of each of its XPS documents written as PDF by mutool
// convert, the small ones.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pdf_file.h"
#include "seeds.h"

extern char** environ;

namespace dravlin::fuzz {
namespace {

namespace fs = std::filesystem;

// The largest converted page kept as a seed.
constexpr uintmax_t kLargestCorpusSeed = 40 << 10;

std::string corpus_dir() {
    const char* dir = std::getenv("DRAVLIN_CORPUS");
    return dir != nullptr && *dir != '\0' ? dir : DRAVLIN_CORPUS_DIR;
}

// `mutool convert` of the first page of `xps` into `pdf`; false when it
// could not be run or failed.
bool convert_first_page(const fs::path& xps, const fs::path& pdf) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string in = xps.string(), out = pdf.string();
    const char* argv[] = {"mutool", "convert", "-O", "compress", "-o", out.c_str(), in.c_str(), "1", nullptr};
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, "mutool", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The corpus's documents as PDF seeds, none when there is no corpus.
void add_corpus_pages(std::vector<Seed>* seeds) {
    std::error_code ec;
    const fs::path corpus = corpus_dir();
    if (!fs::is_regular_file(corpus / "MANIFEST.md", ec)) return;
    char folder_name[] = "/tmp/make_fuzz_seeds-XXXXXX";
    if (mkdtemp(folder_name) == nullptr) return;
    const fs::path folder = folder_name;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus, ec)) {
        const fs::path& xps = entry.path();
        if (!entry.is_regular_file() || (xps.extension() != ".xps" && xps.extension() != ".oxps")) continue;
        const fs::path pdf = folder / (xps.stem().string() + ".pdf");
        if (!convert_first_page(xps, pdf) || fs::file_size(pdf, ec) > kLargestCorpusSeed) continue;
        std::ifstream in(pdf, std::ios::binary);
        seeds->push_back({"corpus-" + xps.stem().string() + ".pdf",
                          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    fs::remove_all(folder, ec);
}

}  // namespace

std::vector<Seed> pdf_seeds() {
    const std::string three = pdf::document({{612, 792}, {595, 842}, {420, 595}});
    std::vector<Seed> seeds = {
        {"letter.pdf", pdf::document({{612, 792}})},
        {"three-sizes.pdf", three},
        {"rotated.pdf", pdf::document({{612, 792, 90}, {842, 595, 270}})},
        {"cut-in-half.pdf", three.substr(0, three.size() / 2)},
        {"page-too-small.pdf", pdf::document({{1, 1}})},
    };
    add_corpus_pages(&seeds);
    return seeds;
}

}  // namespace dravlin::fuzz
