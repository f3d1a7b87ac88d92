// The CUPS print path: the filter's mapping of a job's options and the PPD's
// defaults onto the job's settings, and whole jobs through a private cupsd
// whose ServerBin and DataDir hold the filter and the MIME types, on a queue
// made from the project's PPD that prints into a file.

#if defined(XPSTOPXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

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
#include <dirent.h>
#include <unistd.h>

#include "cups/cups_options.h"
#include "support/command_run.h"
#include "support/private_cups.h"
#include "support/test_files.h"
#include "xps2pxl/paper.h"
#include "xps_package.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::lines_starting;
using test::read_file;

const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

// --- the mapping ---------------------------------------------------------------

struct Mapping {
    const char* name;
    cups::OptionMap options;   // the job's
    cups::OptionMap defaults;  // the PPD's
    std::string copies;
    // What the job options must say.
    uint16_t job_copies;
    bool collate;
    uint16_t duplex;
    bool manual_duplex;
    std::string paper;  // the paper's name, "custom WxH" in tenths of mm, or "auto"
    uint8_t media;
    int16_t tray;
    uint8_t resolution;
    bool econo;
    bool image_enhance;
    size_t notes;       // options passed over
};

void PrintTo(const Mapping& m, std::ostream* os) { *os << m.name; }

std::string paper_text(const xps2pxl::PaperChoice& paper) {
    switch (paper.kind) {
        case xps2pxl::PaperChoice::Kind::Auto: return "auto";
        case xps2pxl::PaperChoice::Kind::Named: return xps2pxl::paper_name(paper.named->dmPaperSize);
        case xps2pxl::PaperChoice::Kind::Custom:
            return "custom " + std::to_string(paper.custom.width) + "x" + std::to_string(paper.custom.height);
    }
    return {};
}

// The PPD's own defaults.
const cups::OptionMap kPpdDefaults = {{"PageSize", "A4"},     {"Duplex", "None"},     {"MediaType", "Plain"},
                                      {"InputSlot", "Auto"},  {"Resolution", "600dpi"}, {"Collate", "False"},
                                      {"EconoMode", "False"}, {"ImageEnhance", "False"}, {"ManualDuplex", "False"}};

const Mapping kMappings[] = {
    {"PpdDefaultsButNotItsPaper", {}, kPpdDefaults, "1", 1, false, 0, false, "auto", 0, 0, 0, false, false, 0},
    {"NoPpdEachPageItsOwnSize", {}, {}, "1", 1, false, 0, false, "auto", 0, 0, 0, false, false, 0},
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
};

class FilterMapping : public ::testing::TestWithParam<Mapping> {};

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
    ASSERT_TRUE(settings) << error;
    const xps2pxl::JobOptions& o = settings->job;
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
    EXPECT_EQ(settings->notes.size(), m.notes) << testing::PrintToString(settings->notes);
    EXPECT_EQ(o.title, "report");
    EXPECT_EQ(o.owner, "ann");
    EXPECT_EQ(o.printer, "laser");
    EXPECT_EQ(o.job_id, 42u);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterMapping, ::testing::ValuesIn(kMappings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterMapping, JobsThatCannotBePrintedAsAsked) {
    for (const auto& [copies, options] :
         {std::pair<std::string, cups::OptionMap>{"0", {}}, {"70000", {}}, {"two", {}},
          {"1", {{"PageSize", "Custom.300x400mm"}}}}) {
        cups::FilterJob job;
        job.copies = copies;
        job.options = options;
        std::string error;
        EXPECT_FALSE(cups::filter_settings(job, &error)) << copies;
        EXPECT_FALSE(error.empty());
    }
}

// Papers and custom sizes the project's PPD does not offer are refused,
// naming the value and the sizes the printer takes.
TEST(FilterMapping, PapersThePpdDoesNotOffer) {
    std::string error;
    const auto ppd = cups::read_ppd(DRAVLIN_PPD, &error);
    ASSERT_TRUE(ppd) << error;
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
    for (const auto& [name, value] : kPpdDefaults) EXPECT_EQ(ppd->defaults.at(name), value) << name;
    EXPECT_TRUE(ppd->knows("duplex", "duplextumble"));
    EXPECT_FALSE(ppd->knows("Duplex", "Sideways"));
    EXPECT_EQ(ppd->papers.size(), xps2pxl::named_papers().size());
    ASSERT_TRUE(ppd->custom_min && ppd->custom_max);
    EXPECT_EQ(ppd->custom_max->width, xps2pxl::kMaxWidth);
    EXPECT_EQ(ppd->custom_max->height, xps2pxl::kMaxHeight);
    EXPECT_FALSE(cups::read_ppd("/nonexistent.ppd", &error));
    EXPECT_FALSE(error.empty());

    cups::FilterJob job;
    job.copies = "1";
    job.options = {{"PageRegion", "Napkin"}, {"PageSize", "Legal"}};
    job.printer_ppd = &*ppd;
    const auto settings = cups::filter_settings(job, &error);
    ASSERT_TRUE(settings) << error;
    ASSERT_EQ(settings->notes.size(), 1u);
    EXPECT_NE(settings->notes[0].find("PageRegion=Napkin"), std::string::npos);
    EXPECT_TRUE(settings->paper_chosen);
}

