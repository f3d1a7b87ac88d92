// The whole program on every file of the test corpus: the stream the peer
// receives, page by page, against an independent render of the same pages,
// and the corpus's damaged files.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/reference_job.h"

namespace dravlin::test {
namespace {

namespace fs = std::filesystem;

// Stands for the corpus's files when there is no corpus: its test skips,
// naming the folder.
const std::string kNoCorpus = "no corpus";

// The good corpus files, by name.
std::vector<std::string> corpus_names() {
    if (!corpus_available()) return {kNoCorpus};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(corpus_dir())) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".xps" || ext == ".oxps")) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class CorpusFile : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == kNoCorpus) GTEST_SKIP() << "no test corpus in " << corpus_dir();
    }
};

TEST_P(CorpusFile, StreamHasEveryPageAndTheReferencePixels) { expect_stream_matches_reference(corpus_file(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(corpus_names()), test_name);

// Damaged files end the job without "RenderJobFinish": those that fail to
// open or fail on their first page send nothing at all.
class BrokenCorpusFile : public CorpusFile {};

TEST_P(BrokenCorpusFile, PipeClosesWithNothingSent) {
    expect_nothing_sent(corpus_file("broken/" + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Corpus, BrokenCorpusFile,
                         ::testing::ValuesIn(corpus_available()
                                                 ? std::vector<std::string>{"empty.xps", "truncated-zip.xps",
                                                                            "zip-not-xps.xps",
                                                                            "malformed-page-xml.xps",
                                                                            "corrupt-page-data.xps"}
                                                 : std::vector<std::string>{kNoCorpus}),
                         test_name);

}  // namespace
}  // namespace dravlin::test
