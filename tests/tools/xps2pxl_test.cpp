// xps2pxl end to end: the real program starts the real dravlin beside it on
// real XPS and PDF files, and the stream it writes is checked by pxlinspect. Every
// run also checks that nothing is left behind: no file in the private
// TMPDIR, no temporary output beside OUTPUT, no pipe in /proc/net/unix.

#if defined(XPS2PXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobinfo/info_writer.h"
#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/page_raster.h"
#include "support/private_cups.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Conversions relies on this document having two A4 pages, and its Defaults row on the file name,
// which comes back as DOCU:sample.xps. Both strings must stay above kConversions and kFailures:
// the tables copy them during static initialization, which within one source file follows the
// order of definition.
const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";
// Run by the failure tests with --no-pages to make a document that opens but holds no page.
const std::string kMakeSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/make_sample";

using test::read_file;

using test::Child;
using test::children_of;
using test::entries;
using test::has_line;
using test::lines_starting;
using test::Outcome;
using XpsToPxlTest = test::CommandTest;

// --- conversions ------------------------------------------------------------

struct Conversion {
    // Becomes the last part of the test's name, so it must be unique in the table and made only of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string input;
    std::vector<std::string> options;
    std::vector<std::string> pjl_lines;    // PJL lines the header must hold
    std::vector<std::string> absent_lines; // lines it must not hold
    // Counts pages as the stream holds them, not those of the document. Three copies of the
    // two-page sample stay 2 pages marked "copies 3" when the printer repeats them, but become 6
    // pages marked "copies 1" with --collate, although the PJL header says COPIES=3 both times.
    size_t pages;                          // pages in the stream
    // Matched as a substring, so a row may give just the part of the summary line it is about.
    std::string every_page;                // text every summary line holds
    std::vector<std::string> text_lines;   // further items of the --text output
};