// Every page size of the project's PPD names a paper the filter knows.
TEST(FilterMapping, EveryPageSizeOfThePpd) {
    const std::string ppd = read_file(DRAVLIN_PPD);
    ASSERT_FALSE(ppd.empty());
    std::istringstream lines(ppd);
    size_t sizes = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("*PageSize ")) continue;
        const std::string keyword = line.substr(10, line.find_first_of("/:", 10) - 10);
        cups::FilterJob job;
        job.copies = "1";
        job.options = {{"PageSize", keyword}};
        std::string error;
        const auto settings = cups::filter_settings(job, &error);
        ASSERT_TRUE(settings) << keyword << ": " << error;
        EXPECT_EQ(settings->job.paper.kind, xps2pxl::PaperChoice::Kind::Named) << keyword;
        EXPECT_TRUE(settings->notes.empty()) << keyword;
        ++sizes;
    }
    EXPECT_EQ(sizes, xps2pxl::named_papers().size());
}

// --- whole jobs through CUPS ---------------------------------------------------

class CupsPrinting : public test::CommandTest {
protected:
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
        const int id = cups_.submit("laser", file, options, from_stdin);
        if (job_id) *job_id = id;
        EXPECT_GT(id, 0);
        return id > 0 ? cups_.wait_job(id, 120000) : 0;
    }

    // The pages the page log counts for job `id`: the copies of its page
    // lines, or the number of its "total" line once the job has ended.
    int logged_sheets(int id) {
        std::istringstream log(cups_.page_log());
        int sheets = 0;
        for (std::string line; std::getline(log, line);) {
            std::istringstream fields(line);
            int job = 0, copies = 0;
            std::string printer, page;
            if (!(fields >> job >> printer >> page >> copies) || job != id) continue;
            if (page == "total") return copies;
            sheets += copies;
        }
        return sheets;
    }

    test::PrivateCups cups_{true};
    fs::path queue_output_;
};

TEST_F(CupsPrinting, CollatedTwoSidedA4WithTwoCopies) {
    int id = 0;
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
    ASSERT_EQ(print(kSample, {"-n", "3"}, true, &id), IPP_JSTATE_COMPLETED) << cups_.error_log();
    const std::vector<std::string> pages = lines_starting(inspect(queue_output_), "page ");
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) EXPECT_NE(page.find("copies 3"), std::string::npos) << page;
    EXPECT_EQ(logged_sheets(id), 6);
}

// The processes below `pid`, itself left out.
std::vector<pid_t> descendants_of(pid_t pid) {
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
    std::vector<xps::Page> pages(40, xps::image_page("816", "1056", "816", "1056", image, 1632, 2112));
    const fs::path doc = root_ / "long.xps";
    std::ofstream(doc, std::ios::binary) << xps::package(pages, {{image, xps::noise_tiff(1632, 2112)}});
    const int id = cups_.submit("laser", doc, {});
    ASSERT_GT(id, 0);
    // Wait until the printer has got the job's first page (a page of noise
    // codes to more than a megabyte).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while ((!fs::exists(queue_output_) || fs::file_size(queue_output_, ec) < (1u << 20)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(fs::file_size(queue_output_, ec), 1u << 20) << cups_.error_log();
    ASSERT_TRUE(cups_.cancel_job(id));
    EXPECT_EQ(cups_.wait_job(id, 30000), IPP_JSTATE_CANCELED);
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> left;
    do {
        left.clear();
        for (const pid_t pid : descendants_of(cups_.pid())) {
            std::error_code gone;
            const std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone).string();
            if (exe.ends_with("/xpstopxl") || exe.ends_with("/dravlin")) left.push_back(pid);
        }
        if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!left.empty() && std::chrono::steady_clock::now() < settle);
    EXPECT_TRUE(left.empty()) << "processes left: " << testing::PrintToString(left);
    EXPECT_LT(logged_sheets(id), 40);
}

}  // namespace
}  // namespace dravlin

#endif  // XPSTOPXL_BIN && PXLINSPECT_BIN
