// The PPD that make_ppd writes (tools/cups): CUPS's checker passes it, its
// page sizes are xps2pxl's paper table, and its options are those the
// xpstopxl and pdftopxl filters read.

#include <cups/ppd.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_files.h"
#include "convert/paper.h"

namespace dravlin::test {
namespace {

constexpr const char* kCupstestppd = "/usr/bin/cupstestppd";

// One line "*Keyword Option/Text: Value" of the PPD, the value unquoted.
struct Entry {
    std::string option;
    std::string value;
};

// Every entry of the main keyword `keyword`, in the order of the file.
std::vector<Entry> entries(const std::string& ppd, std::string_view keyword) {
    std::vector<Entry> found;
    std::istringstream lines(ppd);
    std::string line;
    const std::string start = "*" + std::string(keyword) + " ";
    while (std::getline(lines, line)) {
        if (!line.starts_with(start)) continue;
        const size_t colon = line.find(": ", start.size());
        if (colon == std::string::npos) continue;
        std::string option = line.substr(start.size(), colon - start.size());
        option = option.substr(0, option.find('/'));
        std::string value = line.substr(colon + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        found.push_back({option, value});
    }
    return found;
}

std::vector<std::string> options_of(const std::vector<Entry>& list) {
    std::vector<std::string> options;
    for (const Entry& entry : list) options.push_back(entry.option);
    return options;
}

// "595.28 841.89" as two numbers of points.
std::vector<double> numbers(const std::string& value) {
    std::istringstream in(value);
    std::vector<double> values;
    double v;
    while (in >> v) values.push_back(v);
    return values;
}

int32_t tenths_of_points(double points) { return static_cast<int32_t>(std::lround(points * 254.0 / 72.0)); }

class Ppd : public ::testing::Test {
protected:
    void SetUp() override {
        ppd_ = read_file(DRAVLIN_PPD);
        ASSERT_FALSE(ppd_.empty()) << "make_ppd wrote no " << DRAVLIN_PPD;
    }
    std::string ppd_;
};

TEST_F(Ppd, CupstestppdPasses) {
    if (access(kCupstestppd, X_OK) != 0) GTEST_SKIP() << "cupstestppd (cups-client) is not installed";
    // cupstestppd looks for the filter the PPD names under its root; the
    // folder's stand in for the installed xpstopxl and pdftopxl.
    TempFolder root("dravlin-ppd");
    ASSERT_FALSE(root.path().empty());
    const std::string filters = root.file("usr/lib/cups/filter");
    std::filesystem::create_directories(filters);
    for (const char* filter : {"xpstopxl", "pdftopxl"}) std::filesystem::create_symlink("/bin/true", filters + "/" + filter);

    const std::string command = std::string(kCupstestppd) + " -R " + root.path() + " " + DRAVLIN_PPD + " > " +
                                root.file("out") + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = read_file(root.file("out"));
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, std::string(DRAVLIN_PPD) + ": PASS\n");
}

// Every PageSize is a paper of the table, of its size, and every paper of
// the table is there; PageRegion, PaperDimension and ImageableArea list the
// same papers, each line of a paper on the paper.
TEST_F(Ppd, PageSizesAreThePaperTable) {
    const std::vector<Entry> sizes = entries(ppd_, "PageSize");
    const std::vector<Entry> dimensions = entries(ppd_, "PaperDimension");
    const std::vector<Entry> areas = entries(ppd_, "ImageableArea");
    ASSERT_EQ(sizes.size(), named_papers().size());
    EXPECT_EQ(options_of(entries(ppd_, "PageRegion")), options_of(sizes));
    ASSERT_EQ(options_of(dimensions), options_of(sizes));
    ASSERT_EQ(options_of(areas), options_of(sizes));

    std::set<const NamedPaper*> seen;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string& keyword = sizes[i].option;
        const NamedPaper* paper = find_ppd_paper(keyword);
        ASSERT_NE(paper, nullptr) << keyword << " is no paper of the table";
        EXPECT_TRUE(seen.insert(paper).second) << keyword << " twice";
        const std::vector<double> size = numbers(dimensions[i].value);
        const std::vector<double> area = numbers(areas[i].value);
        ASSERT_EQ(size.size(), 2u) << keyword;
        ASSERT_EQ(area.size(), 4u) << keyword;
        EXPECT_EQ(tenths_of_points(size[0]), paper->width) << keyword;
        EXPECT_EQ(tenths_of_points(size[1]), paper->height) << keyword;
        EXPECT_GT(area[0], 0) << keyword;
        EXPECT_GT(area[1], 0) << keyword;
        EXPECT_LT(area[2], size[0]) << keyword;
        EXPECT_LT(area[3], size[1]) << keyword;
    }
    EXPECT_NE(ppd_.find("\n*DefaultPageSize: A4\n"), std::string::npos);
}

// Custom sizes reach up to the render target and no further.
TEST_F(Ppd, CustomSizesEndAtTheRenderTarget) {
    std::vector<double> width, height;
    for (const Entry& param : entries(ppd_, "ParamCustomPageSize")) {
        if (param.option == "Width") width = numbers(param.value.substr(param.value.find("points") + 6));
        if (param.option == "Height") height = numbers(param.value.substr(param.value.find("points") + 6));
    }
    ASSERT_EQ(width.size(), 2u);
    ASSERT_EQ(height.size(), 2u);
    EXPECT_LT(width[0], width[1]);
    EXPECT_LT(height[0], height[1]);
    EXPECT_LE(width[1] * 254.0 / 72.0, kMaxWidth);
    EXPECT_EQ(tenths_of_points(width[1]), kMaxWidth);
    EXPECT_LE(height[1] * 254.0 / 72.0, kMaxHeight);
    EXPECT_EQ(tenths_of_points(height[1]), kMaxHeight);
}

// Each paper is shown by the name people read, with its size: no word of
// the page operator's table ("KAGUGATA3") reaches the queue's users.
TEST_F(Ppd, PapersAreShownByTheirNames) {
    const struct {
        const char* keyword;
        const char* text;
    } kShown[] = {
        {"A4", "A4 (210 x 297 mm)"},
        {"Letter", "Letter (8.5 x 11 in)"},
        {"EnvC6", "Envelope You #2 (114 x 162 mm)"},
        {"Env98x148mm", "Envelope You #3 (98 x 148 mm)"},
        {"EnvChou3.YouNaga3", "Envelope You-Naga #3 (120 x 235 mm)"},
        {"EnvKaku3", "Envelope Kaku #3 (216 x 277 mm)"},
        {"Postcard", "Postcard (Hagaki) (100 x 148 mm)"},
    };
    for (const auto& shown : kShown) {
        const std::string line = std::string("\n*PageSize ") + shown.keyword + "/" + shown.text + ": ";
        EXPECT_NE(ppd_.find(line), std::string::npos) << shown.keyword;
    }
    for (const NamedPaper& paper : named_papers()) {
        const std::string internal = paper_name(paper.dmPaperSize);
        for (const NamedPaper& shown : named_papers()) {
            if (shown.text.find(internal) == std::string_view::npos) continue;
            EXPECT_EQ(&shown, &paper) << internal << " is shown for " << shown.ppd_keyword;
        }
    }
}

// A queue list shows the model; lpinfo -m shows the nickname with the
// driver's version.
TEST_F(Ppd, NamesTheModel) {
    for (const char* entry : {"\n*Manufacturer: \"Generic\"\n", "\n*ModelName: \"Generic PCL XL Mono Laser Printer\"\n",
                              "\n*Product: \"(PCL XL Mono Laser Printer)\"\n"}) {
        EXPECT_NE(ppd_.find(entry), std::string::npos) << entry;
    }
    EXPECT_NE(ppd_.find("\n*NickName: \"Generic PCL XL Mono Laser Printer, dravlin " DRAVLIN_VERSION "\"\n"),
              std::string::npos);
}

// Two-sided printing and trays 2 and 3 are offered only when their unit is
// fitted, as libcups finds the constraints: each case marks the choices
// and says whether they conflict.
TEST_F(Ppd, DuplexAndTraysOnlyWhenFitted) {
    const struct {
        std::vector<std::pair<const char*, const char*>> marked;
        bool conflict;
    } kCases[] = {
        {{}, false},  // the defaults: a duplex unit, no trays 2 and 3
        {{{"Duplex", "DuplexNoTumble"}}, false},
        {{{"OptionDuplex", "False"}, {"Duplex", "DuplexNoTumble"}}, true},
        {{{"OptionDuplex", "False"}, {"Duplex", "DuplexTumble"}}, true},
        {{{"OptionDuplex", "False"}, {"Duplex", "None"}}, false},
        {{{"InputSlot", "Tray2"}}, true},
        {{{"OptionTray2", "True"}, {"InputSlot", "Tray2"}}, false},
        {{{"OptionTray2", "True"}, {"InputSlot", "Tray3"}}, true},
        {{{"OptionTray3", "True"}, {"InputSlot", "Tray3"}}, false},
        {{{"InputSlot", "Auto"}}, false},
    };
    for (const auto& c : kCases) {
        ppd_file_t* ppd = ppdOpenFile(DRAVLIN_PPD);
        ASSERT_NE(ppd, nullptr);
        ppdMarkDefaults(ppd);
        std::string what;
        for (const auto& [option, choice] : c.marked) {
            ppdMarkOption(ppd, option, choice);
            what += std::string(option) + "=" + choice + " ";
        }
        EXPECT_EQ(ppdConflicts(ppd) > 0, c.conflict) << what;
        ppdClose(ppd);
    }
}

// The options and choices the filter reads, in the order of the info
// file's values where they have one.
TEST_F(Ppd, OptionsAreThoseOfTheFilter) {
    const struct {
        const char* keyword;
        std::vector<std::string> choices;
    } kOptions[] = {
        {"Duplex", {"None", "DuplexNoTumble", "DuplexTumble"}},
        {"ManualDuplex", {"True", "False"}},
        {"MediaType", {"Plain", "Thick", "Labels", "Envelope", "Recycled", "Postcard"}},
        {"InputSlot", {"Auto", "Tray2", "Tray3"}},
        {"Resolution", {"600dpi", "1200dpi", "2400dpi"}},
        {"Collate", {"True", "False"}},
        {"EconoMode", {"True", "False"}},
        {"ImageEnhance", {"True", "False"}},
    };
    for (const auto& option : kOptions) {
        EXPECT_EQ(options_of(entries(ppd_, option.keyword)), option.choices) << option.keyword;
    }
    for (const auto& [input, program] : {std::pair<const char*, const char*>{"application/vnd.ms-xpsdocument", "xpstopxl"},
                                         {"application/oxps", "xpstopxl"},
                                         {"application/vnd.cups-pdf", "pdftopxl"}}) {
        const std::string filter =
            std::string("\n*cupsFilter2: \"") + input + " application/vnd.hp-PCLXL 0 " + program + "\"\n";
        EXPECT_NE(ppd_.find(filter), std::string::npos) << input;
    }
}

}  // namespace
}  // namespace dravlin::test
