// The papers the conversion knows: every MediaSize name of the page operator's
// paper table, with its Windows paper id, the renderer's raster row and its
// size; and the page records for a named, a custom or a guessed paper.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "jobinfo/info_writer.h"
#include "jobinfo/probe_record.h"

namespace dravlin {

// The Windows paper id that marks a size of the user's own.
constexpr int16_t kCustomPaperId = 1100;

// The largest paper the render target holds, in tenths of a millimetre
// (5216 x 8400 pixels at 600 dpi): wider or longer pages are cut off.
constexpr int32_t kMaxWidth = 2208;
constexpr int32_t kMaxHeight = 3556;

// The smallest custom size a job may ask for, 3 x 5 inches (an index card),
// in tenths of a millimetre; the PPD offers the same range.
constexpr int32_t kMinCustomWidth = 762;
constexpr int32_t kMinCustomHeight = 1270;

// How far, in tenths of a millimetre, a page size may be from a named paper
// (in either direction, either orientation) to be taken for it.
constexpr int32_t kPaperTolerance = 20;

struct NamedPaper {
    int16_t dmPaperSize;   // Windows paper id
    uint8_t byPaperIndex;  // row of the renderer's paperSizeInfo (1-based)
    int32_t width;         // portrait, tenths of a millimetre
    int32_t height;
    // The PageSize keyword of the CUPS PPD ("A4", "EnvDL").
    std::string_view ppd_keyword;
    // The PWG self-describing media name ("iso_a4_210x297mm"): the one CUPS
    // offers IPP clients for the PageSize, which they send as "media".
    std::string_view pwg_name;
    // The paper's name as people read it ("Envelope Kaku #3").
    std::string_view text;
};

// Every paper the page operator names, in the order of its paper table.
std::span<const NamedPaper> named_papers();

// A4, upright, in tenths of a millimetre.
PageSize a4_size();

// The MediaSize name of a paper id ("A4"), from the page operator's table.
std::string paper_name(int16_t dmPaperSize);

// The paper called `name`, compared without regard to case.
const NamedPaper* find_paper(std::string_view name);

// The paper whose PPD PageSize keyword is `keyword`, compared without regard
// to case (as CUPS compares option choices).
const NamedPaper* find_ppd_paper(std::string_view keyword);

// The paper whose PWG media name is `name` ("iso_a4_210x297mm"), compared
// without regard to case.
const NamedPaper* find_pwg_paper(std::string_view name);

// The paper that `name` names as find_paper(), find_ppd_paper() or
// find_pwg_paper() takes it.
const NamedPaper* find_any_paper(std::string_view name);

// The named paper within kPaperTolerance of width x height (tenths of a
// millimetre) in either orientation, the nearest first; null when none is.
const NamedPaper* nearest_paper(int32_t width, int32_t height);

// A paper of the user's own, width x height in tenths of a millimetre.
struct CustomSize {
    int32_t width;
    int32_t height;
};

// Parses "WxH" or "WxHmm" (millimetres, at most one decimal each, e.g.
// "150x180mm" or "98.4x190.5").
std::optional<CustomSize> parse_custom_size(std::string_view text);

PageSettings page_for_paper(const NamedPaper& paper, uint8_t mediaType);
PageSettings page_for_custom(CustomSize size, uint8_t mediaType);

// The page record for a page of the document's own size (tenths of a
// millimetre): the nearest named paper, else the page's size as a custom
// size, turned upright (the renderer turns landscape pages onto it).
PageSettings page_for_document_size(int32_t width, int32_t height, uint8_t mediaType);

}  // namespace dravlin
