// The layout options of a job read as pdftopdf (cups-filters 1.28) reads
// them, with every value it would refuse, or take and then not carry out,
// refused here with its reason.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "convert/sheet_layout.h"

namespace dravlin {

namespace {

// The option named `name` (compared without regard to case, as CUPS
// compares option names); null when the job does not give it.
const std::string* find_option(const LayoutOptionMap& options, const char* name) {
    // The map sorts its keys with regard to case, so a plain lookup would miss other spellings and
    // each key is compared in turn. If a job gives two spellings of one name, the first in the
    // map's order is read: "Mirror" comes before "mirror".
    for (const auto& [key, value] : options) {
        if (strcasecmp(key.c_str(), name) == 0) return &value;
    }
    return nullptr;
}

bool same(const std::string& value, const char* word) { return strcasecmp(value.c_str(), word) == 0; }

// Reading goes on while every value is taken; the first refusal is kept.
class Reader {
public:
    // Both arguments are kept by reference or pointer, so they must outlive the reader. `error`
    // may be null; the refusal is then recorded in ok_ alone.
    Reader(const LayoutOptionMap& options, std::string* error) : options_(options), error_(error) {}

    // The pointer leads into the job's own map, so it holds only as long as that map is left
    // unchanged.
    const std::string* get(const char* name) const { return find_option(options_, name); }

    bool ok() const { return ok_; }

    // Refuses option `name` (named as the job spells it).
    void refuse(const char* name, const std::string& value, const std::string& why) {
        if (!ok_) return;
        // Nothing sets this back to true, so one refusal makes the whole reading fail, whatever
        // the later options hold.
        ok_ = false;
        std::string spelt = name;
        for (const auto& option : options_) {
            if (strcasecmp(option.first.c_str(), name) == 0) spelt = option.first;
        }
        if (error_) *error_ = spelt + "=" + value + ": " + why;
    }

    // A yes/no option: true, yes, on or false, no, off (CUPS writes a
    // bare option as true, and "noname" as name=false).
    std::optional<bool> boolean(const char* name) {
        // Absent and refused both come back as nullopt, so a caller can put its default in with
        // value_or; the refusal is not lost, as ok_ remembers it. An empty value matches none of
        // the words and is refused.
        const std::string* value = get(name);
        if (!value) return std::nullopt;
        for (const char* yes : {"true", "yes", "on"}) {
            if (same(*value, yes)) return true;
        }
        for (const char* no : {"false", "no", "off"}) {
            if (same(*value, no)) return false;
        }
        refuse(name, *value, "not true or false");
        return std::nullopt;
    }