// Rows are filled by position, so a new field in Conversion has to be added to each of them. Some
// rows show a setting changed on its way: the line break in the title "Quarterly\nreport" comes
// out as a space, and --manual-duplex turns "--duplex long" into DUPLEX=OFF with VEQMANUALDUP=ON
// while the binding stays LONGEDGE.
const Conversion kConversions[] = {
    {"CopiesLeftToThePrinter", kSample, {"--copies", "3"},
     {"@PJL SET COPIES=3", "@PJL SET QTY=3"}, {}, 2, "copies 3, media \"A4\"", {}},
    {"CollatedCopies", kSample, {"--copies", "3", "--collate"},
     {"@PJL SET COPIES=3", "@PJL SET QTY=3"}, {}, 6, "copies 1, media \"A4\"", {}},
    {"DuplexLongEdge", kSample, {"--duplex", "long"},
     {"@PJL SET DUPLEX=ON", "@PJL SET VEQMANUALDUP=OFF", "@PJL SET BINDING=LONGEDGE"}, {}, 2, "media \"A4\"",
     {"DuplexPageMode eDuplexVerticalBinding"}},
    {"DuplexShortEdge", kSample, {"--duplex", "short"},
     {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=SHORTEDGE"}, {}, 2, "media \"A4\"",
     {"DuplexPageMode eDuplexHorizontalBinding"}},
    {"NamedPaper", kSample, {"--paper", "legal"}, {}, {}, 2,
     "5120x8400 raster, copies 1, media \"LEGAL\"", {}},
    {"AutoPaperOnALandscapePage", test::fixture(test::Fixture::A4Landscape), {"--paper", "auto"}, {}, {}, 1,
     "4960x7168 raster, copies 1, media \"A4\"", {}},
    {"AutoPaperOnA5Pages", test::fixture(test::Fixture::A5Pages), {}, {}, {}, 3,
     "3520x4960 raster, copies 1, media \"A5\"", {}},
    {"AutoPaperOfNoNamedSize", test::fixture(test::Fixture::Custom150x180mm), {}, {}, {}, 2,
     "media (1498.0, 1799.0) eTenthsOfAMillimeter", {}},
    {"CustomSize", test::fixture(test::Fixture::Custom150x180mm), {"--paper", "150x180mm"}, {}, {}, 2,
     "3552x4254 raster, copies 1, media (1500.0, 1800.0) eTenthsOfAMillimeter", {}},
    {"EveryJobSetting", kSample,
     {"--media", "thick", "--tray", "3", "--resolution", "2400", "--econo", "--image-enhance", "--screen", "200",
      "--gray-adjust", "-3,4,-5", "--color-adjust", "1,2,3", "--title", "Quarterly\nreport", "--owner",
      "Ann Example", "--duplex", "long", "--manual-duplex", "--copies", "2"},
     {"@PJL SET MEDIATYPE=THICK", "@PJL SET MEDIASOURCE=TRAY3", "@PJL SET RESOLUTION=2400",
      "@PJL SET ECONOMODE=ON", "@PJL SET IMAGEENHANCE=ON", "@PJL SET SCREENTYPE=200",
      "@PJL SET JOBATTR=\"AJKL:-3\"", "@PJL SET JOBATTR=\"AJKM:4\"", "@PJL SET JOBATTR=\"AJKH:-5\"",
      "@PJL SET JOBATTR=\"DOCU:Quarterly report\"", "@PJL SET JOBATTR=\"OWNR:Ann Example\"",
      "@PJL SET JOBATTR=\"USER:Ann Example\"", "@PJL SET DUPLEX=OFF", "@PJL SET VEQMANUALDUP=ON",
      "@PJL SET VEQSIDE2START=2", "@PJL SET BINDING=LONGEDGE", "@PJL SET COPIES=2"},
     {}, 2, "copies 2, media \"A4\", type \"Covers\"", {}},
    {"Defaults", kSample, {},
     {"@PJL SET JOBATTR=\"DOCU:sample.xps\"", "@PJL SET COPIES=1", "@PJL SET DUPLEX=OFF",
      "@PJL SET MEDIATYPE=PLAIN", "@PJL SET MEDIASOURCE=Auto", "@PJL SET RESOLUTION=600",
      "@PJL SET ECONOMODE=OFF", "@PJL SET JOBATTR=\"AJKL:0\""},
     {"@PJL SET BINDING=LONGEDGE", "@PJL SET BINDING=SHORTEDGE"}, 2, "copies 1, media \"A4\", type \"Plain\"", {}},
    // Paper names of the PPD and of PWG, in any case.
    {"PpdPaperName", kSample, {"--paper", "envdl"}, {}, {}, 2, "2624x5216 raster, copies 1, media \"DL\"", {}},
    {"PwgPaperName", kSample, {"--paper", "NA_LETTER_8.5x11in"}, {}, {}, 2,
     "5120x6600 raster, copies 1, media \"LETTER\"", {}},
    {"PwgPaperNameOfAnEnvelope", kSample, {"--paper", "iso_c5_162x229mm"}, {}, {}, 2,
     "3840x5408 raster, copies 1, media \"C5\"", {}},
    // PDF files, on the papers of their pages; the landscape page (/Rotate 90) on upright Letter.
    {"PdfOnA4", test::fixture(test::Fixture::PdfTwoA4), {}, {"@PJL SET JOBATTR=\"DOCU:" +
     fs::path(test::fixture(test::Fixture::PdfTwoA4)).filename().string() + "\""}, {}, 2,
     "4960x7168 raster, copies 1, media \"A4\"", {}},
    {"PdfOnLetter", test::fixture(test::Fixture::PdfSixLetter), {}, {}, {}, 6,
     "5120x6600 raster, copies 1, media \"LETTER\"", {}},
    {"PdfRotatedPage", test::fixture(test::Fixture::PdfRotatedLetter), {}, {}, {}, 1,
     "5120x6600 raster, copies 1, media \"LETTER\"", {}},
    {"PdfOnANamedPaper", test::fixture(test::Fixture::PdfSixLetter), {"--paper", "A4", "--copies", "2"},
     {"@PJL SET COPIES=2"}, {}, 6, "4960x7168 raster, copies 2, media \"A4\"", {}},
    // Pages chosen, by the layout step.
    {"PagesOfAPdf", test::fixture(test::Fixture::PdfSixLetter), {"--pages", "2-3,5"}, {}, {}, 3,
     "5120x6600 raster, copies 1, media \"LETTER\"", {}},
    {"PagesToTheEnd", test::fixture(test::Fixture::PdfSixLetter), {"--pages", "5-"}, {}, {}, 2, "media \"LETTER\"",
     {}},
    {"PagesBeyondTheEnd", test::fixture(test::Fixture::PdfSixLetter), {"--pages", "6-9,12"}, {}, {}, 1,
     "media \"LETTER\"", {}},
    {"PagesOfAnXps", kSample, {"--pages", "2", "--collate", "--copies", "2"}, {}, {}, 2,
     "4960x7168 raster, copies 1, media \"A4\"", {}},
    {"PagesOnANamedPaper", test::fixture(test::Fixture::PdfTwoA4), {"--pages", "1", "--paper", "Letter"}, {}, {}, 1,
     "5120x6600 raster, copies 1, media \"LETTER\"", {}},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for the parameter;
// without it, a failure would show the struct as raw bytes.
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that already has its own test base;
// TestWithParam would bring in a second one.
class Conversions : public XpsToPxlTest, public ::testing::WithParamInterface<Conversion> {};

// Converts once, then checks the one stream from three sides: the files in the output folder, the
// PJL and --text lines, and the summary line of each page.
TEST_P(Conversions, StreamCarriesTheSettings) {
    const Conversion& c = GetParam();
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {c.input, "-o", output()});
    const Outcome r = xps2pxl(args);
    // Stops here on failure, since the checks below need a finished stream to inspect.
    ASSERT_TRUE(r.exited(0)) << r.err;
    // An exact comparison: a temporary file left next to the output would show up as a second
    // entry.
    EXPECT_EQ(entries(out_dir()), std::vector<std::string>{"job.pxl"});
    const std::string text = inspect(output());
    for (const std::string& line : c.pjl_lines) EXPECT_TRUE(has_line(text, line)) << line;
    for (const std::string& line : c.absent_lines) EXPECT_FALSE(has_line(text, line)) << line;
    for (const std::string& line : c.text_lines) EXPECT_TRUE(has_line(text, line)) << line;
    const std::vector<std::string> pages = lines_starting(text, "page ");
    // Also guards the loop below, which would pass without checking anything if the stream had no
    // page lines.
    EXPECT_EQ(pages.size(), c.pages);
    for (const std::string& page : pages) EXPECT_NE(page.find(c.every_page), std::string::npos) << page;
    // The closing PJL line shows that the stream was written to its end.
    EXPECT_TRUE(has_line(text, "@PJL EOJ"));
}

// Names each test after its row, as in Jobs/Conversions.StreamCarriesTheSettings/CollatedCopies,
// in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Jobs, Conversions, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample the project makes renders: two A4 pages, the second turned,
// each with ink on it.
TEST_F(XpsToPxlTest, SampleRendersToPictures) {
    const Outcome r = xps2pxl({kSample, "-o", output()});
    ASSERT_TRUE(r.exited(0)) << r.err;
    const fs::path pictures = root_ / "png";
    const Outcome shown = run(PXLINSPECT_BIN, {"--pgm", pictures, output()});
    ASSERT_TRUE(shown.exited(0)) << shown.err;
    for (const char* page : {"page-1.pgm", "page-2.pgm"}) {
        const std::string pgm = read_file(pictures / page);
        // Binary PGM with a maximum of 255 has one byte for each pixel, which the size computed
        // below relies on.
        ASSERT_TRUE(pgm.starts_with("P5\n4960 7168\n255\n")) << page;
        // Takes the last 4960 x 7168 = 35,553,280 bytes, which skips the header without parsing
        // it. A file shorter than that would make the start wrap to a huge value, and substr would
        // then throw and fail the test.
        const std::string pixels = pgm.substr(pgm.size() - size_t{4960} * 7168);
        // char may be signed, in which case white (255) would read as -1 and count as dark; the
        // cast to unsigned char prevents that.
        const size_t dark = static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(), [](char p) {
            return static_cast<unsigned char>(p) < 128;
        }));
        EXPECT_GT(dark, pixels.size() / 50) << page;  // more than 2 % of the page is dark
    }
}

