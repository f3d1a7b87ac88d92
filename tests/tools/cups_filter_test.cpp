// The CUPS print path: the filter's mapping of a job's options and the PPD's
// defaults onto the job's settings, and whole jobs through a private cupsd
// whose ServerBin and DataDir hold the filter and the MIME types, on a queue
// made from the project's PPD that prints into a file.

#if defined(XPSTOPXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <cups/ipp.h>
#include <zlib.h>
#include <dirent.h>
#include <unistd.h>

#include "cups/cups_options.h"
#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/page_raster.h"
#include "support/private_cups.h"
#include "support/reference_render.h"
#include "support/sheet_plans.h"
#include "support/test_files.h"
#include "convert/paper.h"
#include "xps_package.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::lines_starting;
using test::read_file;
using test::Raster;
using test::ink_along_every_edge;

// Made by the build, not kept as a fixture. The page counts below rest on its having two pages.
const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

// --- the mapping ---------------------------------------------------------------

struct Mapping {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    cups::OptionMap options;   // the job's
    // Looked to when the job itself is silent: with Duplex=DuplexNoTumble here and no job options,
    // duplex comes out as 2. The page size is the exception, since PageSize=A4 among the defaults
    // still gives "auto".
    cups::OptionMap defaults;  // the PPD's
    std::string copies;
    // What the job options must say.
    uint16_t job_copies;
    bool collate;
    // 0 is one-sided, 1 is two-sided turned on the short edge (DuplexTumble), 2 is two-sided
    // turned on the long edge.
    uint16_t duplex;
    bool manual_duplex;
    std::string paper;  // the paper's name, "custom WxH" in tenths of mm, or "auto"
    // The printer's number for the media type; the rows use 0 for plain, 1 for thick, 2 for labels
    // and 4 for recycled.
    uint8_t media;
    // The rows use 0 for the automatic choice, 1 for Tray2 and 2 for Tray3, so the number is one
    // less than the tray's name says.
    int16_t tray;
    // 0 is 600 dpi, 1 is 1200 dpi and 2 is 2400 dpi.
    uint8_t resolution;
    bool econo;
    bool image_enhance;
    size_t notes;       // options passed over
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Mapping.
// Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const Mapping& m, std::ostream* os) { *os << m.name; }

// Turns a paper choice into the one string the table compares. The named paper's pointer is
// followed for the Named kind alone, as the other kinds need not set it. The return after the
// switch serves a value outside the enumeration.
std::string paper_text(const PaperChoice& paper) {
    switch (paper.kind) {
        case PaperChoice::Kind::Auto: return "auto";
        case PaperChoice::Kind::Named: return paper_name(paper.named->dmPaperSize);
        case PaperChoice::Kind::Custom:
            return "custom " + std::to_string(paper.custom.width) + "x" + std::to_string(paper.custom.height);
    }
    return {};
}

// The PPD's own defaults.
const cups::OptionMap kPpdDefaults = {{"PageSize", "A4"},     {"Duplex", "None"},     {"MediaType", "Plain"},
                                      {"InputSlot", "Auto"},  {"Resolution", "600dpi"}, {"Collate", "False"},
                                      {"EconoMode", "False"}, {"ImageEnhance", "False"}, {"ManualDuplex", "False"}};

// Each row gives name, job options, defaults and copies, then the expected values in the order of
// the fields. The defaults above must stay defined before this table, because the rows copy them
// while the file's globals are being initialised. Custom sizes are cut to whole tenths of a
// millimetre: 425 points are 425 * 254 / 72 = 1499.3, so 1499. A custom 8.5 x 11 in stays a custom
// 2159x2794, whereas the PWG name of the same size gives the named LETTER.
const Mapping kMappings[] = {
    {"PpdDefaultsButNotItsPaper", {}, kPpdDefaults, "1", 1, false, 0, false, "auto", 0, 0, 0, false, false, 0},
    {"NoPpdEachPageItsOwnSize", {}, {}, "1", 1, false, 0, false, "auto", 0, 0, 0, false, false, 0},
    // A queue whose duplex unit or trays the admin set as not fitted.
    {"TwoSidedWithoutDuplexUnit", {{"sides", "two-sided-long-edge"}}, {{"OptionDuplex", "False"}}, "1", 1, false, 0,
     false, "auto", 0, 0, 0, false, false, 1},
    {"TwoSidedWithDuplexUnit", {{"sides", "two-sided-long-edge"}}, {{"OptionDuplex", "True"}}, "1", 1, false, 2,
     false, "auto", 0, 0, 0, false, false, 0},
    {"TrayNotFitted", {{"InputSlot", "Tray3"}}, {{"OptionTray3", "False"}}, "1", 1, false, 0, false, "auto", 0, 0, 0,
     false, false, 1},
    {"TrayFitted", {{"media-source", "tray-2"}}, {{"OptionTray2", "True"}}, "1", 1, false, 0, false, "auto", 0, 1, 0,
     false, false, 0},
    {"CopiesAndCollateAsIpp", {{"collate", "true"}}, kPpdDefaults, "3", 3, true, 0, false, "auto", 0, 0, 0, false, false, 0},
    {"CollateAsPpdOption", {{"Collate", "True"}}, kPpdDefaults, "2", 2, true, 0, false, "auto", 0, 0, 0, false, false, 0},
    {"CollatedDocumentHandling", {{"multiple-document-handling", "separate-documents-collated-copies"}}, kPpdDefaults,
     "2", 2, true, 0, false, "auto", 0, 0, 0, false, false, 0},
    {"UncollatedDocumentHandling", {{"multiple-document-handling", "separate-documents-uncollated-copies"}},
     {{"Collate", "True"}}, "2", 2, false, 0, false, "auto", 0, 0, 0, false, false, 0},
    {"SidesLongEdge", {{"sides", "two-sided-long-edge"}}, kPpdDefaults, "1", 1, false, 2, false, "auto", 0, 0, 0, false,
     false, 0},
    {"DuplexTumbleOverSides", {{"Duplex", "DuplexTumble"}, {"sides", "two-sided-long-edge"}}, kPpdDefaults, "1", 1,
     false, 1, false, "auto", 0, 0, 0, false, false, 0},
    {"DuplexDefaultOfTheQueue", {}, {{"Duplex", "DuplexNoTumble"}}, "1", 1, false, 2, false, "auto", 0, 0, 0, false,
     false, 0},
    {"ManualDuplex", {{"sides", "two-sided-short-edge"}, {"ManualDuplex", "True"}}, kPpdDefaults, "1", 1, false, 1, true,
     "auto", 0, 0, 0, false, false, 0},
    {"MediaA4", {{"media", "A4"}}, kPpdDefaults, "1", 1, false, 0, false, "A4", 0, 0, 0, false, false, 0},
    {"PageSizeKeyword", {{"PageSize", "EnvDL"}}, kPpdDefaults, "1", 1, false, 0, false, "DL", 0, 0, 0, false, false, 0},
    {"PwgNameOfATablePaper", {{"media", "na_letter_8.5x11in"}}, kPpdDefaults, "1", 1, false, 0, false, "LETTER", 0, 0,
     0, false, false, 0},
    {"PwgNameOfAnotherSize", {{"media", "om_small-photo_100x150mm"}}, kPpdDefaults, "1", 1, false, 0, false,
     "custom 1000x1500", 0, 0, 0, false, false, 0},
    {"MediaListWithATypeFirst", {{"media", "stationery,iso_a5_148x210mm"}}, kPpdDefaults, "1", 1, false, 0, false, "A5",
     0, 0, 0, false, false, 0},
    {"CustomSizeInMillimetres", {{"PageSize", "Custom.150x180mm"}}, kPpdDefaults, "1", 1, false, 0, false,
     "custom 1500x1800", 0, 0, 0, false, false, 0},
    {"CustomSizeInPoints", {{"PageSize", "Custom.425x510"}}, kPpdDefaults, "1", 1, false, 0, false, "custom 1499x1799",
     0, 0, 0, false, false, 0},
    {"CustomSizeOfATablePaperIsThatPaper", {{"media", "Custom.8.5x11in"}}, {}, "1", 1, false, 0, false,
     "custom 2159x2794", 0, 0, 0, false, false, 0},
    {"PaperNameOfXps2pxl", {{"PageSize", "jis b5"}}, kPpdDefaults, "1", 1, false, 0, false, "JIS B5", 0, 0, 0, false,
     false, 0},
    {"MediaTypeAsIpp", {{"media-type", "stationery-recycled"}}, kPpdDefaults, "1", 1, false, 0, false, "auto", 4, 0, 0,
     false, false, 0},
    {"MediaTypeAsPpdOption", {{"MediaType", "Labels"}}, kPpdDefaults, "1", 1, false, 0, false, "auto", 2, 0, 0, false,
     false, 0},
    {"TrayResolutionTonerEnhance",
     {{"InputSlot", "Tray3"}, {"Resolution", "2400dpi"}, {"EconoMode", "true"}, {"ImageEnhance", "True"}},
     kPpdDefaults, "1", 1, false, 0, false, "auto", 0, 2, 2, true, true, 0},
    {"QueueDefaultsOfTheOtherOptions",
     {},
     {{"MediaType", "Thick"}, {"InputSlot", "Tray2"}, {"Resolution", "1200dpi"}, {"EconoMode", "True"}},
     "1", 1, false, 0, false, "auto", 1, 1, 1, true, false, 0},
    {"UnknownValuesArePassedOver",
     {{"media-type", "transparency"}, {"sides", "sideways"}, {"PageSize", "Napkin"}, {"EconoMode", "maybe"}},
     kPpdDefaults, "1", 1, false, 0, false, "auto", 0, 0, 0, false, false, 4},
    {"IppAttributesThePrinterHasNot",
     {{"print-color-mode", "color"}, {"finishings", "4"}, {"print-quality", "5"}, {"finishings", "3"}},
     kPpdDefaults, "1", 1, false, 0, false, "auto", 0, 0, 0, false, false, 3},
    {"IppAttributesAsTheSchedulerSendsThem",
     {{"print-color-mode", "monochrome"}, {"finishings", "3"}, {"number-up", "1"}, {"job-uuid", "urn:uuid:1"}},
     kPpdDefaults, "1", 1, false, 0, false, "auto", 0, 0, 0, false, false, 0},
};

// The rows run under the suite name Table/FilterMapping. The plain tests of the same name further
// down are a suite of their own and do not use this fixture.
class FilterMapping : public ::testing::TestWithParam<Mapping> {};

// Fills a filter job from the row and checks the settings made of it field by field. No printer
// PPD is set here, so the tests with a PPD further down cover what happens when it does not offer
// a value. User, title, printer and job number are the same for all rows and must come through
// unchanged.
TEST_P(FilterMapping, JobOptionsFromCupsOptions) {
    const Mapping& m = GetParam();
    cups::FilterJob job;
    job.job_id = 42;
    job.user = "ann";
    job.title = "report";
    job.copies = m.copies;
    job.printer = "laser";
    job.options = m.options;
    job.defaults = m.defaults;
    std::string error;
    const auto settings = cups::filter_settings(job, &error);
    // Must be an ASSERT: the lines below dereference the settings.
    ASSERT_TRUE(settings) << error;
    const JobOptions& o = settings->request.job;
    EXPECT_EQ(o.copies, m.job_copies);
    EXPECT_EQ(o.collate, m.collate);
    EXPECT_EQ(o.duplex, m.duplex);
    EXPECT_EQ(o.manual_duplex, m.manual_duplex);
    EXPECT_EQ(paper_text(o.paper), m.paper);
    EXPECT_EQ(o.media, m.media);
    EXPECT_EQ(o.tray, m.tray);
    EXPECT_EQ(o.resolution, m.resolution);
    EXPECT_EQ(o.econo, m.econo);
    EXPECT_EQ(o.image_enhance, m.image_enhance);
    // The row fixes how many options are passed over, not their wording; the notes themselves are
    // printed when the count is off.
    EXPECT_EQ(settings->notes.size(), m.notes) << testing::PrintToString(settings->notes);
    EXPECT_EQ(o.title, "report");
    EXPECT_EQ(o.owner, "ann");
    EXPECT_EQ(o.printer, "laser");
    EXPECT_EQ(o.job_id, 42u);
}

// The lambda names each instance after its row, so that one row can be picked with a test filter
// instead of by its index.
INSTANTIATE_TEST_SUITE_P(Table, FilterMapping, ::testing::ValuesIn(kMappings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterMapping, JobsThatCannotBePrintedAsAsked) {
    // The first entry spells out the pair type, and the others are converted to it. Each breaks
    // one rule: no copies at all, more copies than the 16-bit count can hold (65535), a count that
    // is not a number, and a custom size beyond the largest the printer takes.
    for (const auto& [copies, options] :
         {std::pair<std::string, cups::OptionMap>{"0", {}}, {"70000", {}}, {"two", {}},
          {"1", {{"PageSize", "Custom.300x400mm"}}}}) {
        cups::FilterJob job;
        job.copies = copies;
        job.options = options;
        std::string error;
        EXPECT_FALSE(cups::filter_settings(job, &error)) << copies;
        // The string is new for each case, so text in it must come from this very call.
        EXPECT_FALSE(error.empty());
    }
}

// Papers and custom sizes the project's PPD does not offer are refused,
// naming the value and the sizes the printer takes.
TEST(FilterMapping, PapersThePpdDoesNotOffer) {
    std::string error;
    // Read once for all the cases. The jobs below hold a pointer into this optional, so it has to
    // outlive them.
    const auto ppd = cups::read_ppd(DRAVLIN_PPD, &error);
    ASSERT_TRUE(ppd) << error;
    // The third value is the size as the message must word it, in millimetres: Tabloid, 11 x 17
    // in, becomes 279.4 x 431.8. The custom sizes miss the range at either end: 50 x 50 is below
    // both minimums, and 230 is wider than 220.8.
    for (const auto& [name, value, size] : {std::tuple<const char*, const char*, const char*>{"media", "A3", "297 x 420 mm"},
                                            {"PageSize", "Tabloid", "279.4 x 431.8 mm"},
                                            {"media", "iso_a3_297x420mm", "297 x 420 mm"},
                                            {"PageSize", "Custom.50x50mm", "50 x 50 mm"},
                                            {"media", "Custom.230x300mm", "230 x 300 mm"}}) {
        cups::FilterJob job;
        job.copies = "1";
        job.options = {{name, value}};
        job.printer_ppd = &*ppd;
        EXPECT_FALSE(cups::filter_settings(job, &error)) << value;
        // For the first case this looks for "media=A3 (297 x 420 mm)". The error string is shared
        // by the cases, but a message left from the case before could not match, since it names
        // another value.
        EXPECT_NE(error.find(std::string(name) + "=" + value + " (" + size + ")"), std::string::npos) << error;
        EXPECT_NE(error.find("A4, "), std::string::npos) << error;
        EXPECT_NE(error.find("custom sizes from 76.2 x 127 mm to 220.8 x 355.6 mm"), std::string::npos) << error;
    }
}

// The PPD read with libcups: its defaults, its choices, its papers and its
// custom range; a value of a PPD option the PPD does not offer is noted.
TEST(FilterMapping, PpdReadWithLibcups) {
    std::string error;
    const auto ppd = cups::read_ppd(DRAVLIN_PPD, &error);
    ASSERT_TRUE(ppd) << error;
    // at() throws when the PPD lacks one of these options, which GoogleTest reports as a failure
    // of this test.
    for (const auto& [name, value] : kPpdDefaults) EXPECT_EQ(ppd->defaults.at(name), value) << name;
    // The lower-case spelling must match Duplex and DuplexTumble, so the lookup ignores case in
    // both the option and the choice.
    EXPECT_TRUE(ppd->knows("duplex", "duplextumble"));
    EXPECT_FALSE(ppd->knows("Duplex", "Sideways"));
    // The custom size must not be counted as a paper, or this would be one too many; it is checked
    // through its range below.
    EXPECT_EQ(ppd->papers.size(), named_papers().size());
    ASSERT_TRUE(ppd->custom_min && ppd->custom_max);
    EXPECT_EQ(ppd->custom_max->width, kMaxWidth);
    EXPECT_EQ(ppd->custom_max->height, kMaxHeight);
    EXPECT_FALSE(cups::read_ppd("/nonexistent.ppd", &error));
    EXPECT_FALSE(error.empty());

    cups::FilterJob job;
    job.copies = "1";
    // Two options that both name a paper: the choice the PPD lacks must be passed over with a
    // note, while Legal still counts as the job's paper.
    job.options = {{"PageRegion", "Napkin"}, {"PageSize", "Legal"}};
    job.printer_ppd = &*ppd;
    const auto settings = cups::filter_settings(job, &error);
    ASSERT_TRUE(settings) << error;
    // Must be an ASSERT, as the next line reads the first note.
    ASSERT_EQ(settings->notes.size(), 1u);
    EXPECT_NE(settings->notes[0].find("PageRegion=Napkin"), std::string::npos);
    EXPECT_TRUE(settings->paper_chosen);
}

// Every page size of the project's PPD names a paper the filter knows.
TEST(FilterMapping, EveryPageSizeOfThePpd) {
    // Reads the PPD as plain text rather than through libcups, so the list of sizes does not
    // depend on the reader tested above.
    const std::string ppd = read_file(DRAVLIN_PPD);
    ASSERT_FALSE(ppd.empty());
    std::istringstream lines(ppd);
    size_t sizes = 0;
    for (std::string line; std::getline(lines, line);) {
        // The trailing space matters: it takes the lines that define a choice and leaves out
        // others such as *DefaultPageSize.
        if (!line.starts_with("*PageSize ")) continue;
        // Position 10 is just past "*PageSize ". In a line starting "*PageSize A4/" the slash is
        // at 12, so 12 - 10 = 2 characters are taken, "A4". The colon ends a keyword that has no
        // readable name after a slash.
        const std::string keyword = line.substr(10, line.find_first_of("/:", 10) - 10);
        cups::FilterJob job;
        job.copies = "1";
        job.options = {{"PageSize", keyword}};
        std::string error;
        const auto settings = cups::filter_settings(job, &error);
        ASSERT_TRUE(settings) << keyword << ": " << error;
        EXPECT_EQ(settings->request.job.paper.kind, PaperChoice::Kind::Named) << keyword;
        EXPECT_TRUE(settings->notes.empty()) << keyword;
        ++sizes;
    }
    // Also catches a loop that matched no line at all, which would otherwise pass without checking
    // anything.
    EXPECT_EQ(sizes, named_papers().size());
}

// --- PDF, text, images and page options through pdftopdf ------------------------

// A PNG of `width` x `height` 8-bit grey pixels: a dark frame two pixels
// wide and a dark square in the middle, on white.
std::string grey_png(uint32_t width, uint32_t height) {
    // Appends a number as four bytes, highest first, as PNG wants them: 300 is 0x12C and becomes
    // 00 00 01 2C.
    auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    // A chunk is length, type, data and checksum. The length counts the data alone, while the
    // checksum covers the type and the data, so the two are taken from different strings.
    auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        const std::string body = type + data;
        png += body;
        be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string rows;
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter byte, so 300 x 200 pixels make 200 * 301 = 60200 bytes
        // before packing.
        rows.push_back('\0');  // no filter
        for (uint32_t x = 0; x < width; ++x) {
            // Adding 2 to the position instead of taking it from the width keeps the unsigned
            // numbers from wrapping on a tiny picture. At width 300 the right-hand frame is
            // columns 298 and 299.
            const bool frame = x < 2 || y < 2 || x + 2 >= width || y + 2 >= height;
            // For 300 x 200 pixels the square covers columns 101 to 199 and rows 67 to 132.
            const bool square = x > width / 3 && x < 2 * width / 3 && y > height / 3 && y < 2 * height / 3;
            rows.push_back(frame || square ? '\0' : '\xff');
        }
    }
    // compressBound gives the largest size the packed data can take. compress then overwrites
    // packed_size with the real size, and the string has to be cut to that before it goes into a
    // chunk.
    uLongf packed_size = compressBound(rows.size());
    std::string packed(packed_size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
             rows.size());
    packed.resize(packed_size);
    std::string header;
    be32(header, width);
    be32(header, height);
    // The length of 5 is needed because the literal holds zero bytes; without it the string would
    // end after the first byte and the header chunk would be too short.
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// The documents of the jobs below, written on first use into `folder`.
enum class Document { PdfTwoA4, PdfSixLetter, PdfA3, ThreeA5Xps, Sample, Text, Png, TestPage };

// Gives the path of a document for a job, writing the text and the picture anew at each call; the
// others exist already. The folder must exist. The CUPS test page belongs to the system and may be
// absent, so the caller checks for it.
std::string document_path(Document document, const fs::path& folder) {
    switch (document) {
        case Document::PdfTwoA4: return test::fixture(test::Fixture::PdfTwoA4);
        case Document::PdfSixLetter: return test::fixture(test::Fixture::PdfSixLetter);
        case Document::PdfA3: return test::fixture(test::Fixture::PdfA3);
        case Document::ThreeA5Xps: return test::fixture(test::Fixture::A5Pages);
        case Document::Sample: return kSample;
        case Document::Text: {
            const fs::path path = folder / "notes.txt";
            // The stream closes as the block is left, so the file is whole by the time the caller
            // has the path.
            std::ofstream out(path);
            for (int line = 1; line <= 40; ++line) out << "Line " << line << " of a plain text job.\n";
            return path;
        }
        case Document::Png: {
            const fs::path path = folder / "picture.png";
            std::ofstream(path, std::ios::binary) << grey_png(300, 200);
            return path;
        }
        case Document::TestPage: return "/usr/share/cups/data/testprint";
    }
    return {};
}

// What else a job's pages must show.
enum class PageCheck {
    None,
    InkAlongEveryEdge,  // the frame of the page whole on the sheet: nothing cut
    Reference,          // each sheet the reference drawing of its pages with the same matrices
};

struct LaidOutJob {
    const char* name;
    Document document;
    std::vector<std::string> lp_options;
    // Copies made by the printer share one record, while collated copies are sent as pages of
    // their own. Two pages uncollated three times are 2 records and 6 logged sheets; collated
    // twice they are 4 and 4.
    size_t pages;        // page records in the stream
    int logged;          // sheets in the page log
    std::string media;   // every page's media ("A4"), "" for any
    PageCheck check = PageCheck::None;
    // For PageCheck::Reference: the layout options the filter sees, and the
    // paper the job names (none: each page its own).
    LayoutOptionMap layout = {};
    std::string paper = {};
};

void PrintTo(const LaidOutJob& job, std::ostream* os) { *os << job.name; }

// The layout column has to say the same as the lp options in the filter's own names: "-P 2-3"
// arrives as page-ranges, and a bare fit-to-page as "true". If the two part, the reference is
// drawn from other sheets than the job's. Counts follow from the pages: three pages two-up need 2
// sheets, the odd ones of three are pages 1 and 3, and a banner before two pages makes 3.
const LaidOutJob kLaidOutJobs[] = {
    {"PdfTwoPages", Document::PdfTwoA4, {}, 2, 2, "A4"},
    {"PdfOnLetter", Document::PdfTwoA4, {"-o", "media=Letter"}, 2, 2, "LETTER"},
    {"PlainText", Document::Text, {}, 1, 1, "A4"},
    {"PngImage", Document::Png, {}, 1, 1, "A4"},
    {"CupsTestPage", Document::TestPage, {}, 1, 1, "A4"},
    {"BannerBeforeThePdf", Document::PdfTwoA4, {"-o", "job-sheets=standard"}, 3, 3, "A4"},
    {"PdfPageRanges", Document::PdfSixLetter, {"-P", "2-3"}, 2, 2, ""},
    {"PdfOddPages", Document::PdfSixLetter, {"-o", "page-set=odd"}, 3, 3, ""},
    {"XpsPageRanges", Document::ThreeA5Xps, {"-P", "2-3"}, 2, 2, "A5", PageCheck::Reference, {{"page-ranges", "2-3"}}},
    {"XpsOddPages", Document::ThreeA5Xps, {"-o", "page-set=odd"}, 2, 2, "A5", PageCheck::Reference, {{"page-set", "odd"}}},
    {"XpsTwoUp", Document::Sample, {"-o", "number-up=2"}, 1, 1, "A4", PageCheck::Reference, {{"number-up", "2"}}},
    {"XpsReversed", Document::ThreeA5Xps, {"-o", "outputorder=reverse"}, 3, 3, "A5", PageCheck::Reference,
     {{"outputorder", "reverse"}}},
    {"XpsFitToPage", Document::Sample, {"-o", "fit-to-page", "-o", "media=A5"}, 2, 2, "A5", PageCheck::Reference,
     {{"fit-to-page", "true"}}, "A5"},
    {"PdfTwoUp", Document::PdfSixLetter, {"-o", "number-up=2"}, 3, 3, ""},
    {"XpsTwoUpWithBorders", Document::ThreeA5Xps, {"-o", "number-up=2", "-o", "page-border=single"}, 2, 2, "A5",
     PageCheck::Reference, {{"number-up", "2"}, {"page-border", "single"}}},
    {"PdfA3FitToPage", Document::PdfA3, {"-o", "fit-to-page"}, 1, 1, "A4", PageCheck::InkAlongEveryEdge},
    {"PdfA3ShrunkByDefault", Document::PdfA3, {}, 1, 1, "A4", PageCheck::InkAlongEveryEdge},
    {"PdfLandscape", Document::PdfTwoA4, {"-o", "orientation-requested=4"}, 2, 2, "A4"},
    {"XpsLandscape", Document::ThreeA5Xps, {"-o", "orientation-requested=4", "-o", "media=A5"}, 3, 3, "A5",
     PageCheck::Reference, {{"orientation-requested", "4"}}, "A5"},
    {"PdfCollatedCopiesMadeOnce", Document::PdfTwoA4, {"-n", "2", "-o", "collate=true"}, 4, 4, "A4"},
    {"PdfUncollatedCopies", Document::PdfTwoA4, {"-n", "3"}, 2, 6, "A4"},
    {"PdfReversed", Document::PdfSixLetter, {"-o", "outputorder=reverse"}, 6, 6, ""},
    {"PdfDeliveredInReverse", Document::PdfSixLetter, {"-o", "page-delivery=reverse-order"}, 6, 6, ""},
    {"XpsDeliveredInReverse", Document::ThreeA5Xps, {"-o", "page-delivery=reverse-order"}, 3, 3, "A5",
     PageCheck::Reference, {{"page-delivery", "reverse-order"}}},
    {"PdfMirrored", Document::PdfTwoA4, {"-o", "mirror"}, 2, 2, "A4"},
};


// --- whole jobs through CUPS ---------------------------------------------------

class CupsPrinting : public test::CommandTest {
protected:
    // Runs after the private cupsd has been constructed as a member, so what is left is to check
    // that it runs and to add the queue. The base class goes first because the paths below are
    // built on its folder. A skip or a failed ASSERT here keeps the test's body from running.
    void SetUp() override {
        test::CommandTest::SetUp();
        if (!test::PrivateCups::possible()) GTEST_SKIP() << "a private cupsd needs root and cupsd";
        ASSERT_TRUE(cups_.available()) << "the private cupsd with the filter did not start: " << cups_.failure();
        // The scheduler writes the queue's output as its own user.
        fs::permissions(root_, fs::perms::all, fs::perm_options::add);
        queue_output_ = root_ / "laser.pxl";
        ASSERT_TRUE(cups_.add_ppd_queue("laser", DRAVLIN_PPD, queue_output_)) << cups_.error_log();
    }

    // Prints `file` on the queue and waits for the job's end; its state.
    int print(const std::string& file, const std::vector<std::string>& options, bool from_stdin = false,
              int* job_id = nullptr) {
        // The job number is handed out before the wait, so the caller can look the job up in the
        // page log whatever its end. A job the scheduler did not accept notes a failure and gives
        // 0, which is no IPP job state, so a caller expecting "completed" fails as well.
        const int id = cups_.submit("laser", file, options, from_stdin);
        if (job_id) *job_id = id;
        EXPECT_GT(id, 0);
        return id > 0 ? cups_.wait_job(id, 30000) : 0;
    }

    // The pages the page log counts for job `id`: the copies of its page
    // lines, or the number of its "total" line once the job has ended.
    int logged_sheets(int id) {
        // Reads job, printer, page and copies from the front of each line and skips lines of other
        // jobs or of another form. Lines "7 laser 1 3" and "7 laser 2 3" add up to 6.
        std::istringstream log(cups_.page_log());
        int sheets = 0;
        for (std::string line; std::getline(log, line);) {
            std::istringstream fields(line);
            int job = 0, copies = 0;
            std::string printer, page;
            if (!(fields >> job >> printer >> page >> copies) || job != id) continue;
            // The page field is read as text because of this word. The total replaces the sum so
            // far; adding it would count the sheets twice.
            if (page == "total") return copies;
            sheets += copies;
        }
        return sheets;
    }

    // pxlinspect on each print stream of the queue's output (a job with
    // banners sends a stream for each of its documents), one after another.
    std::string inspect_streams() {
        const std::string output = read_file(queue_output_);
        // The escape sequence alone would not do as the mark of a new stream, because a stream's
        // trailer has it too; with the JOB line after it, it marks a beginning.
        const std::string job = "\x1b%-12345X@PJL JOB";
        std::string text;
        size_t start = output.find(job);
        // Anything before the first job header would be left out of the parts, so it has to be
        // noticed here.
        EXPECT_EQ(start, 0u);
        for (int n = 1; start != std::string::npos; ++n) {
            // The search goes on past the header just found, or it would find the same one again
            // and the loop would not end.
            const size_t next = output.find(job, start + job.size());
            const fs::path part = root_ / ("stream-" + std::to_string(n) + ".pxl");
            // The unnamed stream is closed at the end of this statement, so the part is complete
            // on disk when pxlinspect reads it.
            std::ofstream(part, std::ios::binary) << output.substr(start, next == std::string::npos ? next : next - start);
            text += inspect(part);
            start = next;
        }
        return text;
    }

    // pxlinspect --pgm on the queue's output: the rasters of its pages.
    std::vector<Raster> rasters() {
        const fs::path folder = root_ / "rasters";
        // Pages left by an earlier call would be read along with the new ones when the new job has
        // fewer; the test comparing XPS with PDF calls this many times.
        fs::remove_all(folder);
        const test::Outcome r = run(PXLINSPECT_BIN, {"--pgm", folder.string(), queue_output_.string()});
        EXPECT_TRUE(r.exited(0)) << r.err;
        return test::read_pgm_pages(folder);
    }

    // Constructed with the fixture, so every test has its own scheduler, logs and queue, and its
    // logs start without other tests' jobs.
    test::PrivateCups cups_{true};
    fs::path queue_output_;
};

TEST_F(CupsPrinting, CollatedTwoSidedA4WithTwoCopies) {
    int id = 0;
    // Two pages twice, collated, make four page records with one copy each, and the log counts 4.
    // The log counts printed sides here, not leaves of paper, so printing on both sides does not
    // halve it.
    ASSERT_EQ(print(kSample, {"-o", "sides=two-sided-long-edge", "-n", "2", "-o", "collate=true", "-o", "media=A4"},
                    false, &id),
              IPP_JSTATE_COMPLETED)
        << cups_.error_log();
    const std::string text = inspect(queue_output_);
    const std::vector<std::string> pages = lines_starting(text, "page ");
    ASSERT_EQ(pages.size(), 4u);
    for (const std::string& page : pages) EXPECT_NE(page.find("copies 1, media \"A4\""), std::string::npos) << page;
    for (const char* line : {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=LONGEDGE", "@PJL SET COPIES=2",
                             "DuplexPageMode eDuplexVerticalBinding"})
        EXPECT_TRUE(test::has_line(text, line)) << line;
    EXPECT_EQ(logged_sheets(id), 4);
}

TEST_F(CupsPrinting, OneSidedLetter) {
    int id = 0;
    // The paper is given by its PWG name and must come out as the printer's LETTER. The title must
    // reach the job attribute in the PJL header.
    ASSERT_EQ(print(kSample, {"-o", "media=na_letter_8.5x11in", "-t", "Quarterly report"}, false, &id),
              IPP_JSTATE_COMPLETED)
        << cups_.error_log();
    const std::string text = inspect(queue_output_);
    const std::vector<std::string> pages = lines_starting(text, "page ");
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) EXPECT_NE(page.find("media \"LETTER\""), std::string::npos) << page;
    EXPECT_TRUE(test::has_line(text, "@PJL SET DUPLEX=OFF"));
    EXPECT_TRUE(test::has_line(text, "@PJL SET JOBATTR=\"DOCU:Quarterly report\""));
    EXPECT_EQ(logged_sheets(id), 2);
}

// A job piped to lp has no name: CUPS types it by its content.
TEST_F(CupsPrinting, FromStandardInputTypedByContent) {
    int id = 0;
    // Copies without collating are left to the printer: 2 page records that each say 3 copies, and
    // 2 * 3 = 6 in the log.
    ASSERT_EQ(print(kSample, {"-n", "3"}, true, &id), IPP_JSTATE_COMPLETED) << cups_.error_log();
    const std::vector<std::string> pages = lines_starting(inspect(queue_output_), "page ");
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) EXPECT_NE(page.find("copies 3"), std::string::npos) << page;
    EXPECT_EQ(logged_sheets(id), 6);
}

