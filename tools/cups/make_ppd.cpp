// make_ppd: writes the PPD of a generic PCL XL mono laser printer that CUPS
// drives through the xpstopxl filter. Its page sizes are xps2pxl's paper
// table, so the PPD and the filter always know the same papers.
//
//     make_ppd OUTPUT.ppd
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/paper.h"

namespace dravlin::ppd {

namespace {

// The page size a new queue starts with: A4 is the info file's default
// paper and the first row of the renderer's raster table.
constexpr std::string_view kDefaultPageSize = "A4";

// The unprinted border on every side: 1/6 inch, 100 dots at 600 dpi.
constexpr double kMarginPoints = 12;

// One choice of an option: its keyword, the text shown for it and the page
// device code that CUPS knows it by ("" for the printer's own options).
struct Choice {
    std::string_view keyword;
    std::string_view text;
    std::string_view code;
};

struct Option {
    std::string_view keyword;
    std::string_view text;
    std::string_view ui;  // PickOne or Boolean
    std::string_view default_choice;
    std::span<const Choice> choices;
};

constexpr Choice kDuplex[] = {
    {"None", "Off (1-Sided)", "<</Duplex false>>setpagedevice"},
    {"DuplexNoTumble", "Long-Edge (Portrait)", "<</Duplex true/Tumble false>>setpagedevice"},
    {"DuplexTumble", "Short-Edge (Landscape)", "<</Duplex true/Tumble true>>setpagedevice"},
};

// In the order of the info file's media types, 0 to 5.
constexpr Choice kMediaType[] = {
    {"Plain", "Plain Paper", "<</MediaType(Plain)>>setpagedevice"},
    {"Thick", "Thick Paper", "<</MediaType(Thick)>>setpagedevice"},
    {"Labels", "Labels", "<</MediaType(Labels)>>setpagedevice"},
    {"Envelope", "Envelope", "<</MediaType(Envelope)>>setpagedevice"},
    {"Recycled", "Recycled Paper", "<</MediaType(Recycled)>>setpagedevice"},
    {"Postcard", "Postcard", "<</MediaType(Postcard)>>setpagedevice"},
};

// In the order of the info file's paper sources, 0 to 2.
constexpr Choice kInputSlot[] = {
    {"Auto", "Automatic Selection", "<</MediaPosition 0>>setpagedevice"},
    {"Tray2", "Tray 2", "<</MediaPosition 1>>setpagedevice"},
    {"Tray3", "Tray 3", "<</MediaPosition 2>>setpagedevice"},
};

// The resolution the printer is told; the raster is 600 dpi for all three.
constexpr Choice kResolution[] = {
    {"600dpi", "600 DPI", "<</HWResolution[600 600]>>setpagedevice"},
    {"1200dpi", "1200 DPI", "<</HWResolution[1200 1200]>>setpagedevice"},
    {"2400dpi", "2400 DPI", "<</HWResolution[2400 2400]>>setpagedevice"},
};

constexpr Choice kCollate[] = {
    {"True", "On", "<</Collate true>>setpagedevice"},
    {"False", "Off", "<</Collate false>>setpagedevice"},
};

constexpr Choice kOnOff[] = {
    {"True", "On", ""},
    {"False", "Off", ""},
};

// How the stream is made; the pages print the same with either.
constexpr Choice kCompression[] = {
    {"Exact", "Exact (PackBits)", ""},
    {"Smaller", "Smaller (DeltaRow, white bands left out)", ""},
};

constexpr Option kOptions[] = {
    {"Duplex", "2-Sided Printing", "PickOne", "None", kDuplex},
    {"ManualDuplex", "Turn 2-Sided Pages by Hand", "Boolean", "False", kOnOff},
    {"MediaType", "Media Type", "PickOne", "Plain", kMediaType},
    {"InputSlot", "Media Source", "PickOne", "Auto", kInputSlot},
    {"Resolution", "Resolution", "PickOne", "600dpi", kResolution},
    {"Collate", "Collate Copies", "Boolean", "False", kCollate},
    {"EconoMode", "Toner Saving", "Boolean", "False", kOnOff},
    {"ImageEnhance", "Image Enhancement", "Boolean", "False", kOnOff},
    {"Compression", "Stream Compression", "PickOne", "Exact", kCompression},
};

void append(std::string& ppd, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) ppd.append(part);
}

// A length in points with at most two decimals ("595.28", "612").
std::string points(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

double points_of_tenths(int32_t tenths) { return tenths * 72.0 / 254.0; }

// "595.28 841.89": a paper's width and height in points.
std::string dimensions(const NamedPaper& paper) {
    return points(points_of_tenths(paper.width)) + " " + points(points_of_tenths(paper.height));
}

// "12 12 583.28 829.89": a paper's printable area in points.
std::string imageable_area(const NamedPaper& paper) {
    const std::string margin = points(kMarginPoints);
    return margin + " " + margin + " " + points(points_of_tenths(paper.width) - kMarginPoints) + " " +
           points(points_of_tenths(paper.height) - kMarginPoints);
}

// The text shown for a paper: its name as people read it and its size as
// its PWG name gives it ("A4 (210 x 297 mm)", "Envelope Kaku #3 (216 x 277
// mm)").
std::string paper_text(const NamedPaper& paper) {
    std::string_view size = paper.pwg_name.substr(paper.pwg_name.rfind('_') + 1);  // "210x297mm"
    const std::string_view unit = size.substr(size.size() - 2);
    size.remove_suffix(2);
    const size_t x = size.find('x');
    std::string text(paper.text);
    append(text, {" (", size.substr(0, x), " x ", size.substr(x + 1), " ", unit, ")"});
    return text;
}

// The papers in the order the PPD lists them: the table's, except that a
// paper whose keyword is a variant of another's size ("EnvChou3.YouNaga3")
// comes after that one. CUPS offers IPP clients the first PageSize of each
// size, and that should be the size's own.
std::vector<const NamedPaper*> papers_in_ppd_order() {
    std::vector<const NamedPaper*> papers;
    for (const NamedPaper& paper : named_papers()) papers.push_back(&paper);
    std::stable_partition(papers.begin(), papers.end(), [](const NamedPaper* paper) {
        return paper->ppd_keyword.find('.') == std::string_view::npos;
    });
    return papers;
}

void write_header(std::string& ppd) {
    append(ppd, {"*PPD-Adobe: \"4.3\"\n"
                 "*% A generic PCL XL mono laser printer, driven by the xpstopxl and pdftopxl filters.\n"
                 "*% Written by make_ppd from xps2pxl's paper table.\n"
                 "*FormatVersion: \"4.3\"\n"
                 "*FileVersion: \"",
                 PPD_FILE_VERSION,
                 "\"\n"
                 "*LanguageVersion: English\n"
                 "*LanguageEncoding: ISOLatin1\n"
                 "*PCFileName: \"DRAVLIN.PPD\"\n"
                 // What a queue list and lpinfo -m show, and what CUPS
                 // matches a printer's IEEE 1284 device ID against.
                 "*Manufacturer: \"Generic\"\n"
                 "*ModelName: \"Generic PCL XL Mono Laser Printer\"\n"
                 "*ShortNickName: \"Generic PCL XL Mono Laser\"\n"
                 "*NickName: \"Generic PCL XL Mono Laser Printer, dravlin ",
                 PPD_FILE_VERSION,
                 "\"\n"
                 "*Product: \"(PCL XL Mono Laser Printer)\"\n"
                 "*1284DeviceID: \"MFG:Generic;MDL:PCL XL Mono Laser Printer;CMD:PJL,PCLXL;CLS:PRINTER;\"\n"
                 "*PSVersion: \"(3010.000) 0\"\n"
                 "*LanguageLevel: \"3\"\n"
                 "*ColorDevice: False\n"
                 "*DefaultColorSpace: Gray\n"
                 "*FileSystem: False\n"
                 "*Throughput: \"20\"\n"
                 "*LandscapeOrientation: Plus90\n"
                 "*TTRasterizer: None\n"
                 "*cupsVersion: 1.6\n"
                 // Copies are the printer's: it repeats each page for
                 // uncollated ones, and the filter makes collated ones.
                 "*cupsManualCopies: False\n"
                 "*cupsFilter2: \"application/vnd.ms-xpsdocument application/vnd.hp-PCLXL 0 xpstopxl\"\n"
                 "*cupsFilter2: \"application/oxps application/vnd.hp-PCLXL 0 xpstopxl\"\n"
                 // PDF, text, images, the test page and banners, as
                 // cups-filters' pdftopdf lays them out.
                 "*cupsFilter2: \"application/vnd.cups-pdf application/vnd.hp-PCLXL 0 pdftopxl\"\n"});
}

void open_option(std::string& ppd, std::string_view keyword, std::string_view text, std::string_view ui,
                 std::string_view default_choice) {
    append(ppd, {"*OpenUI *", keyword, "/", text, ": ", ui, "\n"});
    append(ppd, {"*OrderDependency: 10 AnySetup *", keyword, "\n"});
    append(ppd, {"*Default", keyword, ": ", default_choice, "\n"});
}

void close_option(std::string& ppd, std::string_view keyword) {
    append(ppd, {"*CloseUI: *", keyword, "\n"});
}

// PageSize and PageRegion, then the printable area and the size of each
// paper.
void write_papers(std::string& ppd) {
    const std::vector<const NamedPaper*> papers = papers_in_ppd_order();
    for (std::string_view keyword : {"PageSize", "PageRegion"}) {
        open_option(ppd, keyword, "Media Size", "PickOne", kDefaultPageSize);
        for (const NamedPaper* paper : papers) {
            append(ppd, {"*", keyword, " ", paper->ppd_keyword, "/", paper_text(*paper), ": \"<</PageSize[",
                         dimensions(*paper), "]/ImagingBBox null>>setpagedevice\"\n"});
        }
        close_option(ppd, keyword);
    }
    append(ppd, {"*DefaultImageableArea: ", kDefaultPageSize, "\n"});
    for (const NamedPaper* paper : papers) {
        append(ppd, {"*ImageableArea ", paper->ppd_keyword, "/", paper_text(*paper), ": \"",
                     imageable_area(*paper), "\"\n"});
    }
    append(ppd, {"*DefaultPaperDimension: ", kDefaultPageSize, "\n"});
    for (const NamedPaper* paper : papers) {
        append(ppd, {"*PaperDimension ", paper->ppd_keyword, "/", paper_text(*paper), ": \"",
                     dimensions(*paper), "\"\n"});
    }
}

// Custom sizes from 3 x 5 inches up to the render target, whose size is
// rounded down to whole hundredths of a point so that the largest still fits.
void write_custom_size(std::string& ppd) {
    const std::string margin = points(kMarginPoints);
    const std::string min_width = points(points_of_tenths(kMinCustomWidth));
    const std::string min_height = points(points_of_tenths(kMinCustomHeight));
    const std::string max_width = points(std::floor(points_of_tenths(kMaxWidth) * 100) / 100);
    const std::string max_height = points(std::floor(points_of_tenths(kMaxHeight) * 100) / 100);
    append(ppd, {"*MaxMediaWidth: \"", max_width, "\"\n"});
    append(ppd, {"*MaxMediaHeight: \"", max_height, "\"\n"});
    append(ppd, {"*HWMargins: ", margin, " ", margin, " ", margin, " ", margin, "\n"});
    append(ppd, {"*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>"
                 "setpagedevice\"\n"});
    append(ppd, {"*ParamCustomPageSize Width: 1 points ", min_width, " ", max_width, "\n"});
    append(ppd, {"*ParamCustomPageSize Height: 2 points ", min_height, " ", max_height, "\n"});
    append(ppd, {"*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
                 "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
                 "*ParamCustomPageSize Orientation: 5 int 0 0\n"});
}

// What the printer has fitted, set when the queue is made (lpadmin -o
// OptionDuplex=False): two-sided printing and trays 2 and 3 are offered
// only when their unit is fitted. Most of these printers have a duplex
// unit, few the optional trays.
struct Installable {
    std::string_view keyword;
    std::string_view text;
    std::string_view default_choice;
    // The choices of other options it must be fitted for.
    std::initializer_list<std::pair<std::string_view, std::string_view>> needed_by;
};

const Installable kInstallable[] = {
    {"OptionDuplex", "Duplex Unit", "True", {{"Duplex", "DuplexNoTumble"}, {"Duplex", "DuplexTumble"}}},
    {"OptionTray2", "Tray 2", "False", {{"InputSlot", "Tray2"}}},
    {"OptionTray3", "Tray 3", "False", {{"InputSlot", "Tray3"}}},
};

constexpr Choice kFitted[] = {
    {"True", "Installed", ""},
    {"False", "Not Installed", ""},
};

void write_installable_options(std::string& ppd) {
    append(ppd, {"*OpenGroup: InstallableOptions/Installable Options\n"});
    for (const Installable& unit : kInstallable) {
        append(ppd, {"*OpenUI *", unit.keyword, "/", unit.text, ": Boolean\n"});
        append(ppd, {"*Default", unit.keyword, ": ", unit.default_choice, "\n"});
        for (const Choice& choice : kFitted) {
            append(ppd, {"*", unit.keyword, " ", choice.keyword, "/", choice.text, ": \"\"\n"});
        }
        close_option(ppd, unit.keyword);
    }
    append(ppd, {"*CloseGroup: InstallableOptions\n"});
    for (const Installable& unit : kInstallable) {
        for (const auto& [keyword, choice] : unit.needed_by) {
            append(ppd, {"*UIConstraints: *", unit.keyword, " False *", keyword, " ", choice, "\n"});
            append(ppd, {"*UIConstraints: *", keyword, " ", choice, " *", unit.keyword, " False\n"});
        }
    }
}

void write_option(std::string& ppd, const Option& option) {
    open_option(ppd, option.keyword, option.text, option.ui, option.default_choice);
    for (const Choice& choice : option.choices) {
        append(ppd,
               {"*", option.keyword, " ", choice.keyword, "/", choice.text, ": \"", choice.code, "\"\n"});
    }
    close_option(ppd, option.keyword);
}

std::string printer_description() {
    std::string ppd;
    write_header(ppd);
    write_papers(ppd);
    write_custom_size(ppd);
    write_installable_options(ppd);
    for (const Option& option : kOptions) write_option(ppd, option);
    return ppd;
}

}  // namespace

}  // namespace dravlin::ppd

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_ppd OUTPUT.ppd\n");
        return 2;
    }
    const std::string ppd = dravlin::ppd::printer_description();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(ppd.data(), static_cast<std::streamsize>(ppd.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_ppd: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
