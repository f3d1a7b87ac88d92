// The sheets of a job worked out step by step as pdftopdf (cups-filters
// 1.28) works them out, in its terms: PDF space (points, y up), a page as
// its box [0 0 w h] with a turn, the sheet as pdftopdf's "page" (the paper,
// or the paper turned a quarter when the pages go across it), turned back
// upright at the end. Each page's matrix is then written from its box as
// MuPDF bounds it (y down) to the upright sheet (y down).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "convert/sheet_layout.h"

namespace dravlin {

namespace {

using Options = SheetOptions;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The quarter turn pdftopdf gives landscape pages and sheets: its PPD's
// *LandscapeOrientation is Plus90, and without a PPD it turns the same way.
constexpr int kLandscapeTurn = 1;
// A placement this close to the plain one is the plain one.
constexpr double kPlainSlack = 2 * 72 / 25.4;

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// `m`, then `n`.
Affine then(const Affine& m, const Affine& n) {
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
Affine scaling(double s) { return {s, 0, 0, s, 0, 0}; }

std::pair<double, double> apply(const Affine& m, double x, double y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// The box [0 0 w h] turned `turns` quarter turns counter-clockwise (y up)
// and moved back to the origin: [0 0 w h] or [0 0 h w].
Affine turned_box(double w, double h, int turns) {
    switch ((turns % 4 + 4) % 4) {
        case 1: return {0, 1, -1, 0, h, 0};
        case 2: return {-1, 0, 0, -1, w, h};
        case 3: return {0, -1, 1, 0, 0, w};
        default: return {};
    }
}

// From y up to y down in a box of height h, and back.
Affine flipped(double h) { return {1, 0, 0, -1, 0, h}; }

struct Rect {
    double left, bottom, right, top;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

// pdftopdf's "page": the paper and its imageable area, in PDF space.
struct Frame {
    double width, height;
    Rect area;
};

// orientation-requested as pdftopdf's quarter turns counter-clockwise.
int orientation_turns(int requested) {
    switch (requested) {
        case 4: return 1;
        case 5: return 3;
        case 6: return 2;
        default: return 0;
    }
}

// pdftopdf's rotation of a rectangle's edges (NaN where not given) within a
// box of pw x ph, by `turns` quarter turns.
Rect turn_edges(Rect r, int turns, double pw, double ph) {
    if (turns >= 2) {
        std::swap(r.top, r.bottom);
        std::swap(r.left, r.right);
    }
    if (turns % 2 == 1) {
        r = {r.top, r.left, r.bottom, r.right};
        std::swap(pw, ph);
    }
    if (turns == 1 || turns == 2) {
        r.left = pw - r.left;
        r.right = pw - r.right;
    }
    if (turns == 3 || turns == 2) {
        r.top = ph - r.top;
        r.bottom = ph - r.bottom;
    }
    return r;
}

// The paper as pdftopdf takes it: the imageable area of the PPD, or the
// margins the job gives (from the edges of the page as it sees it,
// turned onto the paper with the orientation).
Frame frame_of(const LayoutPaper& p, const Options& o) {
    Frame f{p.width, p.height, {p.left, p.bottom, p.width - p.right, p.height - p.top}};
    const Options::Margins& m = o.margins;
    Rect given{m.left.value_or(kNaN), m.bottom.value_or(kNaN), m.right.value_or(kNaN), m.top.value_or(kNaN)};
    const int turns = orientation_turns(o.orientation);
    const bool across = turns % 2 == 1;
    given.right = (across ? f.height : f.width) - given.right;
    given.top = (across ? f.width : f.height) - given.top;
    given = across ? turn_edges(given, turns, f.height, f.width) : turn_edges(given, turns, f.width, f.height);
    for (auto [edge, from] : {std::pair{&f.area.left, given.left}, std::pair{&f.area.bottom, given.bottom},
                              std::pair{&f.area.right, given.right}, std::pair{&f.area.top, given.top}}) {
        if (!std::isnan(from)) *edge = from;
    }
    return f;
}

// A page as pdftopdf handles it: its box, the part of it drawn (its trim
// box; all of it unless cut to the paper) and the quarter turns it gets.
struct Page {
    double width, height;
    Rect trim;
    int turns = 0;
    // Its box as placed: the trim box, turned.
    double placed_width() const { return turns % 2 ? trim.height() : trim.width(); }
    double placed_height() const { return turns % 2 ? trim.width() : trim.height(); }
};

double sane_length(double v) { return std::isfinite(v) && v > 0.01 ? std::min(v, 1e6) : 0.01; }

// pdftopdf's test for a page too large for the paper: 2 % above it, in
// either orientation, as it reckons it (in float, cut to whole points).
bool too_large(const Page& p, const Frame& f) {
    const auto cut = [](double v) { return static_cast<int>(static_cast<float>(v) * 100.0f / 102.0f); };
    const int w = cut(p.width), h = cut(p.height);
    const float pw = static_cast<float>(f.width), ph = static_cast<float>(f.height);
    return (w > pw || h > ph) && (h > pw || w > ph);
}

// Whether the paper has margins, as pdftopdf tells: not when its size in
// float equals its imageable area cut to whole points.
bool margins_defined(const Frame& f) {
    const int pw = static_cast<int>(static_cast<float>(f.area.right) - static_cast<float>(f.area.left));
    const int ph = static_cast<int>(static_cast<float>(f.area.top) - static_cast<float>(f.area.bottom));
    return !(static_cast<float>(f.width) == pw && static_cast<float>(f.height) == ph);
}

// Auto and AutoFit settled: Fit, Fill or None.
Options::Scaling settled_scaling(const Options& o, const std::vector<Page>& pages, const std::vector<Frame>& frames) {
    using S = Options::Scaling;
    if (o.scaling != S::Auto && o.scaling != S::AutoFit) return o.scaling;
    bool large = o.fidelity;
    for (size_t i = 0; i < pages.size(); ++i) large = large || too_large(pages[i], frames[i]);
    if (!large) return S::None;
    return o.scaling == S::AutoFit || margins_defined(frames[0]) ? S::Fit : S::Fill;
}

// Cuts the page to the paper's area (None) or to the largest part of it of
// the area's shape (Fill), with the area turned like the page's box, where
// `position` says.
void cut_to_paper(Page* p, const Rect& area, const Options& o, bool fill) {
    double aw = area.width(), ah = area.height();
    const bool page_across = p->width > p->height;
    const bool swap = o.auto_rotate ? (page_across ? aw <= ah : aw > ah) : orientation_turns(o.orientation) % 2 == 1;
    if (swap) std::swap(aw, ah);
    double w = aw, h = ah;
    if (fill) {
        if (p->width * ah / aw <= p->height) {
            w = p->width;
            h = p->width * ah / aw;
        } else {
            w = p->height * aw / ah;
            h = p->height;
        }
    }
    double x = (p->width - w) / 2, y = (p->height - h) / 2;
    if (o.position_x != 0) x = o.position_x < 0 ? 0 : 2 * x;
    if (o.position_y != 0) y = o.position_y < 0 ? 0 : 2 * y;
    p->trim = {x, y, x + w, y + h};
}

// How pages go on a sheet of one paper, as pdftopdf sets it up.
struct Grid {
    int across = 1, down = 1;
    bool by_rows = true;    // the first axis of number-up-layout is across
    bool from_left = true;  // lr (else rl)
    bool from_top = true;   // tb (else bt)
    bool turned = false;    // the pages go across a sheet turned a quarter
    double cells_width = 0, cells_height = 0;  // the area the cells share
    double x = 0, y = 0;    // its corner on the sheet
    Frame sheet{};          // the sheet as PDF space has it (turned, when `turned`)
    int sheet_turns = 0;    // the sheet's /Rotate, as quarter turns counter-clockwise
    int count() const { return across * down; }
};

Grid grid_for(const Frame& paper, const Options& o, bool fit) {
    Grid g;
    switch (o.number_up) {
        case 2: g = {.across = 2, .down = 1, .turned = true}; break;
        case 3: g = {.across = 3, .down = 1, .turned = true}; break;
        case 4: g = {.across = 2, .down = 2}; break;
        case 6: g = {.across = 3, .down = 2, .turned = true}; break;
        case 8: g = {.across = 4, .down = 2, .turned = true}; break;
        case 9: g = {.across = 3, .down = 3}; break;
        case 10: g = {.across = 5, .down = 2, .turned = true}; break;
        case 12: g = {.across = 3, .down = 4}; break;
        case 15: g = {.across = 5, .down = 3, .turned = true}; break;
        case 16: g = {.across = 4, .down = 4}; break;
        default: break;
    }
    const std::string& layout = o.number_up_layout;
    g.by_rows = layout[0] == 'l' || layout[0] == 'r';
    const std::string across_part = g.by_rows ? layout.substr(0, 2) : layout.substr(2, 2);
    const std::string down_part = g.by_rows ? layout.substr(2, 2) : layout.substr(0, 2);
    g.from_left = across_part == "lr";
    g.from_top = down_part == "tb";
    if (paper.width > paper.height) std::swap(g.across, g.down);
    const bool several = g.count() > 1;
    g.sheet = paper;
    const bool whole_paper = !several && !fit;
    g.cells_width = whole_paper ? paper.width : paper.area.width();
    g.cells_height = whole_paper ? paper.height : paper.area.height();
    g.sheet_turns = orientation_turns(o.orientation);
    if (g.sheet_turns % 2 == 1) {
        std::swap(g.across, g.down);
        g.turned = !g.turned;
        g.sheet_turns -= kLandscapeTurn;
    }
    if (g.turned) {
        g.sheet_turns += kLandscapeTurn;
        if (several || fit) {
            g.x = paper.height - paper.area.top;
            g.y = paper.area.left;
        }
        std::swap(g.sheet.width, g.sheet.height);
        std::swap(g.cells_width, g.cells_height);
    } else if (several || fit) {
        g.x = paper.area.left;
        g.y = paper.area.bottom;
    }
    g.sheet_turns = (g.sheet_turns % 4 + 4) % 4;
    return g;
}

// A page's place on its sheet (PDF space) and the scale pdftopdf works out
// for its cell (which its frames go by, even when it is placed otherwise).
struct Spot {
    double x, y, scale, cell_scale;
};

Spot spot_in_grid(const Grid& g, int index, const Page& p, bool cut_only) {
    int col = g.by_rows ? index % g.across : index / g.down;
    int row = g.by_rows ? index / g.across : index % g.down;
    if (!g.from_left) col = g.across - 1 - col;
    if (g.from_top) row = g.down - 1 - row;
    const double cw = g.cells_width / g.across, ch = g.cells_height / g.down;
    const double pw = p.placed_width(), ph = p.placed_height();
    const double sx = cw / pw, sy = ch / ph;
    Spot s{col * cw, row * ch, std::min(sx, sy), std::min(sx, sy)};
    if (sx > sy) {
        s.x += (cw - pw * sy) / 2;
    } else {
        s.y += (ch - ph * sx) / 2;
    }
    s.x += g.x;
    s.y += g.y;
    if (cut_only && g.count() == 1) {
        // Centred at its own size (pdftopdf crosses x and y when the page
        // and the sheet differ in orientation).
        const double w = g.sheet.width, h = g.sheet.height;
        if ((h - w) * (ph - pw) < 0) {
            s.x = (h - pw) / 2 + g.x;
            s.y = (w - ph) / 2 + g.y;
        } else {
            s.x = (w - pw) / 2 + g.x;
            s.y = (h - ph) / 2 + g.y;
        }
        s.scale = 1;
    }
    return s;
}

// From the page's box (y down) to the upright sheet (y down).
Affine page_to_sheet(const Page& p, const Spot& s, const Grid& g, bool mirror) {
    Affine m = flipped(p.height);
    m = then(m, translation(-p.trim.left, -p.trim.bottom));
    m = then(m, turned_box(p.trim.width(), p.trim.height(), p.turns));
    m = then(m, scaling(s.scale));
    m = then(m, translation(s.x, s.y));
    if (mirror) m = then(m, {-1, 0, 0, 1, g.sheet.width, 0});
    m = then(m, turned_box(g.sheet.width, g.sheet.height, g.sheet_turns));
    const bool across = g.sheet_turns % 2 == 1;
    return then(m, flipped(across ? g.sheet.width : g.sheet.height));
}

// The rectangle [x0 x1] x [y0 y1] of the page's box (y down) on the sheet.
Rect on_sheet(const Affine& m, double x0, double y0, double x1, double y1) {
    Rect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double x : {x0, x1}) {
        for (const double y : {y0, y1}) {
            const auto [u, v] = apply(m, x, y);
            r = {std::min(r.left, u), std::min(r.bottom, v), std::max(r.right, u), std::max(r.top, v)};
        }
    }
    return r;
}

// page-border: frames 2.25 points inside the page's trim box (and another
// 2 points further in), their line widths 0.24 or 0.5 points, all reckoned
// at the cell's scale.
void add_frames(const Affine& m, const Page& p, const Spot& s, Options::BorderKind kind, std::vector<Border>* out) {
    using K = Options::BorderKind;
    if (kind == K::None) return;
    const bool thick = kind == K::SingleThick || kind == K::DoubleThick;
    const int frames = kind == K::Double || kind == K::DoubleThick ? 2 : 1;
    const double unit = s.scale / s.cell_scale;  // a point of the cell, on the sheet
    for (int i = 0; i < frames; ++i) {
        const double in = (2.25 + 2 * i) / s.cell_scale;
        const double top = p.height - p.trim.top;  // the trim box, y down
        const double bottom = p.height - p.trim.bottom;
        const Rect r = on_sheet(m, p.trim.left + in, top + in, p.trim.right - in, bottom - in);
        out->push_back({r.left, r.bottom, r.right, r.top, (thick ? 0.5 : 0.24) * unit});
    }
}

// The program's own placement of a page on a sheet of w x h: at the
// top-left corner, a landscape page on a portrait sheet turned a quarter
// counter-clockwise.
Affine plain_placement(double pw, double ph, double w, double h) {
    if (pw > ph && w < h) return {0, -1, 1, 0, 0, pw};
    return {};
}

bool near_plain(const Affine& m, double pw, double ph, const LayoutPaper& paper) {
    const Affine plain = plain_placement(pw, ph, paper.width, paper.height);
    for (const double x : {0.0, pw}) {
        for (const double y : {0.0, ph}) {
            const auto [u, v] = apply(m, x, y);
            const auto [pu, pv] = apply(plain, x, y);
            if (std::hypot(u - pu, v - pv) > kPlainSlack) return false;
        }
    }
    return true;
}

bool kept(const Options& o, int sheet_number) {
    if (o.page_set == Options::PageSet::Odd && sheet_number % 2 == 0) return false;
    if (o.page_set == Options::PageSet::Even && sheet_number % 2 == 1) return false;
    if (o.ranges.empty()) return true;
    for (const auto& [first, last] : o.ranges) {
        if (sheet_number >= first && sheet_number <= last) return true;
    }
    return false;
}

}  // namespace

std::vector<Sheet> lay_out_sheets(const std::vector<PagePoints>& pages,
                                  const std::vector<LayoutPaper>& paper_of_page, const SheetOptions& options,
                                  bool duplex) {
    using S = Options::Scaling;
    if (pages.empty() || paper_of_page.size() != pages.size()) return {};
    const Options& o = options;
    const int n = static_cast<int>(pages.size());

    std::vector<Frame> frames;
    std::vector<Page> placed;
    for (int i = 0; i < n; ++i) {
        frames.push_back(frame_of(paper_of_page[i], o));
        const double w = sane_length(pages[i].width), h = sane_length(pages[i].height);
        Page p{w, h, {0, 0, w, h}};
        // Pages are turned to the orientation of the sheet the job asks for.
        const Frame& f = frames.back();
        const bool sheet_across = (f.width > f.height) == (orientation_turns(o.orientation) % 2 == 0);
        if (o.auto_rotate && (w > h) != sheet_across) p.turns = kLandscapeTurn;
        placed.push_back(p);
    }

    const S scaling = settled_scaling(o, placed, frames);
    if (scaling == S::None) {
        // Cut, not scaled: the cells share the whole paper, margins or not.
        for (Frame& f : frames) f.area = {0, 0, f.width, f.height};
    }
    if (scaling == S::None || scaling == S::Fill) {
        for (int i = 0; i < n; ++i) cut_to_paper(&placed[i], frames[i].area, o, scaling == S::Fill);
    }
    const bool fit = scaling == S::Fit || scaling == S::Fill;

    std::vector<Sheet> sheets;
    const int per_sheet = grid_for(frames[0], o, fit).count();
    int kept_count = 0;
    int last_paper = 0;
    for (int first = 0, number = 1; first < n; first += per_sheet, ++number) {
        if (!kept(o, number)) continue;
        const Grid grid = grid_for(frames[first], o, fit);
        Sheet sheet;
        sheet.paper_of = first;
        for (int k = 0; k < per_sheet && first + k < n; ++k) {
            const int index = first + k;
            const Page& p = placed[index];
            const Spot spot = spot_in_grid(grid, k, p, scaling == S::None);
            const Affine m = page_to_sheet(p, spot, grid, o.mirror);
            add_frames(m, p, spot, o.border, &sheet.borders);
            Placement cell;
            cell.page = index;
            cell.plain = near_plain(m, p.width, p.height, paper_of_page[first]);
            const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
            std::copy(values, values + 6, cell.matrix);
            cell.clip = true;
            if (p.trim.left != 0 || p.trim.bottom != 0 || p.trim.right != p.width || p.trim.top != p.height) {
                cell.clip_box = std::array<double, 4>{p.trim.left, p.height - p.trim.top, p.trim.right,
                                                      p.height - p.trim.bottom};
            }
            sheet.cells.push_back(cell);
        }
        sheets.push_back(std::move(sheet));
        ++kept_count;
        last_paper = first;
    }
    // A blank sheet evens the count for two-sided printing in reverse order,
    // and (as pdftopdf has it, one-sided too) for the even pages.
    if ((duplex && o.reverse) || o.page_set == Options::PageSet::Even) {
        if (kept_count % 2 == 1) {
            Sheet blank;
            blank.paper_of = last_paper;
            sheets.push_back(blank);
        }
    }
    if (o.reverse) std::reverse(sheets.begin(), sheets.end());
    return sheets;
}

}  // namespace dravlin
