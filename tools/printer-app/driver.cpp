/*
 * Describes one mono laser driver to PAPPL and keeps a printer's settings in step with its
 * duplexer option. fill_driver fills the driver data with the raster callbacks, papers, trays and
 * one-sided printing, and hands over a matching set of extra attributes. tend_printer reads the
 * duplexer setting back from the printer's attributes and rewrites the driver data when the sides
 * no longer fit it. Adding a printer automatically rests on the device ID alone, which must list
 * PCLXL as a whole command set. The driver data holds plain pointers to keywords and media names,
 * so those strings have static storage.
 */
#include "driver.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ipp_job.h"
#include "job_request.h"
#include "printer_reach.h"
#include "raster_job.h"
#include "convert/paper.h"

namespace dravlin::printer_app {

namespace {

pappl_pr_driver_t g_drivers[] = {
    {kDriverName, "Generic PCL XL mono laser", "CMD:PCLXL;", nullptr},
};

// The vendor option's base name; extra_attributes spells out its "-default" and "-supported"
// forms, and duplexer_installed reads the "-default" one, so all of them must change together.
constexpr char kDuplexer[] = "duplexer-installed";

// Margins the paper keeps white, in hundredths of a millimetre: a sixth
// of an inch, as mono lasers have.
constexpr int kMargin = 423;

// The media names: every paper of the table, then the custom range.
const std::vector<std::string>& media_names() {
    // Built once and never altered afterwards: fill_driver stores c_str() pointers into these
    // strings, which a change to the list could leave dangling.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const NamedPaper& paper : named_papers()) list.emplace_back(paper.pwg_name);
        list.emplace_back("custom_min_76.2x127mm");
        list.emplace_back("custom_max_220.8x355.6mm");
        return list;
    }();
    return names;
}

// Describes A4 in the tray `source`: 21000 x 29700 hundredths of a millimetre is 210 x 297 mm.
// Clearing the whole struct first matters, since each strncpy stops one byte short of its field
// and relies on the zero already there to end the string.
void set_media(pappl_media_col_t* col, const char* source) {
    *col = {};
    col->bottom_margin = col->top_margin = kMargin;
    col->left_margin = col->right_margin = kMargin;
    std::strncpy(col->size_name, "iso_a4_210x297mm", sizeof col->size_name - 1);
    col->size_width = 21000;
    col->size_length = 29700;
    std::strncpy(col->source, source, sizeof col->source - 1);
    std::strncpy(col->type, "stationery", sizeof col->type - 1);
}

void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s", message ? message : "");
}

// Prints nothing: it records the reason on the job and returns false, so that PAPPL sees the job
// as failed.
bool refuse_untyped(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    tell_job_failure(job, "the document is of no format the printer takes (PDF, XPS, JPEG, PNG, PWG or Apple raster)",
                     PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
    return false;
}

bool duplexer_installed(pappl_printer_t* printer) {
    ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
    // A missing attribute reads as false, so a printer without the setting counts as having no
    // duplexer.
    const bool installed = ippGetBoolean(ippFindAttribute(attrs, "duplexer-installed-default", IPP_TAG_BOOLEAN), 0);
    ippDelete(attrs);
    return installed;
}

// Adds the keywords `values` called `name` to `attrs`.
void add_keywords(ipp_t* attrs, const char* name, std::initializer_list<const char*> values) {
    // ippAddStrings wants an array of pointers, which the vector provides for the call.
    // IPP_CONST_TAG makes libcups keep the pointers instead of copying the text, so `values` must
    // be string literals or other static strings.
    std::vector<const char*> list(values);
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), name, static_cast<int>(list.size()), nullptr,
                  list.data());
}

// The attributes PAPPL does not make from the driver's data: the
// installable duplexer (as `installed` says) and what IPP Everywhere asks
// of every printer.
ipp_t* extra_attributes(bool installed) {
    // The caller owns the result. The default carries `installed`, so attributes rebuilt after a
    // change still hold the setting they were built from.
    ipp_t* attrs = ippNew();
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "duplexer-installed-default", installed ? 1 : 0);
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "duplexer-installed-supported", 1);
    add_keywords(attrs, "print-rendering-intent-supported", {"auto"});
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-default", nullptr,
                 "auto");
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    return attrs;
}

}  // namespace

pappl_pr_driver_t* printer_drivers(int* count) {
    *count = static_cast<int>(sizeof g_drivers / sizeof g_drivers[0]);
    return g_drivers;
}

// Walks the semicolon-separated fields once for each spelling of the key, then the comma-separated
// items of a matching field, ignoring case and the spaces around an item. With "MFG:X;CMD:PJL,
// pclxl;" the second field matches "CMD:", its items are "PJL" and "pclxl", and the second one
// gives true. A null ID gives false.
bool device_id_speaks_pclxl(const char* device_id) {
    if (device_id == nullptr) return false;
    const std::string_view id(device_id);
    for (std::string_view key : {"CMD:", "COMMAND SET:"}) {
        for (size_t at = 0; at < id.size();) {
            const size_t field = at;
            // The last field may lack its semicolon; find then returns npos, which min turns into
            // the end of the ID, and at = end + 1 ends the loop.
            const size_t end = std::min(id.find(';', field), id.size());
            at = end + 1;
            // The length test comes first because a string_view need not end in a zero: without it
            // the comparison could run into the next field or past the ID.
            if (end - field < key.size() || strncasecmp(id.data() + field, key.data(), key.size()) != 0) continue;
            std::string_view sets = id.substr(field + key.size(), end - field - key.size());
            while (!sets.empty()) {
                const size_t comma = std::min(sets.find(','), sets.size());
                std::string_view set = sets.substr(0, comma);
                while (!set.empty() && set.front() == ' ') set.remove_prefix(1);
                while (!set.empty() && set.back() == ' ') set.remove_suffix(1);
                // The whole item must match, so a longer name that merely begins with PCLXL does
                // not count.
                if (set.size() == 5 && strncasecmp(set.data(), "PCLXL", 5) == 0) return true;
                // After the last item there is no comma and comma + 1 would exceed the view's
                // length, which remove_prefix does not allow; the min empties the view instead and
                // ends the loop.
                sets.remove_prefix(std::min(comma + 1, sets.size()));
            }
        }
    }
    return false;
}

