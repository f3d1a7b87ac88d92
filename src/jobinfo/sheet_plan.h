// The sheet plan: which pages of the document each sheet of the job holds,
// and where on the sheet each one lies. Without a plan, sheet n is page n of
// the document, placed as the page records say; with one, page record n
// gives sheet n its paper and the plan its pages. The plan file is text, a
// line an item:
//
//   dravlin-sheets 1
//   sheet
//   page 3 plain                       page 3 placed as without a plan
//   page 1 0.5 0 0 0.5 10 20 clip      page 1 with the matrix a b c d e f,
//                                      cut at its box
//   page 2 1 0 0 1 0 0 clip 5 0 90 80  page 2 cut at that part of its box
//   border 10 20 300 400 1             a frame x0 y0 x1 y1, its line width
//   sheet                              a blank sheet
//
// Pages are counted from 1; lengths are points. The file is written by the
// front ends and read by the program, which checks every field.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace dravlin {

// One page on a sheet.
struct Placement {
    int page = 0;  // of the document, from 0
    // Placed as a job without a plan places it: its top-left corner on the
    // sheet's, a landscape page on a portrait sheet turned a quarter turn
    // counter-clockwise. Then `matrix` is not used.
    bool plain = false;
    // From the page's box (points, origin at its top-left corner, y down) to
    // the sheet (points, origin at its top-left corner, y down):
    // x' = a x + c y + e, y' = b x + d y + f, as {a, b, c, d, e, f}.
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    // Whether what the page draws outside its box is cut at the box, so that
    // it cannot reach a neighbour on the sheet.
    bool clip = false;
    // With `clip`, the part of its box it is cut at instead of the whole box
    // (a page cut to the paper): x0 y0 x1 y1 in the points of the box, as
    // `matrix` takes them.
    std::optional<std::array<double, 4>> clip_box;
};

// A frame around a page's cell: the rectangle's edges stroked in black, in
// sheet points.
struct Border {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double line_width = 0;
};

struct SheetPlan {
    std::vector<Placement> cells;  // none: a blank sheet
    std::vector<Border> borders;
};

// What a plan may hold: sheets, pages and frames on one sheet, the file's
// size.
constexpr size_t kMaxPlanSheets = size_t{1} << 20;
constexpr size_t kMaxSheetItems = 64;
constexpr size_t kMaxPlanBytes = size_t{64} << 20;

// The plan file's path, from the command line; empty without a plan.
extern char16_t g_szSheetPlanFileName[platform::kPathCapacity];

// The text of a plan file for `sheets`; numbers are written so that they
// read back exactly.
std::string sheet_plan_text(const std::vector<SheetPlan>& sheets);

// Reads a plan file's text into *sheets; false, with the line and the
// reason in *error, when it is not a plan: a number that is no number, out
// of its range (a matrix's scale and turn within 1000, its offset and the
// frames and a cell's clip box within 10^6 points, a clip box not empty, a
// line width above 0 and within 1000), more
// than kMaxPlanSheets sheets or kMaxSheetItems items on a sheet.
bool parse_sheet_plan(std::string_view text, std::vector<SheetPlan>* sheets, std::string* error);

// The plan file at `path` (a regular file of at most kMaxPlanBytes), read
// as parse_sheet_plan() reads it.
bool load_sheet_plan(const char16_t* path, std::vector<SheetPlan>* sheets, std::string* error);

}  // namespace dravlin