// The processes below `pid`, itself left out.
std::vector<pid_t> descendants_of(pid_t pid) {
    // Goes depth first, each child followed by its own descendants. The list is a picture of the
    // moment, since processes may start or end while it is gathered, so the caller must accept
    // numbers that no longer exist.
    std::vector<pid_t> all;
    for (const pid_t child : test::children_of(pid)) {
        all.push_back(child);
        for (const pid_t further : descendants_of(child)) all.push_back(further);
    }
    return all;
}

// A cancel during a long job ends the filter and dravlin; nothing of ours
// is left running and nothing is left in the scheduler's temporary folder.
TEST_F(CupsPrinting, CancelDuringALongJobLeavesNoProcess) {
    const std::string image = "Resources/noise.tif";
    // Each page is 816 x 1056 units of 1/96 inch, that is 8.5 x 11 in, filled by an image of twice
    // as many pixels each way. Noise hardly compresses, so forty such pages keep the job going
    // long enough to be cancelled midway.
    std::vector<xps::Page> pages(40, xps::image_page("816", "1056", "816", "1056", image, 1632, 2112));
    const fs::path doc = root_ / "long.xps";
    std::ofstream(doc, std::ios::binary) << xps::package(pages, {{image, xps::noise_tiff(1632, 2112)}});
    const int id = cups_.submit("laser", doc, {});
    ASSERT_GT(id, 0);
    // Wait until the printer has got the job's first page (a page of noise
    // codes to more than a megabyte).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    // Existence is tested first because file_size gives the largest possible number for a missing
    // file, which would end the wait at once. The deadline ends it when nothing is printed.
    while ((!fs::exists(queue_output_) || fs::file_size(queue_output_, ec) < (1u << 20)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(fs::file_size(queue_output_, ec), 1u << 20) << cups_.error_log();
    ASSERT_TRUE(cups_.cancel_job(id));
    EXPECT_EQ(cups_.wait_job(id, 30000), IPP_JSTATE_CANCELED);
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> left;
    // Looks at least once and then again until the processes are gone or the time is up, as they
    // may take a moment to end after the job's state has changed.
    do {
        left.clear();
        for (const pid_t pid : descendants_of(cups_.pid())) {
            std::error_code gone;
            // The link of a process that has just ended cannot be read; the error code form then
            // gives an empty path instead of throwing, and the process is not counted as left.
            const std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone).string();
            if (exe.ends_with("/xpstopxl") || exe.ends_with("/dravlin")) left.push_back(pid);
        }
        if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!left.empty() && std::chrono::steady_clock::now() < settle);
    EXPECT_TRUE(left.empty()) << "processes left: " << testing::PrintToString(left);
    // Fewer than the forty pages shows that the cancel took effect in the middle of the job and
    // not after its end.
    EXPECT_LT(logged_sheets(id), 40);
}

// Takes the parameter through WithParamInterface because CupsPrinting already descends from a
// GoogleTest fixture; TestWithParam would bring in a second Test base.
class CupsLayoutJobs : public CupsPrinting, public ::testing::WithParamInterface<LaidOutJob> {};

// Prints the row's document and checks record count, media and logged sheets. Rows that ask for it
// then have their rasters looked at, either for ink along the edges or against a reference drawing
// of the same planned sheets.
TEST_P(CupsLayoutJobs, PagesAsPdftopdfLaysThemOut) {
    const LaidOutJob& job = GetParam();
    const std::string file = document_path(job.document, root_);
    if (job.document == Document::TestPage && !fs::exists(file)) GTEST_SKIP() << file << " is not installed";
    int id = 0;
    ASSERT_EQ(print(file, job.lp_options, false, &id), IPP_JSTATE_COMPLETED) << cups_.error_log();
    // Split by stream because the banner job sends more than one.
    const std::string text = inspect_streams();
    const std::vector<std::string> pages = lines_starting(text, "page ");
    EXPECT_EQ(pages.size(), job.pages) << text;
    for (const std::string& page : pages) {
        if (!job.media.empty()) {
            EXPECT_NE(page.find("media \"" + job.media + "\""), std::string::npos) << page;
        }
    }
    EXPECT_EQ(logged_sheets(id), job.logged) << cups_.page_log();
    if (job.check == PageCheck::None) return;
    const std::vector<Raster> sheets = rasters();
    // The comparison below walks the rasters and the planned sheets by one index, so the counts
    // must agree before it starts.
    ASSERT_EQ(sheets.size(), job.pages);
    if (job.check == PageCheck::InkAlongEveryEdge) {
        for (const Raster& sheet : sheets) EXPECT_TRUE(ink_along_every_edge(sheet)) << sheet.width << "x" << sheet.height;
        return;
    }
    // Left as it is when the row names no paper, so that each page keeps its own size.
    PaperChoice paper;
    if (!job.paper.empty()) {
        paper.kind = PaperChoice::Kind::Named;
        paper.named = find_any_paper(job.paper);
    }
    const std::vector<Sheet> planned = test::sheets_of(file, job.layout, paper);
    ASSERT_EQ(planned.size(), sheets.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The reference is drawn at the size of the printed raster, so the two can be compared
        // byte for byte without scaling.
        const std::vector<uint8_t> expected = test::reference_grey_sheet(
            file, planned[i], static_cast<int>(sheets[i].width), static_cast<int>(sheets[i].height));
        // Has to come before std::equal, which reads as many bytes from the printed sheet as the
        // reference has. It also stops an empty reference, the sign of a failed drawing, from
        // passing as equal.
        ASSERT_EQ(expected.size(), sheets[i].pixels.size()) << "sheet " << i + 1;
        // The raster holds plain char, which may be signed: white, 255, would then read as -1 and
        // differ from the reference without the cast.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sheets[i].pixels.begin(),
                               [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
            << "sheet " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CupsLayoutJobs, ::testing::ValuesIn(kLaidOutJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// Papers the printer has not, asked for by PDF and XPS jobs: the job is
// refused before anything is printed, naming the paper and the sizes it
// takes.
struct RefusedJob {
    const char* name;
    Document document;
    std::string option;
    // A piece of the message, not the whole line: the value with its size in millimetres, in some
    // rows with the option's name before it.
    std::string named;  // what the ERROR: line names
};

void PrintTo(const RefusedJob& job, std::ostream* os) { *os << job.name; }

// Each kind of refusal is tried on both paths, for PDF and for XPS, so that they are held to the
// same wording. 50 x 50 mm is under the smallest custom size, and 230 mm is over the greatest
// width of 220.8.
const RefusedJob kRefusedJobs[] = {
    {"PdfOnA3", Document::PdfTwoA4, "media=A3", "media=A3 (297 x 420 mm)"},
    {"XpsOnA3", Document::Sample, "media=A3", "media=A3 (297 x 420 mm)"},
    {"PdfOnASmallCustomSize", Document::PdfTwoA4, "media=Custom.50x50mm", "Custom.50x50mm (50 x 50 mm)"},
    {"XpsOnASmallCustomSize", Document::Sample, "PageSize=Custom.50x50mm", "Custom.50x50mm (50 x 50 mm)"},
    {"XpsOnALargeCustomSize", Document::Sample, "media=Custom.230x300mm", "Custom.230x300mm (230 x 300 mm)"},
};

class CupsRefusedJobs : public CupsPrinting, public ::testing::WithParamInterface<RefusedJob> {};

TEST_P(CupsRefusedJobs, RefusedBeforeAnythingIsPrinted) {
    const RefusedJob& job = GetParam();
    // Submitted without the fixture's print(), because the expected state, stopped, is not a final
    // one in IPP and is waited for below.
    const int id = cups_.submit("laser", document_path(job.document, root_), {"-o", job.option});
    ASSERT_GT(id, 0);
    // The scheduler stops a job whose filter fails (the queue's error
    // policy is for the backend's failures).
    int state = 0;
    // IPP numbers the states in order, with pending, held and processing below stopped, so a
    // smaller number means the job is still under way. 600 tries of 50 ms allow about 30 seconds;
    // a state of 0 ends the wait early.
    for (int tries = 0; tries < 600 && (state = cups_.job_state(id)) != 0 && state < IPP_JSTATE_STOPPED; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(state, IPP_JSTATE_STOPPED) << cups_.error_log();
    std::error_code ec;
    // Either is right: the output file may not have been created, or may be there with nothing in
    // it.
    EXPECT_TRUE(!fs::exists(queue_output_) || fs::file_size(queue_output_, ec) == 0);
    const std::string log = cups_.error_log();
    const size_t error = log.find("is not one the printer takes; it takes Letter, Legal");
    ASSERT_NE(error, std::string::npos) << log;
    // Goes back to the start of the log line that holds the phrase, so the paper must be named in
    // that same line and before the phrase, not elsewhere in the log.
    const size_t line = log.rfind('\n', error);
    EXPECT_NE(log.substr(line, error - line).find(job.named), std::string::npos) << log.substr(line, error - line);
    EXPECT_NE(log.find("custom sizes from 76.2 x 127 mm to 220.8 x 355.6 mm", error), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, CupsRefusedJobs, ::testing::ValuesIn(kRefusedJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// The PCL XL part of a stream: from the end of the PJL header to the UEL of
// its trailer (the header's date and time differ from run to run).
std::string pcl_xl_part(const std::string& stream) {
    const std::string enter = "@PJL ENTER LANGUAGE=PCLXL\r\n";
    const size_t start = stream.find(enter);
    if (start == std::string::npos) return {};
    // Searched from the ENTER line onward, because the stream also opens with this sequence. If it
    // does not come again, the part runs to the end of the stream.
    const size_t end = stream.find("\x1b%-12345X", start);
    return stream.substr(start + enter.size(), end == std::string::npos ? std::string::npos : end - start - enter.size());
}

// An XPS job without page options takes the direct path: its pages are
// xps2pxl's, byte for byte.
TEST_F(CupsPrinting, XpsWithoutPageOptionsIsXps2pxlsStream) {
    ASSERT_EQ(print(kSample, {}), IPP_JSTATE_COMPLETED) << cups_.error_log();
    const test::Outcome r = xps2pxl({kSample, "-o", output().string()});
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::string expected = pcl_xl_part(read_file(output()));
    // Two streams without a PCL XL part would both give an empty string and compare equal, so an
    // empty one must fail here.
    ASSERT_FALSE(expected.empty());
    const std::string printed = pcl_xl_part(read_file(queue_output_));
    EXPECT_EQ(printed.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a difference does not print two binary streams; the
    // sizes checked just before give the first hint.
    EXPECT_TRUE(printed == expected);
}

// Where the dark pixels of a raster lie: their bounding box.
struct Ink {
    // Starts inside out, so the first dark pixel sets all four sides. A raster without dark pixels
    // keeps these values, with x0 greater than x1. The corners are themselves dark positions, not
    // one past the end.
    size_t x0 = SIZE_MAX, y0 = SIZE_MAX, x1 = 0, y1 = 0;
};

Ink ink_of(const Raster& r) {
    Ink ink;
    for (size_t y = 0; y < r.height; ++y)
        for (size_t x = 0; x < r.width; ++x)
            if (r.dark(x, y)) {
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x);
                ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

// Takes the smaller from the larger, as an unsigned difference the other way would wrap to a huge
// number. The limit itself counts as near: 5 and 8 are within 3.
bool near(size_t a, size_t b, size_t within) { return (a > b ? a - b : b - a) <= within; }

// An XPS job and the same document as PDF (written by mutool), with the
// same layout options: the XPS job drawn by dravlin from the document,
// the PDF job laid out by pdftopdf, their sheets alike: as many, on the same
// paper, the pages' frames within 3 pixels of each other.
TEST_F(CupsPrinting, AnXpsJobAndItsPdfLookAlike) {
    const std::string xps = test::fixture(test::Fixture::A5Pages);
    const fs::path pdf = root_ / "a5.pdf";
    ASSERT_TRUE(run("/usr/bin/mutool", {"convert", "-o", pdf.string(), xps}).exited(0));
    const std::vector<std::vector<std::string>> option_sets = {
        {"-P", "2-3"}, {"-o", "number-up=2"}, {"-o", "outputorder=reverse"}, {"-o", "fit-to-page"},
        {"-o", "number-up=4", "-o", "page-border=single"}, {"-o", "orientation-requested=4"}};
    // Taken by value because the paper is added to each set. Both jobs name A4, so neither paper
    // depends on what the two formats say of their pages.
    for (std::vector<std::string> options : option_sets) {
        options.insert(options.end(), {"-o", "media=A4"});
        const std::string name = testing::PrintToString(options);
        std::vector<std::vector<Raster>> drawn;
        // The order fixes the indexes below: 0 is the XPS job, 1 the PDF job. The rasters are read
        // before the next job is printed to the same output file.
        for (const std::string& file : {xps, pdf.string()}) {
            ASSERT_EQ(print(file, options), IPP_JSTATE_COMPLETED) << name << cups_.error_log();
            drawn.push_back(rasters());
        }
        ASSERT_EQ(drawn[0].size(), drawn[1].size()) << name;
        for (size_t i = 0; i < drawn[0].size(); ++i) {
            const Raster& a = drawn[0][i];
            const Raster& b = drawn[1][i];
            ASSERT_TRUE(a.width == b.width && a.height == b.height) << name << " sheet " << i + 1;
            const Ink ia = ink_of(a);
            const Ink ib = ink_of(b);
            // Bounding boxes are compared rather than pixels, since two different renderers draw
            // the pages. At 600 dpi, 3 pixels are 3 / 600 * 25.4 = 0.127 mm.
            EXPECT_TRUE(near(ia.x0, ib.x0, 3) && near(ia.y0, ib.y0, 3) && near(ia.x1, ib.x1, 3) && near(ia.y1, ib.y1, 3))
                << name << " sheet " << i + 1 << ": XPS ink " << ia.x0 << "," << ia.y0 << "-" << ia.x1 << "," << ia.y1
                << ", PDF ink " << ib.x0 << "," << ib.y0 << "-" << ib.x1 << "," << ib.y1;
        }
    }
}

// An XPS page larger than any paper the printer takes is shrunk onto the
// queue's paper, with a warning that names it.
TEST_F(CupsPrinting, OversizeXpsPageShrunkWithAWarning) {
    const fs::path doc = root_ / "a3.xps";
    // In units of 1/96 inch this is A3: 1122.52 / 96 * 25.4 = 297 mm and 1587.4 / 96 * 25.4 = 420
    // mm.
    const xps::Page a3{"1122.52", "1587.4",
                       "<Path Data=\"M 20,20 L 1102,20 L 1102,1567 L 20,1567 Z\" Stroke=\"#FF000000\" "
                       "StrokeThickness=\"10\"/>"};
    std::ofstream(doc, std::ios::binary) << xps::package({a3});
    // No paper is given, so the page would keep its own size if the printer took it; being too
    // large, it must land on the queue's default A4.
    ASSERT_EQ(print(doc, {}), IPP_JSTATE_COMPLETED) << cups_.error_log();
    const std::vector<std::string> pages = lines_starting(inspect(queue_output_), "page ");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("media \"A4\""), std::string::npos) << pages[0];
    const std::string log = cups_.error_log();
    const size_t warning = log.find("is larger than its paper (210 x 297 mm): shrunk onto it");
    ASSERT_NE(warning, std::string::npos) << log;
    // Looks from the start of the warning's line onward for the mark CUPS puts before warnings in
    // its error log.
    EXPECT_NE(log.substr(log.rfind('\n', warning)).find("W ["), std::string::npos);
    // The text stops after "29" so that the width matches whether it is written as 297 or as
    // 296.9.
    EXPECT_NE(log.substr(log.rfind('\n', warning)).find("page 1 (29"), std::string::npos);
}

}  // namespace
}  // namespace dravlin

#endif  // XPSTOPXL_BIN && PXLINSPECT_BIN