// The pages of the stream in OUTPUT, drawn by pxlinspect --pgm into a
// folder of their own (`name`).
class PageRasters : public XpsToPxlTest {
protected:
    // Call it after a conversion, as it draws whatever output() holds at that moment. Give each
    // call in a test a new name, so that pictures of an earlier stream cannot be taken for pages
    // of this one.
    std::vector<test::Raster> rasters(const std::string& name) {
        const fs::path folder = root_ / name;
        const Outcome shown = run(PXLINSPECT_BIN, {"--pgm", folder.string(), output().string()});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in functions returning void.
        EXPECT_TRUE(shown.exited(0)) << shown.err;
        return test::read_pgm_pages(folder);
    }
};

// --pages keeps the pages it names, each once, in the document's order:
// their squares tell which they are.
TEST_F(PageRasters, PagesChosenAreThoseOfTheList) {
    struct Case {
        std::string list;
        std::vector<int> pages;
    };
    // "6,1" shows that the order of the list does not matter, "3,2-4" that a page named twice
    // comes once, and "1-100" that a range may run past the last of the six pages.
    const Case cases[] = {
        {"2-3,5", {2, 3, 5}}, {"5-", {5, 6}}, {"6,1", {1, 6}}, {"3,2-4", {2, 3, 4}}, {"1-100", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        // Each round writes over the output of the round before, so these runs also cover an
        // OUTPUT that already exists.
        const Outcome r = xps2pxl({"--pages", c.list, test::fixture(test::Fixture::PdfSixLetter), "-o", output()});
        ASSERT_TRUE(r.exited(0)) << c.list << ": " << r.err;
        std::vector<int> numbers;
        // The number is read from the drawn page itself, so a stream with the right count of wrong
        // pages still fails.
        for (const test::Raster& page : rasters("pages-" + c.list)) numbers.push_back(test::page_number(page));
        EXPECT_EQ(numbers, c.pages) << c.list;
    }
}

// Pages chosen without --fit keep their own sizes, and so each its paper.
TEST_F(PageRasters, PagesChosenKeepTheirOwnPapers) {
    // The list is given backwards on purpose: page 1 on Letter must still come before page 3 on
    // A5.
    const Outcome r = xps2pxl({"--pages", "3,1", test::fixture(test::Fixture::PdfMixedSizes), "-o", output()});
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::vector<std::string> pages = lines_starting(inspect(output()), "page ");
    // Fatal, because the lines below index pages[0] and pages[1].
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("media \"LETTER\""), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("media \"A5\""), std::string::npos) << pages[1];
    std::vector<int> numbers;
    for (const test::Raster& page : rasters("mixed")) numbers.push_back(test::page_number(page));
    EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
}

