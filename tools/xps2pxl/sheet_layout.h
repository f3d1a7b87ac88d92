// The pages of a document laid out on sheets as cups-filters' pdftopdf lays
// them out for the same job options: the pages chosen (page-ranges,
// page-set), their order (outputorder), how many go on a sheet and where
// (number-up, number-up-layout, page-border), how each is scaled
// (fit-to-page, print-scaling), turned (orientation-requested, landscape)
// and mirrored (mirror). Only the plan is made here; the program draws
// each page with its matrix straight from the document.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravlin::xps2pxl {

// A page's box as MuPDF bounds it (a PDF page's crop box with /Rotate
// applied), in points.
struct PagePoints {
    double width = 0;
    double height = 0;
};

// A sheet's paper, upright, in points, and the margins of its imageable
// area, in points from each edge.
struct LayoutPaper {
    double width = 0;
    double height = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
};

// The job options that lay out pages, as CUPS names them and gives them to
// a filter (name to value).
using LayoutOptionMap = std::map<std::string, std::string>;

// One page on a sheet.
struct Placement {
    int page = 0;  // of the document, from 0
    // Placed as a job without layout options places it: its top-left corner
    // on the sheet's, a landscape page on a portrait sheet turned a quarter
    // turn counter-clockwise. Then `matrix` is not used.
    bool plain = false;
    // From the page's box (points, origin at its top-left corner, y down) to
    // the sheet (points, origin at its top-left corner, y down):
    // x' = a x + c y + e, y' = b x + d y + f, as {a, b, c, d, e, f}.
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    // Whether what the page draws outside its box is cut at the box (as
    // pdftopdf's form of the page cuts it), so that it cannot reach a
    // neighbour on the sheet.
    bool clip = false;
};

// A frame drawn around a page's cell (page-border): the rectangle's edges
// stroked in black, in sheet points.
struct Border {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double line_width = 0;
};

struct Sheet {
    // The page whose paper the sheet is printed on (of the document, from 0).
    int paper_of = 0;
    std::vector<Placement> cells;  // none: a blank sheet
    std::vector<Border> borders;
};

// The layout options of a job, read and checked.
struct SheetOptions {
    // page-ranges: the sheets kept, from 1, each range's first and last, in
    // ascending order; empty: every sheet. With number-up above 1 they count
    // sheets, not pages, as pdftopdf counts them (so does page-set).
    std::vector<std::pair<int, int>> ranges;
    enum class PageSet { All, Odd, Even } page_set = PageSet::All;
    bool reverse = false;  // outputorder=reverse (or output-order, page-delivery)
    int number_up = 1;     // 1, 2, 3, 4, 6, 8, 9, 10, 12, 15 or 16
    std::string number_up_layout = "lrtb";
    enum class BorderKind { None, Single, SingleThick, Double, DoubleThick } border = BorderKind::None;
    // print-scaling (fit-to-page=true is Fit, fill=true Fill, crop-to-fit=true None)
    enum class Scaling { Auto, AutoFit, Fit, Fill, None } scaling = Scaling::Auto;
    // ipp-attribute-fidelity=true: Auto and AutoFit scale every page to fit.
    bool fidelity = false;
    int orientation = 3;  // orientation-requested: 3 portrait, 4 landscape, 5 reverse landscape, 6 reverse portrait
    bool mirror = false;
    // position: where a page cut to the paper (Fill, None) is cut, -1 left
    // or bottom, 0 the centre, 1 right or top.
    int position_x = 0;
    int position_y = 0;
    // page-left, page-right, page-top, page-bottom (points), or
    // media-*-margin (hundredths of a millimetre, kept here as points):
    // the imageable area's margins in place of the paper's, from the edges
    // of the page as the job sees it (turned with orientation-requested).
    struct Margins {
        std::optional<double> left, right, top, bottom;
    } margins;
    // pdfAutoRotate, pdftopdfAutoRotate: pages whose orientation differs
    // from the paper's are turned a quarter turn to match it.
    bool auto_rotate = true;
};

// Reads the layout options out of `options` (the others are passed over);
// nullopt, with a one-line reason in *error naming the option and its
// value, for a value pdftopdf would not take either.
std::optional<SheetOptions> read_sheet_options(const LayoutOptionMap& options, std::string* error);

// Whether `options` change anything about the pages: false for a job that
// asks for none of them, or only for values that leave every page as it is
// (the scheduler sends number-up=1 with every job).
bool changes_layout(const SheetOptions& options);

// The sheets of a document of `pages`, each sheet on the paper of its first
// page, `paper_of_page[i]` being the paper page i goes on; `duplex` as the
// job prints (pdftopdf adds a blank sheet in some orders of a two-sided
// job). Empty when the options choose none of the pages.
std::vector<Sheet> lay_out_sheets(const std::vector<PagePoints>& pages,
                                  const std::vector<LayoutPaper>& paper_of_page, const SheetOptions& options,
                                  bool duplex);

}  // namespace dravlin::xps2pxl