    // A whole number in [low, high]; nullopt when absent or refused.
    std::optional<int> integer(const char* name, int low, int high) {
        const std::string* value = get(name);
        if (!value) return std::nullopt;
        const std::optional<long> n = whole(*value);
        // The bounds are tested on the long, before it is narrowed to int.
        if (!n || *n < low || *n > high) {
            refuse(name, *value, "not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
            return std::nullopt;
        }
        return static_cast<int>(*n);
    }

    // A length, at least 0 and below 10^5; nullopt when absent or refused.
    std::optional<double> length(const char* name) {
        const std::string* value = get(name);
        if (!value) return std::nullopt;
        // strtod sets errno on overflow but does not clear it on success, so an older error would
        // otherwise refuse a good value.
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(value->c_str(), &end);
        // The end must be the end of the text, so "10mm" is refused. An empty text would pass that
        // test and read as 0, hence its own check. strtod also takes "inf" and "nan", which
        // isfinite turns away.
        if (value->empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0 || v >= 1e5) {
            refuse(name, *value, "not a length from 0 to 100000");
            return std::nullopt;
        }
        return v;
    }

    // Digits only, at most INT_MAX (the scheduler writes an open range of
    // IPP's page-ranges as N-2147483647).
    static std::optional<long> whole(const std::string& text) {
        // INT_MAX has ten digits, so a longer text is refused before strtol sees it, even one that
        // is long only through leading zeros.
        if (text.empty() || text.size() > 10) return std::nullopt;
        for (const char c : text) {
            // strtol would take leading spaces and a sign; here they make the text no number,
            // which also keeps a stray second dash in a range from being read as a minus.
            if (c < '0' || c > '9') return std::nullopt;
        }
        const long n = std::strtol(text.c_str(), nullptr, 10);
        if (n > INT_MAX) return std::nullopt;
        return n;
    }

private:
    const LayoutOptionMap& options_;
    std::string* error_;
    bool ok_ = true;
};

// page-ranges: "1-3,7,10-" as IPP gives them to a filter; pdftopdf reads
// "-5" as 1-5. Ranges must ascend without overlapping, as the scheduler
// requires of IPP's page-ranges (pdftopdf mends overlapping ones wrongly).
void read_ranges(Reader& r, SheetOptions* o) {
    const std::string* value = r.get("page-ranges");
    if (!value) return;
    const auto refuse = [&](const std::string& why) { r.refuse("page-ranges", *value, why); };
    // "1-3,7,10-" becomes {1,3}, {7,7} and {10,INT_MAX}. `at` is where the current item starts and
    // `last` is the end of the range before it, 0 at first.
    size_t at = 0;
    int last = 0;
    while (true) {
        const size_t comma = value->find(',', at);
        // After a trailing comma `at` equals the length of the text; substr then gives an empty
        // item, which is refused below as no number.
        const std::string item = value->substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dash = item.find('-');
        std::optional<long> first = Reader::whole(dash == std::string::npos ? item : item.substr(0, dash));
        std::optional<long> second = first;
        if (dash != std::string::npos) {
            // With the dash in front, the part before it is empty and was read as nullopt, so the
            // start is put in here. A lone "-" thus means every sheet.
            if (dash == 0) first = 1;
            const std::string tail = item.substr(dash + 1);
            second = tail.empty() ? std::optional<long>(INT_MAX) : Reader::whole(tail);
        }
        // This test comes first because the ones after it dereference both ends.
        if (!first || !second) return refuse("not a list of pages and ranges such as 1-3,7,10-");
        if (*first < 1) return refuse("pages are counted from 1");
        if (*second < *first) return refuse("a range ends before it begins");
        // Ranges may touch but not share a sheet: "1-3,4-5" is taken, "1-3,3-5" is not. After an
        // open range `last` is INT_MAX, so nothing can follow it.
        if (*first <= last) return refuse("the ranges do not ascend apart from each other");
        o->ranges.emplace_back(static_cast<int>(*first), static_cast<int>(*second));
        last = static_cast<int>(*second);
        if (comma == std::string::npos) return;
        at = comma + 1;
    }
}

void read_order(Reader& r, SheetOptions* o) {
    // pdftopdf takes the first of these that the job gives.
    for (const char* name : {"OutputOrder", "output-order", "page-delivery"}) {
        const std::string* value = r.get(name);
        if (!value) continue;
        if (same(*value, "reverse") || same(*value, "reverse-order")) {
            o->reverse = true;
        } else if (!same(*value, "normal") && !same(*value, "same-order") && !same(*value, "same-order-face-down") &&
                   !same(*value, "same-order-face-up")) {
            r.refuse(name, *value, "the order is normal or reverse");
        }
        // The first name given settles the order, even if its value was refused or asks for the
        // normal order; the names after it are not looked at.
        return;
    }
}

void read_number_up(Reader& r, SheetOptions* o) {
    if (const std::optional<int> n = r.integer("number-up", 1, 16)) {
        // grid_for has no grid for these counts and would fall back to one page on a sheet, so
        // they are stopped here although they lie within 1 to 16.
        if (*n == 5 || *n == 7 || *n == 11 || *n == 13 || *n == 14) {
            r.refuse("number-up", std::to_string(*n), "pages go 1, 2, 3, 4, 6, 8, 9, 10, 12, 15 or 16 to a sheet");
        } else {
            o->number_up = *n;
        }
    }
    if (const std::string* value = r.get("number-up-layout")) {
        // Two of lr, rl, tb, bt, one across and one down.
        const auto axis = [](char a, char b) {
            // Setting this bit makes an ASCII capital small, so "LRtb" is read like "lrtb".
            a = static_cast<char>(a | 0x20);
            b = static_cast<char>(b | 0x20);
            // 1 stands for a pair that runs across, 2 for one that runs down, 0 for anything else.
            if ((a == 'l' && b == 'r') || (a == 'r' && b == 'l')) return 1;
            if ((a == 't' && b == 'b') || (a == 'b' && b == 't')) return 2;
            return 0;
        };
        // The length is tested first, as the rest reads four characters. The two pairs must differ
        // in axis: "lrrl" gives 1 and 1 and is refused.
        if (value->size() != 4 || axis((*value)[0], (*value)[1]) == 0 || axis((*value)[2], (*value)[3]) == 0 ||
            axis((*value)[0], (*value)[1]) == axis((*value)[2], (*value)[3])) {
            r.refuse("number-up-layout", *value, "not one of lrtb, lrbt, rltb, rlbt, tblr, tbrl, btlr, btrl");
        } else {
            // Stored in small letters because grid_for compares the pairs exactly. The default
            // layout has to be cleared first, since the letters are appended.
            o->number_up_layout.clear();
            for (const char c : *value) o->number_up_layout += static_cast<char>(c | 0x20);
        }
    }
    if (const std::string* value = r.get("page-border")) {
        using B = SheetOptions::BorderKind;
        const std::pair<const char*, B> kinds[] = {{"none", B::None},
                                                   {"single", B::Single},
                                                   {"single-thick", B::SingleThick},
                                                   {"double", B::Double},
                                                   {"double-thick", B::DoubleThick}};
        bool known = false;
        for (const auto& [word, kind] : kinds) {
            if (same(*value, word)) {
                o->border = kind;
                known = true;
            }
        }
        if (!known) r.refuse("page-border", *value, "not none, single, single-thick, double or double-thick");
    }
}

// print-scaling, or without it fitplot (or fit-to-page, or
// ipp-attribute-fidelity: the first given), fill and crop-to-fit.
void read_scaling(Reader& r, SheetOptions* o) {
    using S = SheetOptions::Scaling;
    // Read ahead of print-scaling, which may return early: with Auto or AutoFit the layout still
    // looks at this flag and then scales the pages.
    o->fidelity = r.boolean("ipp-attribute-fidelity").value_or(false);
    if (const std::string* value = r.get("print-scaling")) {
        const std::pair<const char*, S> modes[] = {
            {"auto", S::Auto}, {"auto-fit", S::AutoFit}, {"fit", S::Fit}, {"fill", S::Fill}, {"none", S::None}};
        for (const auto& [word, mode] : modes) {
            if (same(*value, word)) {
                o->scaling = mode;
                // Once print-scaling is given, the older options below are neither used nor
                // checked.
                return;
            }
        }
        r.refuse("print-scaling", *value, "not auto, auto-fit, fit, fill or none");
        return;
    }
    bool fit = false;
    for (const char* name : {"fitplot", "fit-to-page", "ipp-attribute-fidelity"}) {
        if (r.get(name)) {
            fit = r.boolean(name).value_or(false);
            // The first name present decides even when it says false: fitplot=false with
            // fit-to-page=true leaves `fit` false.
            break;
        }
    }
    // When several are true, crop-to-fit goes before fill, and fill before fit. With none of them
    // true the scaling stays at its default, Auto.
    if (r.boolean("crop-to-fit").value_or(false)) {
        o->scaling = S::None;
    } else if (r.boolean("fill").value_or(false)) {
        o->scaling = S::Fill;
    } else if (fit) {
        o->scaling = S::Fit;
    }
}

// landscape (any value but false) wins over orientation-requested, which
// pdftopdf then does not read: both given, they must agree.
void read_orientation(Reader& r, SheetOptions* o) {
    const std::optional<int> requested = r.integer("orientation-requested", 3, 6);
    if (requested) o->orientation = *requested;
    if (const std::string* value = r.get("landscape")) {
        // A bare landscape with an empty value counts as true; it must not reach boolean(), which
        // would refuse it.
        const std::optional<bool> landscape = value->empty() ? std::optional<bool>(true) : r.boolean("landscape");
        if (!landscape) return;
        const int by_landscape = *landscape ? 4 : 3;
        // The numbers must be equal, not merely both landscape: landscape=true agrees with 4 but
        // not with 5, and landscape=false only with 3.
        if (requested && *requested != by_landscape) {
            r.refuse("landscape", *value,
                     "says otherwise than orientation-requested=" + std::to_string(*requested) + ", which it overrides");
            return;
        }
        o->orientation = by_landscape;
    }
}

void read_position(Reader& r, SheetOptions* o) {
    const std::string* value = r.get("position");
    if (!value) return;
    // Each place is horizontal, then vertical, with -1 for left or bottom and 1 for right or top,
    // so "top-left" is {-1, 1}.
    const std::pair<const char*, std::pair<int, int>> places[] = {
        {"center", {0, 0}},       {"top", {0, 1}},          {"bottom", {0, -1}},
        {"left", {-1, 0}},        {"right", {1, 0}},        {"top-left", {-1, 1}},
        {"top-right", {1, 1}},    {"bottom-left", {-1, -1}}, {"bottom-right", {1, -1}}};
    for (const auto& [word, place] : places) {
        if (same(*value, word)) {
            o->position_x = place.first;
            o->position_y = place.second;
            return;
        }
    }
    r.refuse("position", *value, "not center, top, bottom, left, right or a corner such as top-left");
}

void read_margins(Reader& r, SheetOptions* o) {
    struct Edge {
        const char* points;
        const char* hundredths_mm;
        // A pointer to the member of Margins that this edge fills, so that one loop can serve all
        // four edges.
        std::optional<double> SheetOptions::Margins::*field;
    };
    const Edge edges[] = {{"page-left", "media-left-margin", &SheetOptions::Margins::left},
                          {"page-right", "media-right-margin", &SheetOptions::Margins::right},
                          {"page-top", "media-top-margin", &SheetOptions::Margins::top},
                          {"page-bottom", "media-bottom-margin", &SheetOptions::Margins::bottom}};
    for (const Edge& e : edges) {
        // An edge that is not given stays nullopt, and frame_of then keeps the paper's own margin.
        // A given 0 is different: it replaces that margin.
        o->margins.*e.field = r.length(e.points);
        // An inch is 2540 hundredths of a millimetre, so 635 becomes 18 points. When a job gives
        // both names for an edge, this one replaces the value in points.
        if (const std::optional<double> v = r.length(e.hundredths_mm)) o->margins.*e.field = *v * 72.0 / 2540.0;
    }
}

// Options pdftopdf 1.28 takes and does nothing with: refused, but for the
// value that asks for nothing.
void refuse_unused(Reader& r) {
    for (const char* name : {"natural-scaling", "scaling"}) {
        const std::string* value = r.get(name);
        // The text is compared as it stands, so "100.0" or "100%" is refused as well.
        if (value && *value != "100") r.refuse(name, *value, "pages are not scaled by a percentage");
    }
    // Read only as the PPD's own choice, which this printer's PPD has not.
    if (const std::string* value = r.get("MirrorPrint")) {
        if (!same(*value, "false")) r.refuse("MirrorPrint", *value, "not an option of this printer (mirror is)");
    }
    if (const std::string* value = r.get("booklet")) {
        if (!same(*value, "false") && !same(*value, "off") && !same(*value, "no")) {
            r.refuse("booklet", *value, "booklets are not made");
        }
    }
}

}  // namespace

std::optional<SheetOptions> read_sheet_options(const LayoutOptionMap& options, std::string* error) {
    SheetOptions o;
    // The readers below all run even after a refusal, so the reason reported is that of the first
    // bad option in the order of these calls, not in the order of the map.
    Reader r(options, error);
    read_ranges(r, &o);
    if (const std::string* value = r.get("page-set")) {
        if (same(*value, "odd")) {
            o.page_set = SheetOptions::PageSet::Odd;
        } else if (same(*value, "even")) {
            o.page_set = SheetOptions::PageSet::Even;
        } else if (!same(*value, "all")) {
            r.refuse("page-set", *value, "not all, odd or even");
        }
    }
    read_order(r, &o);
    read_number_up(r, &o);
    read_scaling(r, &o);
    read_orientation(r, &o);
    o.mirror = r.boolean("mirror").value_or(false);
    read_position(r, &o);
    read_margins(r, &o);
    for (const char* name : {"pdfAutoRotate", "pdftopdfAutoRotate"}) {
        // Either name can switch the turning off and neither can switch it back on: one false is
        // enough, whatever the other says.
        if (!r.boolean(name).value_or(true)) o.auto_rotate = false;
    }
    refuse_unused(r);
    // Options filled in before a refusal are dropped here, which is why the readers need not undo
    // anything.
    if (!r.ok()) return std::nullopt;
    return o;
}

bool changes_layout(const SheetOptions& o) {
    // A default SheetOptions is the measure, so number-up=1 or print-scaling=auto counts as no
    // change.
    const SheetOptions plain;
    const bool margins = o.margins.left || o.margins.right || o.margins.top || o.margins.bottom;
    // Ranges count as soon as any is given: "1-" keeps every sheet and still gives true. The same
    // goes for a margin, whatever its value.
    return !o.ranges.empty() || o.page_set != plain.page_set || o.reverse || o.number_up != 1 ||
           (o.number_up_layout != plain.number_up_layout && o.number_up != 1) || o.border != plain.border ||
           o.scaling != plain.scaling || o.fidelity || o.orientation != plain.orientation || o.mirror ||
           o.position_x != 0 || o.position_y != 0 || margins || !o.auto_rotate;
}

}  // namespace dravlin