// A page larger than every paper (A3): cut off at the raster, with a
// warning, unless --fit shrinks it onto A4 whole. --fit keeps a page that
// fits its paper as it is.
TEST_F(PageRasters, FitShrinksOnlyPagesLargerThanThePaper) {
    struct Case {
        std::string file;
        std::vector<std::string> options;
        // Compared for equality with what was found, so false demands that the warning is absent.
        bool warned;         // "will be cut off"
        std::string page;    // what the page's summary line holds
        // False means that the frame must be incomplete, which proves that the page really was cut
        // off and not quietly shrunk.
        bool frame_whole;    // the frame along the page's edges is in the raster
        // With 0 the number is not checked; the rows that shrink A3 onto a smaller paper use it.
        int number;          // the page's number, where it is not scaled; else 0
    };
    const std::string a3 = test::fixture(test::Fixture::PdfA3);
    const std::string a4 = test::fixture(test::Fixture::PdfTwoA4);
    // Letter's 6600 rows for 11 inches mean 600 dots per inch. At that density A3 (297 x 420 mm)
    // needs about 7016 x 9921 dots, more than the 5216x8400 raster holds, so its frame cannot be
    // whole without --fit. The A4 row has --fit too, yet its page number stays readable, as
    // nothing is scaled.
    const Case cases[] = {
        {a3, {}, true, "5216x8400 raster, copies 1, media (2970.0, 4200.0) eTenthsOfAMillimeter", false, 1},
        {a3, {"--fit"}, false, "4960x7168 raster, copies 1, media \"A4\"", true, 0},
        {a3, {"--fit", "--paper", "letter"}, false, "5120x6600 raster, copies 1, media \"LETTER\"", true, 0},
        {a3, {"--pages", "1"}, true, "5216x8400 raster, copies 1, media (2970.0, 4200.0) eTenthsOfAMillimeter",
         false, 1},
        {a4, {"--fit", "--pages", "2"}, false, "4960x7168 raster, copies 1, media \"A4\"", true, 2},
    };
    // Numbers the picture folders, since two rows could not be told apart by file name alone.
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {c.file, "-o", output()});
        const Outcome r = xps2pxl(args);
        // The options serve as the row's label in failure messages, as the rows have no name of
        // their own.
        const std::string name = testing::PrintToString(c.options);
        ASSERT_TRUE(r.exited(0)) << name << ": " << r.err;
        EXPECT_EQ(r.err.find("will be cut off") != std::string::npos, c.warned) << name << ": " << r.err;
        const std::vector<std::string> pages = lines_starting(inspect(output()), "page ");
        // Fatal, because pages[0] is read next; likewise for drawn[0] further down.
        ASSERT_EQ(pages.size(), 1u) << name;
        EXPECT_NE(pages[0].find(c.page), std::string::npos) << name << ": " << pages[0];
        const std::vector<test::Raster> drawn = rasters("fit-" + std::to_string(++n));
        ASSERT_EQ(drawn.size(), 1u) << name;
        EXPECT_EQ(test::ink_along_every_edge(drawn[0]), c.frame_whole) << name;
        if (c.number > 0) {
            EXPECT_EQ(test::page_number(drawn[0]), c.number) << name;
        }
    }
}

// Without -o, the stream goes to a standard output that is not a terminal;
// "-o -" sends it there as well.
TEST_F(XpsToPxlTest, StandardOutput) {
    // The element type is spelled out because a nested brace list alone would give the loop no
    // type to deduce.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kSample}, std::vector<std::string>{kSample, "-o", "-"}}) {
        const Outcome r = xps2pxl(args);
        ASSERT_TRUE(r.exited(0)) << r.err;
        // The captured stream is saved to a file for inspect(). The unnamed ofstream is destroyed
        // at the end of the statement, so the data is flushed and the file closed before it is
        // read.
        std::ofstream(output(), std::ios::binary) << r.out;
        EXPECT_EQ(lines_starting(inspect(output()), "page ").size(), 2u);
        fs::remove(output());
    }
}

