// The sheet layout: the options read (and refused) as pdftopdf reads them,
// the sheets worked out for the main options, and whole jobs against the
// real pdftopdf: the pages it lays out, drawn at 600 dpi, lie where the
// plan puts them.
#include "convert/sheet_layout.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf_file.h"
#include "support/command_run.h"
#include "support/page_raster.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using S = SheetOptions;

// "name=value name2" as CUPS gives a filter its options (a bare name is true).
LayoutOptionMap options_of(const std::string& text) {
    LayoutOptionMap map;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) {
            map[word] = "true";
        } else {
            map[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return map;
}

SheetOptions read(const std::string& text) {
    std::string error;
    const std::optional<SheetOptions> o = read_sheet_options(options_of(text), &error);
    EXPECT_TRUE(o) << text << ": " << error;
    return o.value_or(SheetOptions{});
}

// --- the options -------------------------------------------------------------

TEST(SheetOptions, ValuesTakenAsPdftopdfTakesThem) {
    struct Case {
        const char* options;
        bool (*holds)(const SheetOptions&);
    };
    const Case cases[] = {
        {"page-ranges=1-3,7,10-", [](const S& o) {
             return o.ranges == std::vector<std::pair<int, int>>{{1, 3}, {7, 7}, {10, INT_MAX}};
         }},
        {"page-ranges=-4", [](const S& o) { return o.ranges == std::vector<std::pair<int, int>>{{1, 4}}; }},
        {"page-ranges=2-2147483647", [](const S& o) {
             return o.ranges == std::vector<std::pair<int, int>>{{2, INT_MAX}};
         }},
        {"page-set=EVEN", [](const S& o) { return o.page_set == S::PageSet::Even; }},
        {"outputorder=reverse", [](const S& o) { return o.reverse; }},
        {"OutputOrder=Reverse page-delivery=same-order", [](const S& o) { return o.reverse; }},
        {"page-delivery=reverse-order", [](const S& o) { return o.reverse; }},
        {"number-up=3 number-up-layout=BTRL", [](const S& o) { return o.number_up == 3 && o.number_up_layout == "btrl"; }},
        {"page-border=double-thick", [](const S& o) { return o.border == S::BorderKind::DoubleThick; }},
        {"fit-to-page", [](const S& o) { return o.scaling == S::Scaling::Fit; }},
        {"fitplot=false fit-to-page=true", [](const S& o) { return o.scaling == S::Scaling::Auto; }},
        {"fill=yes fit-to-page", [](const S& o) { return o.scaling == S::Scaling::Fill; }},
        {"crop-to-fit=true fill=true", [](const S& o) { return o.scaling == S::Scaling::None; }},
        {"print-scaling=auto-fit fit-to-page", [](const S& o) { return o.scaling == S::Scaling::AutoFit; }},
        {"ipp-attribute-fidelity=true", [](const S& o) { return o.scaling == S::Scaling::Fit && o.fidelity; }},
        {"print-scaling=auto ipp-attribute-fidelity=true",
         [](const S& o) { return o.scaling == S::Scaling::Auto && o.fidelity; }},
        {"orientation-requested=5", [](const S& o) { return o.orientation == 5; }},
        {"landscape", [](const S& o) { return o.orientation == 4; }},
        {"landscape=false orientation-requested=3", [](const S& o) { return o.orientation == 3; }},
        {"mirror=on", [](const S& o) { return o.mirror; }},
        {"position=bottom-right", [](const S& o) { return o.position_x == 1 && o.position_y == -1; }},
        {"page-left=36 media-top-margin=1000", [](const S& o) {
             return o.margins.left == 36.0 && std::abs(*o.margins.top - 28.3465) < 1e-3 && !o.margins.right;
         }},
        {"pdfAutoRotate=false", [](const S& o) { return !o.auto_rotate; }},
        {"natural-scaling=100 media=A4 copies=3 sides=two-sided-long-edge", [](const S& o) { return !changes_layout(o); }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(read(c.options))) << c.options;
}

TEST(SheetOptions, ValuesPdftopdfRefusesOrLeavesUndoneAreRefusedNamingThem) {
    const char* const cases[] = {
        "page-ranges=3-1", "page-ranges=0",      "page-ranges=1-10,2-3", "page-ranges=2,1",  "page-ranges=1-3x", "page-ranges=1-2147483648",
        "page-ranges=",    "page-set=odds",      "outputorder=backwards", "page-delivery=reverse-order-face-up",
        "number-up=5",     "number-up=17",       "number-up=2x",         "number-up-layout=lrlr",
        "number-up-layout=tb", "page-border=triple", "print-scaling=stretch", "fit-to-page=maybe",
        "orientation-requested=7", "orientation-requested=four", "landscape=true orientation-requested=5",
        "mirror=1",        "position=middle",    "page-left=-5",         "media-left-margin=x",
        "MirrorPrint=True", "booklet=on",        "natural-scaling=50",   "pdfAutoRotate=sometimes",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(read_sheet_options(options_of(text), &error)) << text;
        // The reason names the option and its value, on one line.
        const std::string last = options_of(text).rbegin()->first;
        EXPECT_NE(error.find('='), std::string::npos) << text << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        bool named = false;
        for (const auto& [name, value] : options_of(text)) named = named || error.rfind(name + "=" + value, 0) == 0;
        EXPECT_TRUE(named) << text << ": " << error;
    }
}

TEST(SheetOptions, OnlyValuesThatChangeThePagesChangeTheLayout) {
    for (const char* text : {"", "number-up=1", "number-up-layout=btrl", "print-scaling=auto", "fit-to-page=false",
                             "orientation-requested=3", "page-set=all", "outputorder=normal", "page-border=none",
                             "mirror=false", "position=center", "media=A4"})
        EXPECT_FALSE(changes_layout(read(text))) << text;
    for (const char* text : {"page-ranges=1-", "page-set=odd", "outputorder=reverse", "number-up=2",
                             "page-border=single", "print-scaling=none", "fit-to-page", "orientation-requested=6",
                             "landscape", "mirror", "position=top", "page-left=10", "pdftopdfAutoRotate=no"})
        EXPECT_TRUE(changes_layout(read(text))) << text;
}

// --- the sheets --------------------------------------------------------------

constexpr PagePoints kA4{595.28, 841.89};
constexpr PagePoints kA4Across{841.89, 595.28};
constexpr PagePoints kA5{419.53, 595.28};
constexpr PagePoints kA3{841.89, 1190.55};
constexpr PagePoints kLetter{612, 792};
// The papers of the project's PPD: its imageable area 12 points in.
constexpr LayoutPaper kA4Paper{595.28, 841.89, 12, 12, 12, 12};
constexpr LayoutPaper kLetterPaper{612, 792, 12, 12, 12, 12};

struct Box {
    double x0, y0, x1, y1;
};

// Where `cell` puts its page's box on the sheet.
Box placed_box(const Placement& cell, const PagePoints& page) {
    const double* m = cell.matrix;
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double x : {0.0, page.width}) {
        for (const double y : {0.0, page.height}) {
            const double u = m[0] * x + m[2] * y + m[4], v = m[1] * x + m[3] * y + m[5];
            b = {std::min(b.x0, u), std::min(b.y0, v), std::max(b.x1, u), std::max(b.y1, v)};
        }
    }
    return b;
}

// The quarter turns counter-clockwise (on the sheet, y down) of a matrix
// without a mirror: 0 upright, 1 its top to the left, 2 upside down, 3.
int turns_of(const Placement& cell) {
    const double a = cell.matrix[0], b = cell.matrix[1];
    if (std::abs(b) < 1e-9) return a > 0 ? 0 : 2;
    return b < 0 ? 1 : 3;
}

struct Cell {
    int page;
    Box box;
    int turns;
};

struct LayoutCase {
    const char* name;
    std::vector<PagePoints> pages;
    std::string options;
    LayoutPaper paper;
    bool duplex;
    std::vector<std::vector<Cell>> sheets;  // an empty sheet: a blank one
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Cells of A4 pages on an A4 sheet, four to a sheet in two columns and two
// rows, as number-up-layout orders them.
const Box kTopLeft{0, 0, 297.64, 420.945}, kTopRight{297.64, 0, 595.28, 420.945},
    kBottomLeft{0, 420.945, 297.64, 841.89}, kBottomRight{297.64, 420.945, 595.28, 841.89};
const std::vector<PagePoints> kFourA4(4, kA4);

const LayoutCase kLayoutCases[] = {
    // A page of the paper's size lies on it as the plain job lays it.
    {"A4OnA4", {kA4}, "", kA4Paper, false, {{{0, {0, 0, 595.28, 841.89}, 0}}}},
    // A landscape page is turned to the portrait paper, its top to the left.
    {"LandscapeTurned", {kA4Across}, "", kA4Paper, false, {{{0, {0, 0, 595.28, 841.89}, 1}}}},
    // A smaller page is centred, not scaled (auto: it fits).
    {"A5Centred", {kA5}, "", kA4Paper, false, {{{0, {87.875, 123.305, 507.405, 718.585}, 0}}}},
    // A larger one is shrunk into the imageable area and centred there.
    {"A3Shrunk", {kA3}, "", kA4Paper, false, {{{0, {12, 17.005, 583.28, 824.885}, 0}}}},
    {"A3FitToPage", {kA3}, "fit-to-page", kA4Paper, false, {{{0, {12, 17.005, 583.28, 824.885}, 0}}}},
    // print-scaling=none: centred at its size, cut to the paper.
    {"A3NotScaled", {kA3}, "print-scaling=none", kA4Paper, false, {{{0, {-123.305, -174.33, 718.585, 1016.22}, 0}}}},
    // fit on a small page scales it up into the imageable area.
    {"A5FitToPage", {kA5}, "print-scaling=fit", kA4Paper, false, {{{0, {12, 15.644, 583.28, 826.246}, 0}}}},
    // Two up: the sheet read turned, the pages' tops to the left, the first
    // on the left as it is read (the sheet's lower half).
    {"TwoUp",
     {kA4, kA4, kA4},
     "number-up=2",
     kA4Paper,
     false,
     {{{0, {0, 420.963, 595.28, 841.872}, 1}, {1, {0, 0.018, 595.28, 420.927}, 1}},
      {{2, {0, 420.963, 595.28, 841.872}, 1}}}},
    {"FourUp", kFourA4, "number-up=4", kA4Paper, false,
     {{{0, kTopLeft, 0}, {1, kTopRight, 0}, {2, kBottomLeft, 0}, {3, kBottomRight, 0}}}},
    {"FourUpBottomToTopRightToLeft", kFourA4, "number-up=4 number-up-layout=btrl", kA4Paper, false,
     {{{0, kBottomRight, 0}, {1, kTopRight, 0}, {2, kBottomLeft, 0}, {3, kTopLeft, 0}}}},
    {"FourUpTopToBottomLeftToRight", kFourA4, "number-up=4 number-up-layout=tblr", kA4Paper, false,
     {{{0, kTopLeft, 0}, {1, kBottomLeft, 0}, {2, kTopRight, 0}, {3, kBottomRight, 0}}}},
    // Mirrored: the page's left edge on the sheet's right.
    {"Mirrored", {kA4}, "mirror", kA4Paper, false, {{{0, {0, 0, 595.28, 841.89}, 0}}}},
    // Upside down.
    {"UpsideDown", {kA4}, "orientation-requested=6", kA4Paper, false, {{{0, {0, 0, 595.28, 841.89}, 2}}}},
    // Landscape: a portrait page turned to lie across, then the sheet turned
    // the same way again: pdftopdf prints it upside down.
    {"Landscape", {kA4}, "orientation-requested=4", kA4Paper, false, {{{0, {0, 0, 595.28, 841.89}, 2}}}},
    {"LandscapePageLandscape", {kA4Across}, "orientation-requested=4", kA4Paper, false,
     {{{0, {0, 0, 595.28, 841.89}, 1}}}},
    {"ReverseLandscape", {kA4Across}, "orientation-requested=5", kA4Paper, false, {{{0, {0, 0, 595.28, 841.89}, 3}}}},
    // page-ranges and page-set count sheets, after number-up.
    {"RangesCountSheets",
     {kA4, kA4, kA4, kA4, kA4},
     "number-up=2 page-ranges=2-",
     kA4Paper,
     false,
     {{{2, {0, 420.963, 595.28, 841.872}, 1}, {3, {0, 0.018, 595.28, 420.927}, 1}},
      {{4, {0, 420.963, 595.28, 841.872}, 1}}}},
    {"OddPages", {kA4, kA4, kA4}, "page-set=odd", kA4Paper, false,
     {{{0, {0, 0, 595.28, 841.89}, 0}}, {{2, {0, 0, 595.28, 841.89}, 0}}}},
    // Even pages end on a blank sheet when they are odd in number, one-sided too.
    {"EvenPagesEvened", {kA4, kA4, kA4, kA4, kA4, kA4}, "page-set=even", kA4Paper, false,
     {{{1, {0, 0, 595.28, 841.89}, 0}}, {{3, {0, 0, 595.28, 841.89}, 0}}, {{5, {0, 0, 595.28, 841.89}, 0}}, {}}},
    // Reverse order: two-sided, an odd count starts on a blank sheet.
    {"ReversedTwoSided", {kA4, kA4, kA4}, "outputorder=reverse", kA4Paper, true,
     {{}, {{2, {0, 0, 595.28, 841.89}, 0}}, {{1, {0, 0, 595.28, 841.89}, 0}}, {{0, {0, 0, 595.28, 841.89}, 0}}}},
    {"ReversedOneSided", {kA4, kA4}, "outputorder=reverse", kA4Paper, true,
     {{{1, {0, 0, 595.28, 841.89}, 0}}, {{0, {0, 0, 595.28, 841.89}, 0}}}},
    {"ReversedOddOneSided", {kA4, kA4, kA4}, "page-delivery=reverse-order", kA4Paper, false,
     {{{2, {0, 0, 595.28, 841.89}, 0}}, {{1, {0, 0, 595.28, 841.89}, 0}}, {{0, {0, 0, 595.28, 841.89}, 0}}}},
    // A Letter page on A4 is 2 % too large for it: shrunk into the area.
    {"LetterOnA4", {kLetter}, "", kA4Paper, false, {{{0, {12, 51.293, 583.28, 790.597}, 0}}}},
    {"NoneChosen", {kA4, kA4}, "page-ranges=3-9", kA4Paper, false, {}},
};

class SheetLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SheetLayoutCases, PagesLieWherePdftopdfPutsThem) {
    const LayoutCase& c = GetParam();
    const std::vector<LayoutPaper> papers(c.pages.size(), c.paper);
    const std::vector<Sheet> sheets = lay_out_sheets(c.pages, papers, read(c.options), c.duplex);
    ASSERT_EQ(sheets.size(), c.sheets.size());
    for (size_t s = 0; s < sheets.size(); ++s) {
        ASSERT_EQ(sheets[s].cells.size(), c.sheets[s].size()) << "sheet " << s + 1;
        for (size_t i = 0; i < c.sheets[s].size(); ++i) {
            const Placement& cell = sheets[s].cells[i];
            const Cell& want = c.sheets[s][i];
            EXPECT_EQ(cell.page, want.page);
            EXPECT_TRUE(cell.clip);
            const Box got = placed_box(cell, c.pages[cell.page]);
            EXPECT_NEAR(got.x0, want.box.x0, 0.01) << "sheet " << s + 1 << " cell " << i;
            EXPECT_NEAR(got.y0, want.box.y0, 0.01) << "sheet " << s + 1 << " cell " << i;
            EXPECT_NEAR(got.x1, want.box.x1, 0.01) << "sheet " << s + 1 << " cell " << i;
            EXPECT_NEAR(got.y1, want.box.y1, 0.01) << "sheet " << s + 1 << " cell " << i;
            const bool mirrored = cell.matrix[0] * cell.matrix[3] - cell.matrix[1] * cell.matrix[2] < 0;
            EXPECT_EQ(mirrored, c.options == "mirror");
            if (!mirrored) {
                EXPECT_EQ(turns_of(cell), want.turns) << "sheet " << s + 1 << " cell " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SheetLayoutCases, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A cell that comes within 2 mm of the plain job's placement is plain.
TEST(SheetLayout, CellsAsThePlainJobPlacesThemArePlain) {
    const struct {
        PagePoints page;
        const char* options;
        LayoutPaper paper;
        bool plain;
    } cases[] = {
        {kA4, "", kA4Paper, true},
        {kA4Across, "", kA4Paper, true},
        {{590, 838}, "", kA4Paper, true},  // centred 2.6 and 1.9 points in
        {kA5, "", kA4Paper, false},
        {kA4, "page-ranges=1-", kA4Paper, true},
        {kA4, "fit-to-page", {595.28, 841.89, 0, 0, 0, 0}, true},
        {kA4, "fit-to-page", kA4Paper, false},
        {kA4, "mirror", kA4Paper, false},
        {kA4, "orientation-requested=6", kA4Paper, false},
        {kLetter, "print-scaling=none", kLetterPaper, true},
    };
    for (const auto& c : cases) {
        const std::vector<Sheet> sheets = lay_out_sheets({c.page}, {c.paper}, read(c.options), false);
        ASSERT_EQ(sheets.size(), 1u);
        ASSERT_EQ(sheets[0].cells.size(), 1u);
        EXPECT_EQ(sheets[0].cells[0].plain, c.plain) << c.page.width << "x" << c.page.height << " " << c.options;
    }
}

// Frames: 2.25 points inside the page's box on the sheet (and 2 further),
// 0.24 or 0.5 points wide.
TEST(SheetLayout, FramesLieInsideEachPage) {
    const std::vector<Sheet> sheets =
        lay_out_sheets({kA4, kA4}, {kA4Paper, kA4Paper}, read("number-up=2 page-border=double-thick"), false);
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].borders.size(), 4u);
    for (int page = 0; page < 2; ++page) {
        const Box box = placed_box(sheets[0].cells[page], kA4);
        for (int i = 0; i < 2; ++i) {
            const Border& b = sheets[0].borders[2 * page + i];
            const double in = 2.25 + 2 * i;
            EXPECT_NEAR(b.x0, box.x0 + in, 1e-6);
            EXPECT_NEAR(b.y0, box.y0 + in, 1e-6);
            EXPECT_NEAR(b.x1, box.x1 - in, 1e-6);
            EXPECT_NEAR(b.y1, box.y1 - in, 1e-6);
            EXPECT_NEAR(b.line_width, 0.5, 1e-6);
        }
    }
}

// print-scaling=fill cuts the page to the shape of the imageable area and
// fills it; the cell is cut at that part of the page.
TEST(SheetLayout, FillCutsThePageToTheArea) {
    const std::vector<Sheet> sheets = lay_out_sheets({kA4}, {kA4Paper}, read("print-scaling=fill"), false);
    ASSERT_EQ(sheets.size(), 1u);
    const Placement& cell = sheets[0].cells[0];
    ASSERT_TRUE(cell.clip && cell.clip_box);
    const std::array<double, 4>& cut = *cell.clip_box;
    const double width = 841.89 * 571.28 / 817.89;  // the area's shape at the page's height
    EXPECT_NEAR(cut[0], (595.28 - width) / 2, 1e-6);
    EXPECT_NEAR(cut[1], 0, 1e-6);
    EXPECT_NEAR(cut[2], (595.28 + width) / 2, 1e-6);
    EXPECT_NEAR(cut[3], 841.89, 1e-6);
    // The cut part fills the area.
    const double* m = cell.matrix;
    EXPECT_NEAR(m[0] * cut[0] + m[4], 12, 1e-6);
    EXPECT_NEAR(m[0] * cut[2] + m[4], 583.28, 1e-6);
    EXPECT_NEAR(m[3] * cut[3] + m[5], 829.89, 1e-6);
}

// Each sheet goes on the paper of its first page; pages of their own
// papers lie on them as the plain job lays them.
TEST(SheetLayout, EachSheetOnItsFirstPagesPaper) {
    const std::vector<Sheet> sheets = lay_out_sheets(
        {kA4, kA5, kLetter}, {kA4Paper, {419.53, 595.28, 12, 12, 12, 12}, kLetterPaper}, read("page-set=all"), false);
    ASSERT_EQ(sheets.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sheets[i].paper_of, i);
        EXPECT_TRUE(sheets[i].cells[0].plain) << i;
    }
    const std::vector<Sheet> two_up = lay_out_sheets({kA4, kA5, kLetter},
                                                     {kA4Paper, kA4Paper, kLetterPaper}, read("number-up=2"), false);
    ASSERT_EQ(two_up.size(), 2u);
    EXPECT_EQ(two_up[0].paper_of, 0);
    EXPECT_EQ(two_up[1].paper_of, 2);
}

// Sizes from outside: an empty page, a mismatched paper list.
TEST(SheetLayout, EmptyAndMismatchedInputGiveNoNonsense) {
    EXPECT_TRUE(lay_out_sheets({}, {}, SheetOptions{}, false).empty());
    EXPECT_TRUE(lay_out_sheets({kA4, kA4}, {kA4Paper}, SheetOptions{}, false).empty());
    const std::vector<Sheet> sheets =
        lay_out_sheets({{0, 0}, {NAN, 5}}, {kA4Paper, kA4Paper}, read("number-up=4"), false);
    ASSERT_EQ(sheets.size(), 1u);
    for (const Placement& cell : sheets[0].cells) {
        for (const double v : cell.matrix) EXPECT_TRUE(std::isfinite(v));
    }
}

// --- against the real pdftopdf -----------------------------------------------

constexpr double kPixelsPerPoint = 600.0 / 72.0;
constexpr const char* kPdftopdf = "/usr/lib/cups/filter/pdftopdf";  // cups-filters 1.28

struct PaperRun {
    const char* page_size;  // PageSize=
    bool ppd;               // the project's PPD, or none (pdftopdf's own margins)
    LayoutPaper paper;
};

// A4 and Letter with the project's PPD; A4 without a PPD, as pdftopdf then
// takes it (the PWG size, 18 points in at the sides, 36 at top and bottom).
const PaperRun kA4Run{"A4", true, kA4Paper};
const PaperRun kLetterRun{"Letter", true, kLetterPaper};
const PaperRun kA4NoPpd{"A4", false, {595.2756, 841.8898, 18, 36, 18, 36}};
// A landscape paper of the job's own size, as pdftopdf rounds it.
const PaperRun kAcrossNoPpd{"Custom.842x595", false, {841.9748, 594.9921, 18, 36, 18, 36}};

struct PdftopdfCase {
    const char* name;
    std::vector<pdf::Page> pages;
    std::string options;
    PaperRun paper;
    bool duplex = false;
};

void PrintTo(const PdftopdfCase& c, std::ostream* os) { *os << c.name; }

const pdf::Page P{595.28, 841.89}, L{841.89, 595.28}, A5{419.53, 595.28}, A3{841.89, 1190.55}, LT{612, 792},
    R{595.28, 841.89, 90};

const PdftopdfCase kPdftopdfCases[] = {
    {"Plain", {P, L}, "", kA4Run},
    {"SmallCentredLargeShrunk", {A5, A3, LT}, "", kA4Run},
    {"FitToPage", {A3, A5}, "fit-to-page", kLetterRun},
    {"NotScaled", {A3, A5}, "print-scaling=none", kA4Run},
    {"NotScaledAtACorner", {A3, A5}, "print-scaling=none position=top-left", kA4Run},
    {"Fill", {P, LT}, "print-scaling=fill", kLetterRun},
    {"FillWithoutPpd", {LT, L}, "print-scaling=fill", kA4NoPpd},
    {"TwoUp", {P, L, A5}, "number-up=2", kA4Run},
    {"FourUpBottomToTop", {P, L, A5, A3, P}, "number-up=4 number-up-layout=btrl", kA4Run},
    {"SixUpTopToBottom", {P, P, L, P, A5, P, P}, "number-up=6 number-up-layout=tblr", kLetterRun},
    {"NineUpDoubleFrames", std::vector<pdf::Page>(9, P), "number-up=9 number-up-layout=rlbt page-border=double",
     kA4Run},
    {"SixteenUp", std::vector<pdf::Page>(16, LT), "number-up=16 page-border=single", kA4Run},
    {"FourUpFittedThickFrames", {A3, P, L, A5}, "number-up=4 fit-to-page page-border=double-thick", kLetterRun},
    {"Landscape", {P, L}, "orientation-requested=4", kA4Run},
    {"ReverseLandscape", {P, L, A5}, "orientation-requested=5", kA4Run},
    {"UpsideDown", {P, L}, "orientation-requested=6 page-border=single", kLetterRun},
    {"LandscapeTwoUp", {P, P, L}, "landscape number-up=2", kA4Run},
    {"Mirror", {P, L}, "mirror", kA4Run},
    {"MirrorTwoUp", {P, P, L}, "mirror number-up=2", kA4NoPpd},
    {"FramedCentred", {P, A5}, "page-border=single", kA4Run},
    {"Reversed", {P, L, A5}, "outputorder=reverse", kA4Run, true},
    {"ReversedOneSided", {P, L, A5}, "outputorder=reverse", kA4Run},
    {"EvenPages", {P, L, A5, P, L}, "page-set=even", kA4Run},
    {"OddSheetsInRange", std::vector<pdf::Page>(9, P), "page-set=odd page-ranges=2-5 number-up=2", kA4Run},
    {"RotatedPage", {R, R}, "number-up=2", kA4Run},
    {"MarginsOfTheJob", {P, L}, "page-left=72 page-top=36 fit-to-page orientation-requested=4", kA4Run},
    {"FourUpWithoutPpd", {LT, P, A3, L}, "number-up=4 fit-to-page", kA4NoPpd},
    {"LandscapePaper", {P, L, A5, A3}, "", kAcrossNoPpd},
    {"LandscapePaperTwoUpMirrored", {P, L, A5}, "number-up=2 mirror", kAcrossNoPpd},
    {"LandscapePaperSixUpTurned", {P, L, A5, A3, P, P, L}, "number-up=6 orientation-requested=5", kAcrossNoPpd},
};

enum class Ink { White, Dark, Unsure };

// What the sheet shows at (x, y) (points) by the plan: each page's frame (10
// points along its edges) and its number's squares (12 points, 40 in from
// its top-left corner, every 20 points), where its cell does not cut them
// off; the frames of page-border. Unsure within 2.5 pixels of an edge.
class Expected {
public:
    Expected(const Sheet& sheet, const std::vector<pdf::Page>& pages) : sheet_(sheet) {
        for (const Placement& cell : sheet.cells) {
            const pdf::Page& p = pages[cell.page];
            const bool across = p.rotate % 180 != 0;
            boxes_.push_back({across ? p.height : p.width, across ? p.width : p.height});
            turns_.push_back(p.rotate / 90 % 4);
        }
    }

    Ink at(double x, double y) const {
        const double slack = 2.5 / kPixelsPerPoint;
        Ink ink = Ink::White;
        const auto add = [&](Ink i) {
            if (i == Ink::Dark || (i == Ink::Unsure && ink == Ink::White)) ink = i;
        };
        // A frame's stroke covers its rectangle grown by half the line
        // width, less the rectangle shrunk by as much.
        for (const Border& b : sheet_.borders) {
            const double h = b.line_width / 2, sure = 0.6 / kPixelsPerPoint;
            const double out = std::min({x - (b.x0 - h), b.x1 + h - x, y - (b.y0 - h), b.y1 + h - y});
            const double in = std::min({x - (b.x0 + h), b.x1 - h - x, y - (b.y0 + h), b.y1 - h - y});
            if (out > sure && in < -sure) {
                add(Ink::Dark);
            } else if (out > -slack && in < slack) {
                add(Ink::Unsure);
            }
        }
        for (size_t i = 0; i < sheet_.cells.size(); ++i) add(page_at(sheet_.cells[i], boxes_[i], turns_[i], x, y));
        return ink;
    }

private:
    // `turns`: the page's /Rotate, quarter turns clockwise: its squares lie
    // at the top-left corner of its unturned box.
    static Ink page_at(const Placement& cell, const PagePoints& box, int turns, double x, double y) {
        const double* m = cell.matrix;
        const double det = m[0] * m[3] - m[1] * m[2];
        const double scale = std::sqrt(std::abs(det));
        const double dx = x - m[4], dy = y - m[5];
        double u = (m[3] * dx - m[2] * dy) / det, v = (-m[1] * dx + m[0] * dy) / det;
        const double slack = 2.5 / kPixelsPerPoint / scale;
        double cut[4] = {0, 0, box.width, box.height};
        if (cell.clip_box) std::copy(cell.clip_box->begin(), cell.clip_box->end(), cut);
        cut[0] = std::max(cut[0], 0.0);
        cut[1] = std::max(cut[1], 0.0);
        cut[2] = std::min(cut[2], box.width);
        cut[3] = std::min(cut[3], box.height);
        // Signed distance inside a rectangle (negative outside).
        const auto inside = [&](double x0, double y0, double x1, double y1) {
            return std::min({u - x0, x1 - u, v - y0, y1 - v});
        };
        const double in_cut = inside(cut[0], cut[1], cut[2], cut[3]);
        if (in_cut < -slack) return Ink::White;
        if (in_cut < slack) return Ink::Unsure;
        const double in_box = inside(0, 0, box.width, box.height);
        if (in_box < 10 - slack) return Ink::Dark;
        if (in_box < 10 + slack) return Ink::Unsure;
        const double w = box.width, h = box.height;
        const double shown_u = u, shown_v = v;
        switch (turns) {
            case 1: std::tie(u, v) = std::pair{shown_v, w - shown_u}; break;
            case 2: std::tie(u, v) = std::pair{w - shown_u, h - shown_v}; break;
            case 3: std::tie(u, v) = std::pair{h - shown_v, shown_u}; break;
            default: break;
        }
        for (int k = 0; k <= cell.page + 1; ++k) {
            const double in_square = inside(40 + 20 * k, 40, 52 + 20 * k, 52);
            if (in_square > slack) return k <= cell.page ? Ink::Dark : Ink::White;
            if (in_square > -slack) return Ink::Unsure;
        }
        return Ink::White;
    }

    const Sheet& sheet_;
    std::vector<PagePoints> boxes_;
    std::vector<int> turns_;
};

class PdftopdfSheets : public test::CommandTest, public ::testing::WithParamInterface<PdftopdfCase> {};

// The sheets pdftopdf makes of a PDF of pages with known sizes, run as the
// scheduler runs a filter (job, user, title, copies, options, file; the PPD
// in the environment), and drawn at 600 dpi grey by mutool: every pixel the
// plan is sure of (2.5 pixels off every edge) shows what the plan puts
// there, so each page lies within 2 pixels of where its matrix puts its
// box, turned and cut as it says.
TEST_P(PdftopdfSheets, PagesLieWhereThePlanPutsThem) {
    if (access(kPdftopdf, X_OK) != 0) GTEST_SKIP() << kPdftopdf << " (cups-filters) is not installed";
    if (access("/usr/bin/mutool", X_OK) != 0) GTEST_SKIP() << "mutool (mupdf-tools) is not installed";
    const PdftopdfCase& c = GetParam();
    const fs::path input = root_ / "in.pdf", laid_out = root_ / "out.pdf", drawn = root_ / "drawn";
    test::write_file(input, pdf::document(c.pages));
    fs::create_directories(drawn);
    std::string options = c.options + " PageSize=" + c.paper.page_size;
    if (c.duplex) options += " sides=two-sided-long-edge";
    std::vector<std::string> env;
    if (c.paper.ppd) env.push_back("PPD=" DRAVLIN_PPD);
    {
        test::Child pdftopdf({kPdftopdf, "1", "user", "title", "1", options, input}, tmp(), laid_out,
                             root_ / "pdftopdf.err", -1, {}, env);
        const std::optional<int> status = pdftopdf.wait();
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << test::read_file(root_ / "pdftopdf.err");
    }
    const test::Outcome draw = run("/usr/bin/mutool", {"draw", "-q", "-r", "600", "-c", "gray", "-o",
                                                 (drawn / "sheet-%d.pgm").string(), laid_out.string()});
    ASSERT_TRUE(draw.exited(0)) << draw.err;

    std::vector<PagePoints> pages;
    for (const pdf::Page& p : c.pages) {
        pages.push_back(p.rotate % 180 ? PagePoints{p.height, p.width} : PagePoints{p.width, p.height});
    }
    const std::vector<LayoutPaper> papers(pages.size(), c.paper.paper);
    const std::vector<Sheet> sheets = lay_out_sheets(pages, papers, read(c.options), c.duplex);
    for (size_t s = 0;; ++s) {
        const fs::path file = drawn / ("sheet-" + std::to_string(s + 1) + ".pgm");
        if (!fs::exists(file)) {
            EXPECT_EQ(sheets.size(), s) << "pdftopdf made " << s << " sheets";
            break;
        }
        ASSERT_LT(s, sheets.size()) << "pdftopdf made more sheets than the plan";
        const test::Raster r = test::read_pgm(file);
        ASSERT_GT(r.width, 0u);
        const Sheet& sheet = sheets[s];
        if (!sheet.cells.empty()) {
            EXPECT_NEAR(r.width, c.paper.paper.width * kPixelsPerPoint, 2) << "sheet " << s + 1;
            EXPECT_NEAR(r.height, c.paper.paper.height * kPixelsPerPoint, 2) << "sheet " << s + 1;
        }
        const Expected expected(sheet, c.pages);
        size_t wrong = 0, checked = 0, dark = 0;
        std::string first;
        for (size_t y = 1; y < r.height; y += 3) {
            for (size_t x = 1; x < r.width; x += 3) {
                const Ink want = expected.at((x + 0.5) / kPixelsPerPoint, (y + 0.5) / kPixelsPerPoint);
                if (want == Ink::Unsure) continue;
                ++checked;
                dark += want == Ink::Dark;
                if ((want == Ink::Dark) != r.dark(x, y) && wrong++ == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                            (r.dark(x, y) ? "dark" : "white");
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "sheet " << s + 1 << ": " << wrong << " of " << checked << " pixels differ, first "
                             << first;
        if (sheet.cells.empty()) {
            EXPECT_EQ(dark, 0u) << "sheet " << s + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PdftopdfSheets, ::testing::ValuesIn(kPdftopdfCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin
