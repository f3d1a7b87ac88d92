#include "convert/paper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "pclxl/media_tables.h"

namespace dravlin {

namespace {

// In the order of mapPaperId. The rows are those of paperSizeInfo whose
// raster holds the paper at 600 dpi. The PPD keywords and PWG names are
// CUPS's for the size; YOUGATA3's size has no standard name, so it takes
// the names CUPS makes from its dimensions. YOUNAGA3 has the size of
// NAGAGATA3 (Chou 3), which CUPS offers IPP clients once, as NAGAGATA3:
// its keyword is a variant of EnvChou3 and its PWG name one of its own.
constexpr NamedPaper kPapers[] = {
    {1, 4, 2159, 2794, "Letter", "na_letter_8.5x11in", "Letter"},                                       // LETTER, 8.5 x 11 in
    {5, 7, 2159, 3556, "Legal", "na_legal_8.5x14in", "Legal"},                                          // LEGAL, 8.5 x 14 in
    {14, 6, 2159, 3302, "FanFoldGermanLegal", "na_foolscap_8.5x13in", "Foolscap"},                      // 8.5X13
    {7, 5, 1842, 2667, "Executive", "na_executive_7.25x10.5in", "Executive"},                           // EXECUTIVE, 7.25 x 10.5 in
    {9, 1, 2100, 2970, "A4", "iso_a4_210x297mm", "A4"},                                                 // A4
    {13, 2, 1820, 2570, "B5", "jis_b5_182x257mm", "JIS B5"},                                            // JIS B5
    {11, 3, 1480, 2100, "A5", "iso_a5_148x210mm", "A5"},                                                // A5
    {27, 12, 1100, 2200, "EnvDL", "iso_dl_110x220mm", "Envelope DL"},                                   // DL envelope
    {28, 11, 1620, 2290, "EnvC5", "iso_c5_162x229mm", "Envelope C5"},                                   // C5 envelope
    {20, 9, 1048, 2413, "Env10", "na_number-10_4.125x9.5in", "Envelope #10"},                           // COM10 envelope, 4.125 x 9.5 in
    {37, 10, 984, 1905, "EnvMonarch", "na_monarch_3.875x7.5in", "Envelope Monarch"},                    // MONARCH envelope, 3.875 x 7.5 in
    {6, 8, 1397, 2159, "Statement", "na_invoice_5.5x8.5in", "Statement"},                               // STATEMENT, 5.5 x 8.5 in
    {43, 13, 1000, 1480, "Postcard", "jpn_hagaki_100x148mm", "Postcard (Hagaki)"},                      // JPOST, Japanese postcard
    {82, 14, 1480, 2000, "DoublePostcardRotated", "jpn_oufuku_148x200mm", "Double Postcard (Oufuku)"},  // JPOSTD, double postcard upright
    {31, 15, 1140, 1620, "EnvC6", "iso_c6_114x162mm", "Envelope You #2"},                               // YOUGATA2, the size of C6
    {1002, 16, 980, 1480, "Env98x148mm", "custom_98x148mm_98x148mm", "Envelope You #3"},                // YOUGATA3
    {1003, 17, 1050, 2350, "EnvYou4", "jpn_you4_105x235mm", "Envelope You #4"},                         // YOUGATA4
    {1004, 18, 980, 1900, "EnvYou6", "jpn_you6_98x190mm", "Envelope You #6"},                           // YOUGATA6
    {1005, 19, 1200, 2350, "EnvChou3.YouNaga3", "om_you-naga3_120x235mm", "Envelope You-Naga #3"},      // YOUNAGA3
    {1008, 20, 1200, 2350, "EnvChou3", "jpn_chou3_120x235mm", "Envelope Chou #3"},                      // NAGAGATA3
    {1006, 21, 900, 2050, "EnvChou4", "jpn_chou4_90x205mm", "Envelope Chou #4"},                        // NAGAGATA4
    {1007, 22, 2160, 2770, "EnvKaku3", "jpn_kaku3_216x277mm", "Envelope Kaku #3"},                      // KAGUGATA3
};

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The paper whose name, as `name_of` gives it, is `name` without regard to
// case.
template <typename NameOf>
const NamedPaper* find_by(std::string_view name, NameOf name_of) {
    for (const NamedPaper& paper : kPapers)
        if (same_text_ignoring_case(name_of(paper), name)) return &paper;
    return nullptr;
}

// The larger of the two side differences, upright and turned; -1 when
// neither orientation is within the tolerance.
int32_t distance(const NamedPaper& paper, int32_t width, int32_t height) {
    const int32_t upright = std::max(std::abs(paper.width - width), std::abs(paper.height - height));
    const int32_t turned = std::max(std::abs(paper.width - height), std::abs(paper.height - width));
    const int32_t best = std::min(upright, turned);
    return best <= kPaperTolerance ? best : -1;
}

// A decimal number of millimetres with at most one decimal, in tenths.
std::optional<int32_t> parse_tenths(std::string_view text) {
    int32_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        if (whole > 100000) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    int32_t tenths = whole * 10;
    if (i < text.size()) {
        if (text[i] != '.' || i + 2 != text.size() ||
            !std::isdigit(static_cast<unsigned char>(text[i + 1])))
            return std::nullopt;
        tenths += text[i + 1] - '0';
    }
    return tenths;
}

}  // namespace

std::span<const NamedPaper> named_papers() { return kPapers; }

PageSize a4_size() {
    const NamedPaper* a4 = find_ppd_paper("A4");
    return {a4->width, a4->height};
}

std::string paper_name(int16_t dmPaperSize) {
    char keyword[kKeywordBufferSize] = {};
    Win2PCL(mapPaperId, dmPaperSize, keyword, "CUSTOM");
    return keyword;
}

const NamedPaper* find_paper(std::string_view name) {
    return find_by(name, [](const NamedPaper& paper) { return paper_name(paper.dmPaperSize); });
}

const NamedPaper* find_ppd_paper(std::string_view keyword) {
    return find_by(keyword, [](const NamedPaper& paper) { return std::string(paper.ppd_keyword); });
}

const NamedPaper* find_pwg_paper(std::string_view name) {
    return find_by(name, [](const NamedPaper& paper) { return std::string(paper.pwg_name); });
}

const NamedPaper* find_any_paper(std::string_view name) {
    if (const NamedPaper* paper = find_paper(name)) return paper;
    if (const NamedPaper* paper = find_ppd_paper(name)) return paper;
    return find_pwg_paper(name);
}

const NamedPaper* nearest_paper(int32_t width, int32_t height) {
    const NamedPaper* nearest = nullptr;
    int32_t nearest_distance = 0;
    for (const NamedPaper& paper : kPapers) {
        const int32_t d = distance(paper, width, height);
        if (d >= 0 && (!nearest || d < nearest_distance)) {
            nearest = &paper;
            nearest_distance = d;
        }
    }
    return nearest;
}

std::optional<CustomSize> parse_custom_size(std::string_view text) {
    if (text.size() > 2 && (text.ends_with("mm") || text.ends_with("MM")))
        text.remove_suffix(2);
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = parse_tenths(text.substr(0, x));
    const auto height = parse_tenths(text.substr(x + 1));
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    return CustomSize{*width, *height};
}

PageSettings page_for_paper(const NamedPaper& paper, uint8_t mediaType) {
    PageSettings page;
    page.dmPaperSize = paper.dmPaperSize;
    page.byPaperIndex = paper.byPaperIndex;
    page.width = paper.width;
    page.height = paper.height;
    page.mediaType = mediaType;
    return page;
}

PageSettings page_for_custom(CustomSize size, uint8_t mediaType) {
    PageSettings page;
    page.dmPaperSize = kCustomPaperId;
    page.byPaperIndex = 0;
    page.width = size.width;
    page.height = size.height;
    page.mediaType = mediaType;
    return page;
}

PageSettings page_for_document_size(int32_t width, int32_t height, uint8_t mediaType) {
    if (const NamedPaper* paper = nearest_paper(width, height)) return page_for_paper(*paper, mediaType);
    return page_for_custom({std::min(width, height), std::max(width, height)}, mediaType);
}

}  // namespace dravlin
