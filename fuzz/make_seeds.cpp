// make_fuzz_seeds DIR: writes the seeds of every fuzz target into
// DIR/<target>/, one file a seed (seeds.h); the folders are created when
// missing and files of the same name replaced.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seeds.h"

namespace {

using dravlin::fuzz::Seed;

// Pairs a target's folder name with the function that builds its seeds, which runs only when
// write_corpus reaches that entry.
struct Corpus {
    const char* target;
    std::vector<Seed> (*seeds)();
};

// Stops at the first failure, reported on stderr; seeds written before it stay on disk.
bool write_corpus(const std::filesystem::path& dir, const Corpus& corpus) {
    const std::filesystem::path folder = dir / corpus.target;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    if (ec) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return false;
    }
    for (const Seed& seed : corpus.seeds()) {
        const std::filesystem::path path = folder / seed.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        // Flushing first brings out errors still hidden by buffering; a failed open shows here
        // too, since the stream stays in its failed state.
        if (!out.flush()) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    // The two PDF targets share pdf_seeds, which runs once for each, so any mutool conversions are
    // done twice.
    const Corpus corpora[] = {
        {"deltarow", dravlin::fuzz::deltarow_seeds},
        {"info_loader", dravlin::fuzz::info_loader_seeds},
        {"packbits", dravlin::fuzz::packbits_seeds},
        {"pxl_stream", dravlin::fuzz::pxl_stream_seeds},
        {"xps_probe", dravlin::fuzz::xps_probe_seeds},
        {"options", dravlin::fuzz::options_seeds},
        {"xps_band", dravlin::fuzz::xps_band_seeds},
        {"pdf_probe", dravlin::fuzz::pdf_seeds},
        {"pdf_band", dravlin::fuzz::pdf_seeds},
    };
    for (const Corpus& corpus : corpora) {
        if (!write_corpus(argv[1], corpus)) return 1;
    }
    return 0;
}
