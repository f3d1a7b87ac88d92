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

#include "jobinfo/sheet_plan.h"

namespace dravlin {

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

// A sheet of the plan (jobinfo/sheet_plan.h: Placement, Border), and the
// page whose paper it is printed on (of the document, from 0).
struct Sheet : SheetPlan {
    int paper_of = 0;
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

}  // namespace dravlin
