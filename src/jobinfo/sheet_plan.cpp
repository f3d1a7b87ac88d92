/*
 * Turns sheet plans into line-based text and back. The writer puts out a header line, then for
 * each sheet a "sheet" line followed by its cells and its borders. The parser walks the same lines
 * and adds each item to the sheet begun last, so a "sheet" line must come before the first item.
 * Loading reads the whole file into memory and hands it to the parser. A failed parse leaves no
 * sheets behind and names the line it stopped at.
 */
#include "jobinfo/sheet_plan.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <system_error>

#include "platform/files.h"

namespace dravlin {

char16_t g_szSheetPlanFileName[platform::kPathCapacity];

namespace {

constexpr std::string_view kHeader = "dravlin-sheets 1";
constexpr double kMaxScale = 1000;
constexpr double kMaxOffset = 1e6;
constexpr double kMaxLineWidth = 1000;

// Without a precision, to_chars gives the shortest text that reads back as the very same double,
// whatever the locale, so 0.1 becomes " 0.1". Such text fits well within the buffer, hence no look
// at r.ec.
void append_number(std::string* out, double value) {
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out->push_back(' ');
    out->append(text, r.ptr);
}

// The words of a line, split on spaces.
std::vector<std::string_view> words_of(std::string_view line) {
    // The views point into the line's own text, which must outlive them.
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        // After the last word find gives npos, which min turns into the line's end; a run of
        // spaces gives end == at and adds no word.
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// A number within [-limit, limit] (above 0 when `positive`).
bool read_number(std::string_view word, double limit, bool positive, double* value) {
    const std::from_chars_result r = std::from_chars(word.data(), word.data() + word.size(), *value);
    // from_chars also takes "inf" and "nan", and stops quietly at the first character that fits no
    // number, so "1.5x" is caught by the pointer test.
    if (r.ec != std::errc() || r.ptr != word.data() + word.size() || !std::isfinite(*value)) return false;
    if (positive && !(*value > 0)) return false;
    return std::fabs(*value) <= limit;
}

bool read_page_number(std::string_view word, int* page) {
    int number = 0;
    // Pages count from 1 in the text and from 0 in Placement: "1" is stored as 0, and
    // sheet_plan_text adds the 1 back.
    const std::from_chars_result r = std::from_chars(word.data(), word.data() + word.size(), number);
    if (r.ec != std::errc() || r.ptr != word.data() + word.size() || number < 1) return false;
    *page = number - 1;
    return true;
}

// "page N plain" or "page N a b c d e f [clip [x0 y0 x1 y1]]".
bool read_placement(const std::vector<std::string_view>& words, Placement* cell) {
    if (words.size() < 3 || !read_page_number(words[1], &cell->page)) return false;
    if (words.size() == 3) {
        cell->plain = words[2] == "plain";
        return cell->plain;
    }
    // "page", the number and six matrix values make 8 words, "clip" makes 9, and its four box
    // values 13.
    if (words.size() != 8 && words.size() != 9 && words.size() != 13) return false;
    for (int i = 0; i < 6; ++i) {
        if (!read_number(words[2 + i], i < 4 ? kMaxScale : kMaxOffset, false, &cell->matrix[i])) return false;
    }
    if (words.size() > 8) {
        if (words[8] != "clip") return false;
        cell->clip = true;
    }
    if (words.size() == 13) {
        std::array<double, 4> box;
        for (int i = 0; i < 4; ++i) {
            if (!read_number(words[9 + i], kMaxOffset, false, &box[i])) return false;
        }
        // A box without width or height, or with swapped corners, is refused.
        if (!(box[2] > box[0] && box[3] > box[1])) return false;
        cell->clip_box = box;
    }
    return true;
}

// "border x0 y0 x1 y1 width".
bool read_border(const std::vector<std::string_view>& words, Border* border) {
    if (words.size() != 6) return false;
    double* fields[] = {&border->x0, &border->y0, &border->x1, &border->y1};
    for (int i = 0; i < 4; ++i) {
        if (!read_number(words[1 + i], kMaxOffset, false, fields[i])) return false;
    }
    return read_number(words[5], kMaxLineWidth, true, &border->line_width);
}

}  // namespace

// Limits are applied only on reading. Cells come before borders, so the order between the two
// kinds is not kept.
std::string sheet_plan_text(const std::vector<SheetPlan>& sheets) {
    std::string text(kHeader);
    text += '\n';
    for (const SheetPlan& sheet : sheets) {
        text += "sheet\n";
        for (const Placement& cell : sheet.cells) {
            text += "page " + std::to_string(cell.page + 1);
            if (cell.plain) {
                text += " plain";
            } else {
                for (double m : cell.matrix) append_number(&text, m);
                if (cell.clip) text += " clip";
                // The box is written only behind "clip", the one place where read_placement
                // accepts it.
                if (cell.clip && cell.clip_box) {
                    for (double v : *cell.clip_box) append_number(&text, v);
                }
            }
            text += '\n';
        }
        for (const Border& border : sheet.borders) {
            text += "border";
            for (double v : {border.x0, border.y0, border.x1, border.y1, border.line_width}) append_number(&text, v);
            text += '\n';
        }
    }
    return text;
}

bool parse_sheet_plan(std::string_view text, std::vector<SheetPlan>* sheets, std::string* error) {
    sheets->clear();
    size_t at = 0;
    size_t line_number = 0;
    // Captures by reference, so the message carries the line number reached at the time of the
    // call.
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(line_number) + ": " + why;
        sheets->clear();
        return false;
    };
    while (at < text.size()) {
        // The last line may lack its newline, and a final newline starts no further line.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (line_number == 1) {
            if (line != kHeader) return fail("not a sheet plan");
            continue;
        }
        const std::vector<std::string_view> words = words_of(line);
        if (words.empty()) continue;
        // "sheet" with more words behind it is no new sheet and falls through to the item checks.
        if (words[0] == "sheet" && words.size() == 1) {
            if (sheets->size() == kMaxPlanSheets) return fail("more than " + std::to_string(kMaxPlanSheets) + " sheets");
            sheets->emplace_back();
            continue;
        }
        if (sheets->empty()) return fail("an item before the first sheet");
        SheetPlan& sheet = sheets->back();
        // Cells and borders share one limit. Items are added one at a time after this test, so
        // equality is enough.
        if (sheet.cells.size() + sheet.borders.size() == kMaxSheetItems)
            return fail("more than " + std::to_string(kMaxSheetItems) + " items on a sheet");
        if (words[0] == "page") {
            Placement cell;
            if (!read_placement(words, &cell)) return fail("not a page placement");
            sheet.cells.push_back(cell);
        } else if (words[0] == "border") {
            Border border;
            if (!read_border(words, &border)) return fail("not a frame");
            sheet.borders.push_back(border);
        } else {
            return fail("unknown item");
        }
    }
    // Only empty text gets here with no line counted; a header alone is a valid plan of no sheets.
    if (line_number == 0) return fail("not a sheet plan");
    return true;
}

bool load_sheet_plan(const char16_t* path, std::vector<SheetPlan>* sheets, std::string* error) {
    const platform::FileHandle file = platform::file_open_read(path);
    if (file == platform::kInvalidFile) {
        *error = "cannot open it as a regular file";
        return false;
    }
    const uint64_t size = platform::file_size(file);
    std::string text;
    // The size is tested before the resize, so an oversized file costs no memory.
    bool read = size <= kMaxPlanBytes;
    if (read) {
        text.resize(static_cast<size_t>(size));
        size_t got = 0;
        while (read && got < text.size()) {
            size_t done = 0;
            // A read may bring fewer bytes than asked for, so the loop goes on from got; one that
            // brings none counts as failure, or the loop would never end.
            read = platform::file_read(file, text.data() + got, text.size() - got, &done) && done > 0;
            got += done;
        }
    }
    platform::file_close(file);
    if (!read) {
        *error = size > kMaxPlanBytes ? "larger than " + std::to_string(kMaxPlanBytes >> 20) + " MiB"
                                      : std::string("cannot read it");
        return false;
    }
    return parse_sheet_plan(text, sheets, error);
}

}  // namespace dravlin
