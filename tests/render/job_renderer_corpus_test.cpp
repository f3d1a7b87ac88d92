// The whole program on every file of the test corpus: the stream the peer
// receives, page by page, against an independent render of the same pages,
// and the corpus's damaged files.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/reference_job.h"

namespace dravlin::test {
namespace {

class CorpusFile : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == kNoCorpusFile) GTEST_SKIP() << "no test corpus in " << corpus_dir();
    }
};

TEST_P(CorpusFile, StreamHasEveryPageAndTheReferencePixels) { expect_stream_matches_reference(corpus_file(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(corpus_names()), corpus_test_name);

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
                                                 : std::vector<std::string>{kNoCorpusFile}),
                         corpus_test_name);

}  // namespace
}  // namespace dravlin::test