// "-" as the input reads standard input: the same stream as from the file.
TEST_F(XpsToPxlTest, StandardInput) {
    // Written to root_ and not to the output folder, so that it stays apart from the output of the
    // second run.
    const Outcome from_file = xps2pxl({kSample, "-o", root_ / "from-file.pxl"});
    ASSERT_TRUE(from_file.exited(0)) << from_file.err;
    // Standard input has no file name to take a document name from, so --title supplies the one
    // that the first run derives from its input.
    const Outcome r = xps2pxl({"--title", "sample.xps", "-", "-o", output()}, kSample);
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::string got = read_file(output()), want = read_file(root_ / "from-file.pxl");
    const std::string pclxl = "@PJL ENTER LANGUAGE=PCLXL";
    // Compares from the switch to PCLXL onwards and leaves out the PJL lines before it. If a
    // stream lacked that line, find() would return npos and substr() would throw, failing the
    // test. EXPECT_TRUE on == keeps a mismatch from dumping two binary streams into the log, as
    // EXPECT_EQ would.
    EXPECT_TRUE(got.substr(got.find(pclxl)) == want.substr(want.find(pclxl)));
}

// An output that is not a regular file is written where it is: a FIFO, a
// device node (whose errors are reported), /dev/stdout; a link to a
// regular file writes the file and stays a link.
TEST_F(XpsToPxlTest, OutputsThatAreNotRegularFilesAreWrittenInPlace) {
    const fs::path fifo = root_ / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string from_fifo;
    // Opening a FIFO for writing blocks until someone opens it for reading, so the reader has to
    // run before the program starts. It returns when the writer closes its end.
    std::thread reader([&] { from_fifo = read_file(fifo); });
    const Outcome to_fifo = xps2pxl({kSample, "-o", fifo});
    // Comes before the fatal assertion for two reasons: destroying a thread that was not joined
    // terminates the test program, and from_fifo may be read only once the thread has finished.
    reader.join();
    ASSERT_TRUE(to_fifo.exited(0)) << to_fifo.err;
    // Had the program renamed a finished file over OUTPUT, a regular file would now stand here.
    EXPECT_TRUE(fs::is_fifo(fifo));
    std::ofstream(output(), std::ios::binary) << from_fifo;
    EXPECT_EQ(lines_starting(inspect(output()), "page ").size(), 2u);

    const Outcome to_stdout = xps2pxl({kSample, "-o", "/dev/stdout"});
    ASSERT_TRUE(to_stdout.exited(0)) << to_stdout.err;
    // The escape sequence is the universal exit that opens a PJL job. Nothing may come before it,
    // so no message of the program may have gone to standard output.
    EXPECT_TRUE(to_stdout.out.starts_with("\x1B%-12345X@PJL"));

    // The target is the same job.pxl that output() names. It starts with the text "old", so
    // finding two pages in it later proves that the content was replaced through the link.
    const fs::path target = out_dir() / "job.pxl", link = root_ / "link.pxl";
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    const Outcome through_link = xps2pxl({kSample, "-o", link});
    ASSERT_TRUE(through_link.exited(0)) << through_link.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(lines_starting(inspect(target), "page ").size(), 2u);
    fs::remove(link);

    // Has to stay behind the parts above: they need no root and have already run when the skip is
    // taken.
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    const fs::path null = root_ / "null", full = root_ / "full";
    // On Linux, character device 1:3 is the null device and 1:7 the full device. The test makes
    // its own nodes under root_, so a program that replaced its output would destroy only these
    // and not the system's.
    ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const Outcome to_null = xps2pxl({kSample, "-o", null});
    EXPECT_TRUE(to_null.exited(0)) << to_null.err;
    // Each write to the full device fails with ENOSPC, which must come back as exit code 1 and a
    // message naming the path and the system's reason.
    const Outcome to_full = xps2pxl({kSample, "-o", full});
    EXPECT_TRUE(to_full.exited(1)) << to_full.err;
    EXPECT_NE(to_full.err.find("cannot write " + full.string() + ": No space left on device"), std::string::npos)
        << to_full.err;
    EXPECT_TRUE(fs::is_character_file(null));
    EXPECT_TRUE(fs::is_character_file(full));
}

// Without -o and with a terminal as standard output, nothing is done.
TEST_F(XpsToPxlTest, RefusesToWriteToATerminal) {
    // A pseudo-terminal stands in for a real one. The far end can be opened only after grantpt and
    // unlockpt, and O_NOCTTY keeps either end from becoming the controlling terminal of the test
    // program.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // The last argument hands the terminal to the child as its standard output, which xps2pxl()
    // has no need to do for the other tests.
    Child child({XPS2PXL_BIN, kSample}, tmp(), root_ / "stdout", root_ / "stderr", terminal);
    close(terminal);
    const auto status = child.wait(60000);
    // The master stays open until the child has ended; closing it earlier would hang up the
    // terminal while the program may still be looking at it.
    close(master);
    ASSERT_TRUE(status.has_value());
    // 2 is the code for a wrong command line, as in kFailures; 1 would mean that a conversion was
    // tried and failed.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
    EXPECT_NE(read_file(root_ / "stderr").find("standard output is a terminal"), std::string::npos);
    EXPECT_TRUE(entries(tmp()).empty());
}

