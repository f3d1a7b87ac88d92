/*
 * Turns argv into an Options value and writes the help text. parse_options drives getopt_long and
 * stores the tool's own options itself; job settings go to apply_setting, which only says whether
 * a value is valid, so that parse_options words the error. Rules that span several options are
 * checked after the loop, because options may come in any order. The scan uses getopt's global
 * variables, so two calls must not run at the same time.
 */
#include "options.h"

#include <getopt.h>
#include <strings.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "raster/memory_budget.h"
#include "raster/page_time.h"

namespace dravlin::xps2pxl {

namespace {

// The ids start at 256, above any character code, so that a long-only option cannot be taken for a
// short letter, ':' or '?' in the switch of parse_options. The handling of '?' there also tells
// letters from ids by this bound.
enum OptionId {
    kCopies = 256, kCollate, kDuplex, kManualDuplex, kPaper, kMedia, kTray, kResolution,
    kEcono, kImageEnhance, kScreen, kGrayAdjust, kColorAdjust, kTitle, kOwner, kPrinter,
    kJobId, kInfo, kDumpInfo, kPages, kFit, kLayout, kMemory, kCompression, kSkipWhite, kPageTimeLimit,
};

// The leading ':' makes a missing value return ':' rather than '?'.
constexpr char kShortOptions[] = ":o:qvhV";

// The entry of nulls ends the table for getopt_long. Its value 0 matches no id, so option_name
// never returns its null name.
const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"copies", required_argument, nullptr, kCopies},
    {"collate", no_argument, nullptr, kCollate},
    {"duplex", required_argument, nullptr, kDuplex},
    {"manual-duplex", no_argument, nullptr, kManualDuplex},
    {"paper", required_argument, nullptr, kPaper},
    {"media", required_argument, nullptr, kMedia},
    {"tray", required_argument, nullptr, kTray},
    {"resolution", required_argument, nullptr, kResolution},
    {"econo", no_argument, nullptr, kEcono},
    {"image-enhance", no_argument, nullptr, kImageEnhance},
    {"screen", required_argument, nullptr, kScreen},
    {"gray-adjust", required_argument, nullptr, kGrayAdjust},
    {"color-adjust", required_argument, nullptr, kColorAdjust},
    {"title", required_argument, nullptr, kTitle},
    {"owner", required_argument, nullptr, kOwner},
    {"printer", required_argument, nullptr, kPrinter},
    {"job-id", required_argument, nullptr, kJobId},
    {"info", required_argument, nullptr, kInfo},
    {"dump-info", required_argument, nullptr, kDumpInfo},
    {"pages", required_argument, nullptr, kPages},
    {"fit", no_argument, nullptr, kFit},
    {"layout", required_argument, nullptr, kLayout},
    {"memory", required_argument, nullptr, kMemory},
    {"compression", required_argument, nullptr, kCompression},
    {"skip-white", no_argument, nullptr, kSkipWhite},
    {"page-time-limit", required_argument, nullptr, kPageTimeLimit},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// One word out of a fixed list, by position; -1 when it is none of them.
int pick(const char* word, std::initializer_list<const char*> words) {
    int index = 0;
    for (const char* w : words) {
        // The match is exact and minds case: "Long" is not "long". Callers store the position or
        // derive a code from it, so the order of a list is part of its meaning.
        if (std::strcmp(word, w) == 0) return index;
        ++index;
    }
    return -1;
}

// A whole decimal number within [low, high].
bool parse_number(std::string_view text, long low, long high, long* value) {
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars takes a minus sign but no plus sign or leading space, and reports empty text or a
    // number too large for long through ec. The end check refuses leftovers such as "12x", and
    // *value stays untouched on failure.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    *value = v;
    return true;
}

// Three signed numbers "A,B,C", each from -128 to 127.
bool parse_triple(std::string_view text, std::array<int8_t, 3>* out) {
    // "1,-2,3" is eaten from the front: "1" leaves "-2,3", then "-2" leaves "3". The last round
    // takes all that is left, so a fourth value fails: "1,2,3,4" leaves "3,4", which is no number.
    for (size_t i = 0; i < 3; ++i) {
        const size_t comma = i < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return false;
        long v = 0;
        if (!parse_number(text.substr(0, comma), -128, 127, &v)) return false;
        (*out)[i] = static_cast<int8_t>(v);
        // In the last round comma is the text's length and there is no comma to skip; removing one
        // character more would run past the end of the view.
        text.remove_prefix(comma == text.size() ? comma : comma + 1);
    }
    return true;
}

// Tries auto, then the known names, then a custom size, and writes *paper only once one of them
// fits. Auto is matched in any case.
bool parse_paper(const char* text, PaperChoice* paper) {
    if (strcasecmp(text, "auto") == 0) {
        paper->kind = PaperChoice::Kind::Auto;
        return true;
    }
    if (const NamedPaper* named = find_any_paper(text)) {
        paper->kind = PaperChoice::Kind::Named;
        // Only the pointer is kept, so the table entry must outlive the options.
        paper->named = named;
        return true;
    }
    // A custom size must fit the upright raster of the renderer, and be no
    // smaller than the smallest the PPD offers.
    const auto custom = parse_custom_size(text);
    // The limits themselves are allowed. Width and height are held to their own limits without
    // turning the sheet: 300x200mm is refused for its width although 200x300mm is within the
    // range.
    if (!custom || custom->width > kMaxWidth || custom->height > kMaxHeight || custom->width < kMinCustomWidth ||
        custom->height < kMinCustomHeight)
        return false;
    paper->kind = PaperChoice::Kind::Custom;
    paper->custom = *custom;
    return true;
}


// `items` joined by ", " in lines of at most `width` columns, each led by
// `indent` spaces; an item is never cut.
std::string wrapped(const std::vector<std::string>& items, size_t indent, size_t width) {
    std::string out, line;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        // The 1 is the space before the item. With indent 26 and width 79, a line of 47 characters
        // still takes an item of 5 (26 + 47 + 1 + 5 = 79), while one of 6 starts a new line. An
        // item too long for any line stands alone, since an empty line is never flushed.
        if (!line.empty() && indent + line.size() + 1 + item.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

std::vector<std::string> paper_name_list() {
    std::vector<std::string> names;
    for (const NamedPaper& paper : named_papers()) names.push_back(paper_name(paper.dmPaperSize));
    return names;
}

std::string paper_names() {
    std::string names;
    for (const std::string& name : paper_name_list()) names += (names.empty() ? "" : ", ") + name;
    return names;
}

// Applies one job setting; false when its value is not valid.
bool apply_setting(int id, const char* arg, JobOptions* job) {
    long v = 0;
    int word = 0;
    switch (id) {
        case kCopies:
            if (!parse_number(arg, 1, 65535, &v)) return false;
            job->copies = static_cast<uint16_t>(v);
            return true;
        // Options without a value come with a null arg, so their cases must not read it.
        case kCollate: job->collate = true; return true;
        case kDuplex:
            // off, long edge (2), short edge (1)
            word = pick(arg, {"off", "long", "short"});
            if (word < 0) return false;
            // The position is not the code: "long" stands at 1 and becomes 2, "short" stands at 2
            // and becomes 1.
            job->duplex = static_cast<uint16_t>(word == 0 ? 0 : word == 1 ? 2 : 1);
            return true;
        case kManualDuplex: job->manual_duplex = true; return true;
        case kPaper: return parse_paper(arg, &job->paper);
        case kMedia:
            // Here the position is stored as the code, from 0 for plain to 5 for postcard;
            // inserting a word in the middle would renumber those after it.
            word = pick(arg, {"plain", "thick", "labels", "envelope", "recycled", "postcard"});
            if (word < 0) return false;
            job->media = static_cast<uint8_t>(word);
            return true;
        case kTray:
            // The position is stored, not the number typed: "2" becomes 1 and "3" becomes 2.
            word = pick(arg, {"auto", "2", "3"});
            if (word < 0) return false;
            job->tray = static_cast<int16_t>(word);
            return true;
        case kResolution:
            word = pick(arg, {"600", "1200", "2400"});
            if (word < 0) return false;
            job->resolution = static_cast<uint8_t>(word);
            return true;
        case kEcono: job->econo = true; return true;
        case kImageEnhance: job->image_enhance = true; return true;
        case kScreen:
            if (!parse_number(arg, 0, 255, &v)) return false;
            job->screen = static_cast<uint8_t>(v);
            return true;
        case kGrayAdjust: {
            std::array<int8_t, 3> levels{};
            if (!parse_triple(arg, &levels)) return false;
            job->gray_adjust = levels;
            return true;
        }
        // A bad third value leaves the first two written in the job, but parse_options then
        // returns no Options at all.
        case kColorAdjust: return parse_triple(arg, &job->color_adjust);
        case kTitle: job->title = arg; return true;
        case kOwner: job->owner = arg; return true;
        // An empty name is refused because the check that pairs --printer with --job-id reads an
        // empty printer as not given.
        case kPrinter: job->printer = arg; return *arg != '\0';
        case kJobId:
            // 0 is refused because it marks a job id that was not given. The upper bound is the
            // largest value a uint32_t holds.
            if (!parse_number(arg, 1, 0xFFFFFFFFL, &v)) return false;
            job->job_id = static_cast<uint32_t>(v);
            return true;
        default: return false;
    }
}

const char* option_name(int id) {
    for (const option& o : kLongOptions)
        if (o.val == id) return o.name;
    return "?";
}

}  // namespace

// When an option is repeated the last one wins, so "-q -v" is verbose, except that --layout
// collects its names. On failure *error is set before each nullopt; on success it is left alone.
std::optional<Options> parse_options(int argc, char** argv, std::string* error) {
    Options options;
    // The first option that cannot go with --info, by its long name: pages, fit, layout and the
    // job settings set it. Memory, time limit, compression and skip-white do not, so they may be
    // combined with --info.
    const char* first_setting = nullptr;
    // Keeps getopt from printing messages of its own; the reason goes back through *error and the
    // caller prints it.
    opterr = 0;
    // 0, not 1: glibc's getopt starts afresh only then, dropping what it
    // kept of the previous argv (the place inside a cluster of letters).
    optind = 0;
    int id;
    // glibc moves arguments that are no options to the end of argv as it scans, so INPUT may stand
    // before the options: after "in.xps -o out.pxl" optind points at in.xps.
    while ((id = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
        switch (id) {
            case 'o': options.output = optarg; break;
            case 'q': options.verbosity = Verbosity::Quiet; break;
            case 'v': options.verbosity = Verbosity::Verbose; break;
            // Help and version end the scan at once: nothing after them is looked at and no input
            // file is needed, but a bad option before them still fails.
            case 'h': options.action = Options::Action::Help; return options;
            case 'V': options.action = Options::Action::Version; return options;
            case kInfo: options.info = optarg; break;
            case kDumpInfo:
                options.action = Options::Action::DumpInfo;
                options.input = optarg;
                break;
            case kPages:
                options.request.pages = PageList::parse(optarg);
                if (!options.request.pages) {
                    *error = std::string("invalid page list '") + optarg +
                             "' for --pages (pages from 1 and ranges N-M or N-, one comma apart: 1,3-5,8-)";
                    return std::nullopt;
                }
                if (!first_setting) first_setting = "pages";
                break;
            case kMemory: {
                // The number serves only for the check. The text itself is kept, because main
                // hands it on in RIP_MAX_CACHE.
                size_t bytes = 0;
                if (!raster::parse_memory_size(optarg, &bytes) || bytes < raster::kLeastMemoryBudget) {
                    *error = std::string("invalid size '") + optarg +
                             "' for --memory (a whole number with k, m or g, at least 32m: 64m, 256m, 1g)";
                    return std::nullopt;
                }
                options.memory = optarg;
                break;
            }
            case kPageTimeLimit: {
                int seconds = 0;
                if (!raster::parse_page_time_limit(optarg, &seconds)) {
                    *error = std::string("invalid time '") + optarg +
                             "' for --page-time-limit (whole seconds, 1 to " +
                             std::to_string(raster::kLongestPageTimeLimit) + ")";
                    return std::nullopt;
                }
                options.page_time_limit = optarg;
                break;
            }
            case kFit:
                options.request.fit = ConversionRequest::Fit::Shrink;
                if (!first_setting) first_setting = "fit";
                break;
            case kLayout: {
                const std::string_view pair(optarg);
                const size_t equals = pair.find('=');
                // Name and value must both be there: "=2" has its sign at 0, "number-up" has none,
                // and in "number-up=" the sign at 9 is the last of 10 characters. Only the first
                // sign splits, so a value may contain others.
                if (equals == 0 || equals == std::string_view::npos || equals + 1 == pair.size()) {
                    *error = std::string("invalid layout option '") + optarg + "' for --layout (NAME=VALUE: number-up=2)";
                    return std::nullopt;
                }
                // A name given twice keeps its last value. Names are not checked here; convert
                // reports what set_up_job finds wrong with the layout options as a usage error.
                options.request.layout[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
                if (!first_setting) first_setting = "layout";
                break;
            }
            case kCompression: {
                const int word = pick(optarg, {"packbits", "deltarow"});
                if (word < 0) {
                    *error = std::string("invalid value '") + optarg + "' for --compression (packbits or deltarow)";
                    return std::nullopt;
                }
                options.request.stream.delta_row = word == 1;
                break;
            }
            case kSkipWhite: options.request.stream.skip_white = true; break;
            case ':':
                *error = std::string("option ") + argv[optind - 1] + " needs a value";
                return std::nullopt;
            case '?':
                // An unknown short option is named by optopt: inside a cluster
                // ("-xq") optind still points at the one before. A known letter
                // in optopt comes from its long form ("--quiet=1"), which
                // optind has passed.
                *error = optopt > 0 && optopt < 256 && !std::strchr(kShortOptions, optopt)
                             ? std::string("unknown option -") + static_cast<char>(optopt)
                             : std::string("unknown option ") + argv[optind - 1];
                return std::nullopt;
            default:
                // Every id without a case above is a job setting. Flags such as --econo have a
                // null optarg, but apply_setting never refuses them, so the message is built only
                // from a real value.
                if (!apply_setting(id, optarg, &options.request.job)) {
                    *error = std::string("invalid value '") + optarg + "' for --" + option_name(id);
                    if (id == kPaper)
                        *error += " (a paper name, auto, or WxHmm from 76.2x127mm to 220.8x355.6mm; names: " + paper_names() +
                                  ", or their PPD or PWG names)";
                    return std::nullopt;
                }
                if (!first_setting) first_setting = option_name(id);
                break;
        }
    }
    // The info file came as the option's value, so any argument left over is one too many, and the
    // checks below do not apply.
    if (options.action == Options::Action::DumpInfo) {
        if (optind != argc) {
            *error = "--dump-info takes no other file";
            return std::nullopt;
        }
        return options;
    }
    if (optind == argc) {
        *error = "no input file";
        return std::nullopt;
    }
    if (argc - optind > 1) {
        *error = std::string("unexpected argument ") + argv[optind + 1];
        return std::nullopt;
    }
    options.input = argv[optind];
    // Checked only now because --info may come after the setting it clashes with. The message
    // names just the first such setting.
    if (options.info && first_setting) {
        *error = std::string("--info takes every setting from its file; --") + first_setting +
                 " cannot be added to it";
        return std::nullopt;
    }
    // Refuses one without the other: with a printer but no job id the sides are false and true,
    // which differ; with both or neither they are equal.
    if (options.request.job.printer.empty() != (options.request.job.job_id == 0)) {
        *error = "--printer and --job-id go together";
        return std::nullopt;
    }
    return options;
}

// The ranges and words here are written by hand and repeat what the parsing code accepts, so a
// change there needs one here. Only the paper names are filled in, indented by 26 columns to line
// up with the descriptions.
std::string usage_text() {
    return "Usage: xps2pxl [OPTION]... INPUT [-o OUTPUT.pxl]\n"
           "       xps2pxl --dump-info INFOFILE\n"
           "Converts a document, INPUT, an XPS or a PDF file, into a PJL and PCL XL print\n"
           "stream for mono laser printers, by running dravlin on it. The stream goes to\n"
           "OUTPUT, or to standard output with -o - (or without -o when standard output\n"
           "is not a terminal).\n"
           "\n"
           "Pages:\n"
           "  --pages LIST            only these pages, in the document's order, as lp -P\n"
           "                          takes them: 1,3-5,8- (8- is page 8 to the end)\n"
           "  --fit                   shrink pages larger than their paper onto it; without\n"
           "                          it, what lies beyond the paper is cut off\n"
           "  --layout NAME=VALUE     a layout option as lp -o takes it: number-up,\n"
           "                          number-up-layout, page-border, page-set,\n"
           "                          outputorder, orientation-requested, mirror,\n"
           "                          print-scaling, fit-to-page (again for each)\n"
           "  Pages are drawn straight from the document, laid out on the sheets as CUPS\n"
           "  lays out a PDF job; without --paper each keeps a paper of its own size.\n"
           "\n"
           "Job settings:\n"
           "  --copies N              number of copies (1-65535, default 1)\n"
           "  --collate               collated copies, made by dravlin (default: the\n"
           "                          printer repeats each page)\n"
           "  --duplex off|long|short two-sided printing, binding on the long or short edge\n"
           "  --manual-duplex         two-sided printing turned by hand\n"
           "  --paper NAME|WxHmm|auto paper of every page; auto (the default) takes each\n"
           "                          page's own size: the named paper within 2 mm, else\n"
           "                          a custom size. WxHmm is a custom size, width and\n"
           "                          height in mm (76.2 x 127 to 220.8 x 355.6). Names, in\n"
           "                          any case, and the PPD's and PWG's names of the same\n"
           "                          papers (A4, Letter, EnvDL, iso_a4_210x297mm,\n"
           "                          na_letter_8.5x11in):\n" +
           wrapped(paper_name_list(), 26, 79) +
           "  --media TYPE            plain, thick, labels, envelope, recycled, postcard\n"
           "  --tray auto|2|3         input tray\n"
           "  --resolution 600|1200|2400  resolution announced to the printer\n"
           "  --econo                 toner saving\n"
           "  --image-enhance         image enhancement\n"
           "  --screen N              screen type number (0-255)\n"
           "  --gray-adjust L,M,H     gray tone adjustment for the low, middle and high\n"
           "                          range (each -128 to 127); turns the adjustment on\n"
           "  --color-adjust A,B,C    colour adjustment values (each -128 to 127)\n"
           "  --title TEXT            document name (default: the input file's name)\n"
           "  --owner NAME            job owner (default: your login name)\n"
           "  --printer QUEUE --job-id N\n"
           "                          the CUPS queue and job this stream is for: dravlin\n"
           "                          stops when the job is cancelled there\n"
           "  --info FILE             use an existing info file as it is, instead of the\n"
           "                          settings above and --pages and --fit\n"
           "\n"
           "Stream:\n"
           "  --compression packbits|deltarow\n"
           "                          how image rows are coded: packbits (the default)\n"
           "                          codes every row on its own; deltarow codes each\n"
           "                          band's rows as their changes from the row above\n"
           "                          where that is smaller. The pages print the same\n"
           "  --skip-white            send no image for bands that are all white\n"
           "\n"
           "Other options:\n"
           "  -o, --output FILE       where the stream goes (- for standard output)\n"
           "  --memory SIZE           memory budget of the whole job, xps2pxl and dravlin\n"
           "                          together: 64m, 256m, 1g (default: RIP_MAX_CACHE\n"
           "                          as CUPS sets it, else 128m); the stream is the same\n"
           "                          for every budget, only its speed changes\n"
           "  --page-time-limit SECONDS\n"
           "                          the most a page may take to read and draw; past it\n"
           "                          the job fails at that page (default:\n"
           "                          DRAVLIN_PAGE_TIME_LIMIT, else 600); the input's\n"
           "                          check before dravlin starts has the same limit\n"
           "  --dump-info FILE        print the fields of an info file and exit\n"
           "  -q, --quiet             no progress, no warnings\n"
           "  -v, --verbose           tell what is done (pipe, info file, pages, bytes)\n"
           "  -h, --help              this text\n"
           "  -V, --version           version\n"
           "\n"
           "Exit status: 0 when the job was converted whole, 1 when it failed, 2 for a\n"
           "usage error; ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT, xps2pxl ends by the\n"
           "same signal (a shell shows 130, 143, 129 or 131).\n";
}

}  // namespace dravlin::xps2pxl
