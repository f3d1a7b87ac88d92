// Documents the tests make for themselves, so that every main path is
// covered without the test corpus: written on first use into a folder of
// the test process, removed when it ends. The corpus beside the project
// (or where DRAVLIN_CORPUS says) adds real documents; tests that need it
// skip, naming the folder, when it is not there.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravlin::test {

enum class Fixture {
    Sample,           // the build's sample: an A4 page and an A4 landscape page, paths and gradients
    A4Landscape,      // one A4 landscape page
    A5Pages,          // three A5 pages
    Custom150x180mm,  // two pages of 150 x 180 mm (on no named paper)
    NoisePages,       // twelve Letter pages each covered by an image of noise: a job of some seconds
    BlankLetter,      // one Letter page without ink
    // PDF files (pdf_file.h: a frame along the edges, the page's number as squares).
    PdfTwoA4,         // two A4 pages
    PdfSixLetter,     // six Letter pages
    PdfRotatedLetter, // one Letter page with /Rotate 90: landscape as MuPDF bounds it
    PdfA3,            // one A3 page: larger than any paper the printer takes
    PdfMixedSizes,    // a Letter, an A4 and an A5 page
    // Damaged documents.
    Empty,            // a file of 0 bytes
    ZipNotXps,        // a ZIP archive without XPS parts
    TruncatedZip,     // the first half of a package: no central directory
    MissingPagePart,  // four pages listed, the second one's part missing
    MalformedPage,    // the only page's markup cut inside an attribute value
};

// The path of the fixture, made when first asked for (".pdf" for the PDF
// files, ".xps" for the rest).
std::string fixture(Fixture which);

// The corpus folder: $DRAVLIN_CORPUS, else ../shared/corpus beside the
// project; whether it holds the corpus; and a file in it.
std::string corpus_dir();
bool corpus_available();
std::string corpus_file(const std::string& name);

// The good corpus files (.xps and .oxps at its top), by name, sorted; when
// there is no corpus, kNoCorpusFile alone, for a test that skips on it.
extern const char* const kNoCorpusFile;
std::vector<std::string> corpus_names();

// A test's name for a corpus file: its letters and digits, the rest "_".
std::string corpus_test_name(const ::testing::TestParamInfo<std::string>& info);

}  // namespace dravlin::test