// --info runs the job on an info file as it is; --dump-info shows its fields.
TEST_F(XpsToPxlTest, ExistingInfoFile) {
    // The values differ from what the program would choose for kSample by itself, so each one
    // found in the stream must come from the info file.
    JobSettings job;
    job.szDocName = u"From the driver";
    job.wCopies = 4;
    // Comes out as TRAY2 in the PJL header.
    job.nPaperSource = 1;
    // 2794 and 2159 are tenths of a millimetre, the 11 and 8.5 inches of Letter, long side first.
    // The sample's own pages are A4, so a Letter raster shows that the info file decides the
    // paper.
    PageSettings letter{1, 4, 2794, 2159, 4};
    // One entry for each of the two pages of kSample.
    job.pages = {letter, letter};
    const fs::path info = root_ / "job.dat";
    ASSERT_TRUE(write_info_file(info, job));

    const Outcome dump = run(XPS2PXL_BIN, {"--dump-info", info});
    ASSERT_TRUE(dump.exited(0)) << dump.err;
    EXPECT_TRUE(has_line(dump.out, "wCopies = 4")) << dump.out;
    EXPECT_TRUE(has_line(dump.out, "szDocName = \"From the driver\"")) << dump.out;
    // The index counts from 0, so this is the second page.
    EXPECT_TRUE(has_line(dump.out, "pPageInfo[1].mediaType = 4")) << dump.out;

    const Outcome r = xps2pxl({"--info", info, kSample, "-o", output()});
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::string text = inspect(output());
    EXPECT_TRUE(has_line(text, "@PJL SET COPIES=4"));
    EXPECT_TRUE(has_line(text, "@PJL SET MEDIASOURCE=TRAY2"));
    EXPECT_TRUE(has_line(text, "@PJL SET JOBATTR=\"DOCU:From the driver\""));
    const std::vector<std::string> pages = lines_starting(text, "page ");
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages)
        EXPECT_NE(page.find("5120x6600 raster, copies 4, media \"LETTER\", type \"Recycled\""), std::string::npos)
            << page;
    EXPECT_TRUE(fs::exists(info));  // the user's file stays
}