const char* autoadd_driver(const char*, const char*, const char* device_id, void*) {
    return device_id_speaks_pclxl(device_id) ? kDriverName : nullptr;
}

bool fill_driver(pappl_system_t*, const char* driver_name, const char*, const char*, pappl_pr_driver_data_t* data,
                 ipp_t** attrs, void*) {
    // Any other driver name is turned down before `data` or `attrs` is touched.
    if (std::strcmp(driver_name, kDriverName) != 0) return false;
    std::strncpy(data->make_and_model, "Generic PCL XL Mono Laser", sizeof data->make_and_model - 1);
    // PAPPL hands a document it could not type to the driver's raw
    // printing, which refuses it.
    data->format = "application/octet-stream";
    data->printfile_cb = refuse_untyped;
    data->rstartjob_cb = raster_start_job;
    data->rstartpage_cb = raster_start_page;
    data->rwriteline_cb = raster_write_line;
    data->rendpage_cb = raster_end_page;
    data->rendjob_cb = raster_end_job;
    data->identify_cb = identify;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->ppm = 20;
    data->kind = PAPPL_KIND_DOCUMENT;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;
    // Pages reach raster_write_line as 8-bit grey, the only raster type offered.
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = 600;
    data->x_default = data->y_default = 600;
    data->duplex = PAPPL_DUPLEX_NORMAL;
    // Starts without two-sided printing, in agreement with the extra_attributes(false) below;
    // follow_installed_duplexer widens both once the setting is on.
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->left_right = kMargin;
    data->bottom_top = kMargin;
    const std::vector<std::string>& media = media_names();
    data->num_media = static_cast<int>(media.size());
    for (size_t i = 0; i < media.size() && i < PAPPL_MAX_MEDIA; ++i) data->media[i] = media[i].c_str();
    // The trays besides "auto", which PAPPL offers of itself.
    int sources = 0;
    const char* const* source = media_source_keywords(&sources);
    // Entry 0 of the keywords is "auto", so the loop starts at 1 and stores at i - 1: of "auto",
    // "tray-2", "tray-3", the two trays land in slots 0 and 1. The same index ties each source to
    // its media_ready entry.
    data->num_source = sources - 1;
    for (int i = 1; i < sources; ++i) {
        data->source[i - 1] = source[i];
        set_media(&data->media_ready[i - 1], source[i]);
    }
    // PAPPL takes only a tray of the list as the default's; a job that
    // names no tray goes to "auto" all the same (ipp_job.h).
    set_media(&data->media_default, source[1]);
    int types = 0;
    const char* const* type = media_type_keywords(&types);
    data->num_type = types;
    for (int i = 0; i < types; ++i) data->type[i] = type[i];
    data->num_vendor = 1;
    data->vendor[0] = kDuplexer;

    *attrs = extra_attributes(false);
    return true;
}

namespace {

// Derives the supported sides from the duplexer setting. It edits a copy of the driver data, so
// nothing changes on the printer until papplPrinterSetDriverData takes it.
void follow_installed_duplexer(pappl_printer_t* printer) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    const bool installed = duplexer_installed(printer);
    const auto sides = static_cast<pappl_sides_t>(
        installed ? PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE
                  : PAPPL_SIDES_ONE_SIDED);
    // Sides that already agree need no update, so repeated calls do not rewrite the printer's
    // settings.
    if (data.sides_supported == sides) return;
    data.sides_supported = sides;
    // With the duplexer gone, a two-sided default would lie outside the supported sides, so it
    // falls back to one-sided.
    if (!(sides & data.sides_default)) data.sides_default = PAPPL_SIDES_ONE_SIDED;
    ipp_t* attrs = extra_attributes(installed);
    if (!papplPrinterSetDriverData(printer, &data, attrs))
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Cannot change the printer's sides to follow its duplexer.");
    ippDelete(attrs);
}

// The toner, whose level the printer does not tell.
void list_supplies(pappl_printer_t* printer) {
    pappl_supply_t toner{};
    // A printer that already lists a supply keeps it; the entry is made only once.
    if (papplPrinterGetSupplies(printer, 1, &toner) > 0) return;
    toner.color = PAPPL_SUPPLY_COLOR_BLACK;
    std::strncpy(toner.description, "Black Toner", sizeof toner.description - 1);
    toner.is_consumed = true;
    // In PAPPL a negative level stands for an unknown one, where 0 would report empty toner.
    toner.level = -1;
    toner.type = PAPPL_SUPPLY_TYPE_TONER;
    papplPrinterSetSupplies(printer, 1, &toner);
}

}  // namespace

// May be called again and again: the sides and the supply list are written only when they need it.
void tend_printer(pappl_printer_t* printer) {
    follow_installed_duplexer(printer);
    list_supplies(printer);
    tell_printer_reach(printer);
}

}  // namespace dravlin::printer_app