// --help fits a terminal of 80 columns, tells the options of the layout
// step and names every paper.
TEST_F(XpsToPxlTest, HelpFitsAndNamesEveryPaper) {
    const Outcome r = run(XPS2PXL_BIN, {"--help"});
    ASSERT_TRUE(r.exited(0)) << r.err;
    std::istringstream lines(r.out);
    // 79 and not 80, which leaves the last column of the terminal free.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    // The comma and the line break are part of the match: "JIS B5," must be followed by a further
    // item, and KAGUGATA3 must end its line.
    for (const char* text : {"--pages LIST", "--fit", "XPS or a PDF file", "iso_a4_210x297mm", "JIS B5,",
                             "KAGUGATA3\n"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// --- failures -----------------------------------------------------------------

struct Failure {
    const char* name;
    // EMPTY, SHORT_INFO and BROKEN_PDF stand for files that the test makes itself. The table is
    // built before any test runs, when root_ does not exist yet, so a row cannot hold their paths.
    std::vector<std::string> args;  // "-o OUTPUT" is added when they have no -o
    // 2 when the command line itself is refused, 1 when it is accepted but the job fails.
    int exit_code;
    // Matched as a substring of standard error, so paths that change from run to run can be left
    // out.
    std::string message;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class Failures : public XpsToPxlTest, public ::testing::WithParamInterface<Failure> {};

// Makes the three special files for each row, whether it uses them or not, and puts them in root_,
// so that the output folder can be required to be empty at the end.
TEST_P(Failures, NamesTheCauseAndLeavesNothing) {
    const Failure& f = GetParam();
    const fs::path empty_doc = root_ / "empty.xps";
    ASSERT_TRUE(run(kMakeSample, {"--no-pages", empty_doc}).exited(0));
    const fs::path short_info = root_ / "short.dat";
    // 100 bytes of "x" serve two rows: as an info file they are too short, and as an input they
    // are neither XPS nor PDF.
    std::ofstream(short_info) << std::string(100, 'x');
    const fs::path broken_pdf = root_ / "broken.pdf";
    // The first line lets the file pass as a PDF, so the failure comes from reading it and not
    // from recognising its type.
    std::ofstream(broken_pdf) << "%PDF-1.7\nno objects\n";
    std::vector<std::string> args;
    // Only an argument that equals the word as a whole is replaced.
    for (const std::string& a : f.args)
        args.push_back(a == "EMPTY"        ? empty_doc.string()
                       : a == "SHORT_INFO" ? short_info.string()
                       : a == "BROKEN_PDF" ? broken_pdf.string()
                                           : a);
    // A row with its own -o, such as OutputFolderMissing, keeps it.
    if (std::find(args.begin(), args.end(), "-o") == args.end()) args.insert(args.end(), {"-o", output()});
    const Outcome r = xps2pxl(args);
    EXPECT_TRUE(r.exited(f.exit_code)) << r.err;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    EXPECT_TRUE(entries(out_dir()).empty());
}

const Failure kFailures[] = {
    {"MissingInput", {"/nonexistent/doc.xps"}, 1, "cannot read /nonexistent/doc.xps: No such file"},
    {"EmptyFile", {test::fixture(test::Fixture::Empty)}, 1, "is empty"},
    {"ZipThatIsNoXps", {test::fixture(test::Fixture::ZipNotXps)}, 1, "is not a readable XPS document"},
    {"TruncatedZip", {test::fixture(test::Fixture::TruncatedZip)}, 1, "is not a readable XPS document"},
    {"MissingPagePart", {test::fixture(test::Fixture::MissingPagePart)}, 1, "page 2 of"},
    // The page's size is read before the job; the rest of its markup only
    // when it is rendered, where it fails.
    {"MalformedPage", {test::fixture(test::Fixture::MalformedPage)}, 1,
     "xps2pxl: page 1 cannot be rendered: end of data in attribute value"},
    {"NoPages", {"EMPTY"}, 1, "has no pages"},
    {"InfoFileTooShort", {"--info", "SHORT_INFO", kSample}, 1, "is too short to be an info file"},
    {"OutputFolderMissing", {kSample, "-o", "/nonexistent/folder/job.pxl"}, 1,
     "cannot write /nonexistent/folder/job.pxl"},
    {"NoCopies", {"--copies", "0", kSample}, 2, "invalid value '0' for --copies"},
    {"UnknownPaper", {"--paper", "A3", kSample}, 2, "invalid value 'A3' for --paper"},
    {"CustomSizeTooLarge", {"--paper", "300x200mm", kSample}, 2, "invalid value '300x200mm' for --paper"},
    {"SettingsWithInfo", {"--info", "SHORT_INFO", "--copies", "2", kSample}, 2, "cannot be added"},
    {"PrinterWithoutJob", {"--printer", "queue", kSample}, 2, "--printer and --job-id go together"},
    {"UnknownOptionInACluster", {"-xq", kSample}, 2, "unknown option -x\n"},
    {"NeitherXpsNorPdf", {"SHORT_INFO"}, 1, "short.dat is neither an XPS document nor a PDF file"},
    {"UnreadablePdf", {"BROKEN_PDF"}, 1, "broken.pdf is not a readable PDF file ("},
    {"PageListWithPageZero", {"--pages", "0", kSample}, 2, "invalid page list '0' for --pages"},
    {"PageListBackwards", {"--pages", "3-1", kSample}, 2, "invalid page list '3-1' for --pages"},
    {"PageListOfWords", {"--pages", "a", kSample}, 2, "invalid page list 'a' for --pages"},
    {"PageListWithAnEmptyItem", {"--pages", "1,,2", kSample}, 2, "invalid page list '1,,2' for --pages"},
    {"PageListEmpty", {"--pages", "", kSample}, 2, "invalid page list '' for --pages"},
    {"PageListSelectingNothing", {"--pages", "7-9,12", test::fixture(test::Fixture::PdfSixLetter)}, 1,
     "--pages 7-9,12 selects no page of " + test::fixture(test::Fixture::PdfSixLetter) + ", which has 6 pages"},
    {"PagesWithInfo", {"--info", "SHORT_INFO", "--pages", "1", kSample}, 2, "--pages cannot be added"},
    {"FitWithInfo", {"--info", "SHORT_INFO", "--fit", kSample}, 2, "--fit cannot be added"},
};

INSTANTIATE_TEST_SUITE_P(Jobs, Failures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A job cancelled in the spooler: dravlin stops after its first page and
// xps2pxl says so, keeping no output.
TEST_F(XpsToPxlTest, CancelledInTheSpooler) {
    test::PrivateCups cups;
    if (!test::PrivateCups::possible()) GTEST_SKIP() << "a private cupsd needs root and cupsd";
    ASSERT_TRUE(cups.available()) << "the private cupsd did not start: " << cups.failure();
    ASSERT_TRUE(cups.add_queue("front"));
    // A held job waits in the queue and is not printed, so it is still there to be cancelled.
    const int job = cups.submit_held_job("front", kSample);
    ASSERT_GT(job, 0);
    ASSERT_TRUE(cups.cancel_job(job));
    // The document converted is not the one submitted; queue name and job number alone tie the run
    // to the cancelled job. Both options are needed, as PrinterWithoutJob shows.
    const Outcome r = xps2pxl({"--printer", "front", "--job-id", std::to_string(job),
                           test::fixture(test::Fixture::NoisePages), "-o", output()});
    EXPECT_TRUE(r.exited(1)) << r.err;
    // The job was cancelled before the program started, yet one page is reported: the cancellation
    // takes effect after the first page, not before it.
    EXPECT_NE(r.err.find("the job was cancelled in the spooler (queue front, job " + std::to_string(job) +
                         ") after 1 page"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(entries(out_dir()).empty());
}

// --- interruption -------------------------------------------------------------


// The file a process holds open whose path starts with `prefix`: its path
// as the system shows it ("... (deleted)" for a file without a name) and
// its size; an empty path when there is none.
struct HeldFile {
    std::string path;
    uintmax_t size = 0;
};

// Walks the links in /proc/PID/fd and returns the first whose target starts with the prefix. This
// finds files that no directory lists, which is how the job's files are kept.
HeldFile held_file(pid_t pid, const std::string& prefix) {
    // With an error code, a process that has already ended gives an empty walk in place of an
    // exception.
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        // A descriptor can be closed between listing and reading it; such an entry is skipped.
        // Pipes and sockets drop out here too, as their targets do not start with a folder's path.
        if (ec || !target.string().starts_with(prefix)) continue;
        struct stat st {};
        // Goes through the link in /proc, which leads to the open file itself. The target text
        // would not do, because a path ending in " (deleted)" names nothing on disk.
        if (stat(fd.path().c_str(), &st) != 0) continue;
        return {target.string(), static_cast<uintmax_t>(st.st_size)};
    }
    return {};
}

struct Interruption {
    const char* name;
    int signal;
    bool stream_begun;  // sent once the output holds data, else while the first page renders
};

void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

class Interrupted : public XpsToPxlTest, public ::testing::WithParamInterface<Interruption> {};

// A stop signal in the middle of a collated job, kill -9 included, ends
// dravlin and leaves nothing behind: the output, the info file and the
// collate file have no name on disk while the job runs. xps2pxl ends by the
// same signal.
TEST_P(Interrupted, EndsDravlinAndLeavesNothing) {
    // Waits until the job has reached the wanted moment, checks that its files are nameless, sends
    // the signal to xps2pxl alone and then follows both processes to their end.
    const Interruption& when = GetParam();
    const std::string collate_folder = "/var/tmp/Morvel/";
    // Started through Child and not xps2pxl(), since the test needs the process id while the
    // program is still running.
    Child child({XPS2PXL_BIN, "-v", "--copies", "2", "--collate", test::fixture(test::Fixture::NoisePages), "-o",
                 output()},
                tmp(), root_ / "stdout", root_ / "stderr");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Stays 0 unless the wanted moment is seen before the deadline, which the assertion after the
    // loop turns into a failure.
    pid_t dravlin = 0;
    HeldFile collate;
    while (Clock::now() < deadline) {
        const std::vector<pid_t> children = children_of(child.pid());
        const HeldFile out = held_file(child.pid(), out_dir().string());
        // The output belongs to xps2pxl, the parent. With stream_begun its size must be above 0;
        // without it the file must be open but still empty, so that the signal arrives before any
        // page has been written.
        if (children.size() == 1 && !out.path.empty() && (out.size > 0) == when.stream_begun) {
            // The collate file is held by the child, dravlin, so its descriptors are the ones
            // searched. Until that file is open too, the loop goes on.
            collate = held_file(children[0], collate_folder);
            if (!collate.path.empty()) {
                dravlin = children[0];
                break;
            }
        }
        // A short pause, because the state waited for by KillOnTheFirstPage ends as soon as the
        // first data is written.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(dravlin, 0) << read_file(root_ / "stderr");
    // Nothing of the job has a name while it runs.
    EXPECT_TRUE(collate.path.ends_with(" (deleted)")) << collate.path;
    EXPECT_TRUE(entries(out_dir()).empty());
    EXPECT_TRUE(entries(tmp()).empty());
    // dravlin gets no signal from the test, so its end has to follow from that of xps2pxl.
    kill(child.pid(), when.signal);
    const auto status = child.wait(60000);
    ASSERT_TRUE(status.has_value());
    // The program must die by the signal itself; exiting with a code such as 128 + 2 for SIGINT
    // would not satisfy WIFSIGNALED.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == when.signal) << read_file(root_ / "stderr");
    const auto gone = Clock::now() + std::chrono::seconds(10);
    // dravlin is a child of xps2pxl and not of the test, so it cannot be waited for; its /proc
    // entry is polled for up to 10 seconds.
    while (fs::exists("/proc/" + std::to_string(dravlin) + "/fd") && Clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(dravlin) + "/fd"));
    // Filled by hand for expect_nothing_left(), as this run did not produce an Outcome. The check
    // comes after dravlin has gone, since a process still running could hold pipes or files of the
    // job.
    Outcome r;
    r.err = read_file(root_ / "stderr");
    expect_nothing_left(r);
    EXPECT_TRUE(entries(out_dir()).empty());
}

// SIGKILL cannot be caught, so those two rows pass only if leaving nothing behind does not depend
// on a handler or on cleanup code in xps2pxl.
INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(Interruption{"IntMidStream", SIGINT, true},
                                           Interruption{"TermMidStream", SIGTERM, true},
                                           Interruption{"KillMidStream", SIGKILL, true},
                                           Interruption{"KillOnTheFirstPage", SIGKILL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN && PXLINSPECT_BIN
