// pxlinspect: checks a PJL + PCL XL print stream and shows what it holds.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "pxlinspect/page_compare.h"
#include "pxlinspect/pxl_job.h"
#include "pxlinspect/pxl_reader.h"
#include "pxlinspect/pxl_text.h"
#include "pxlinspect/raster_files.h"

namespace {

using namespace dravlin::pxlinspect;

// The exit statuses. kUsage also covers files that cannot be read or written, so that kInvalid is
// left to verdicts on the streams.
constexpr int kValid = 0;
constexpr int kInvalid = 1;
constexpr int kUsage = 2;

// A raw string, so the backslashes in \x00, \" and \xNN reach the user as they stand here.
constexpr const char* kHelp = R"(Usage: pxlinspect [OPTION]... [FILE]
Checks a PJL + PCL XL print stream (FILE, or standard input when FILE is "-"
or missing) and optionally shows what it holds.

Options:
  --text       print the stream, one item a line (below)
  --summary    print one line per page:
                 page N: WxH raster, copies C, media M, type T, source S,
                 orientation O, images K
               (WxH the extent of the page's images; M the MediaSize, or the
               CustomMediaSize and its units; "-" for an absent attribute)
  --pgm DIR    write each page's raster as DIR/page-N.pgm (binary P5, 8-bit
               grey, N from 1); white where no image is drawn
  --png DIR    the same rasters as DIR/page-N.png (a page without images,
               0x0 in PGM, is one white pixel in PNG)
  --same-print OTHER
               check the stream OTHER too, and tell whether both print the
               same: page for page, every pixel alike, white where no image
               is drawn (so a stream that leaves white bands out prints as
               one that sends them); exit status 1 when they differ
  --help       show this text
  --version    show the version
Options can be combined; --text output comes before --summary output.
Rasters are written only for a valid stream; DIR is created when missing.

Checks:
  - the UEL (ESC %-12345X) at the start, then PJL lines "@PJL ..." each ended
    by CR LF (no control bytes, double quotes paired), up to the line
    "@PJL ENTER LANGUAGE=PCLXL";
  - the stream header ") HP-PCL XL;<class>;<revision>;<text>" ended by 00 0A
    (or a lone 0A): the binary little-endian binding;
  - every PCL XL item: data type tags (scalars, _xy, _box, arrays with their
    ubyte or uint16 element count), attribute ids (F8 id, F9 id id), operator
    tags, embedded data right after an operator (FA + 4-byte length, FB +
    1-byte length) lying within the stream; no attribute twice per operator;
  - the trailer: a UEL after EndSession, PJL lines including "@PJL EOJ", a
    closing UEL, then the end of the stream;
  - the grammar: BeginSession (Measure, UnitsPerMeasure), OpenDataSource
    (SourceType, DataOrg = eBinaryLowByteFirst), pages of BeginPage
    (Orientation, MediaSize or CustomMediaSize + CustomMediaSizeUnits) ...
    EndPage, CloseDataSource, EndSession; SetColorSpace (ColorSpace),
    SetCursor (Point) and other drawing operators only inside a page;
  - images: BeginImage (ColorMapping = eDirectPixel, ColorDepth = e8Bit,
    SourceWidth, SourceHeight, DestinationSize equal to the source size) on
    an eGray page, drawn at the cursor of the last SetCursor; ReadImage
    (StartLine, BlockHeight, CompressMode) blocks whose StartLine follows on
    from the rows before and whose BlockHeights add up to SourceHeight by
    EndImage; each followed by its embedded data. eNoCompression data is
    BlockHeight rows padded to a multiple of 4 bytes; eRLECompression data is
    BlockHeight PackBits rows, each decoding to exactly the padded row
    length, with no data left over; eDeltaRowCompression data is the whole
    image in one block, BlockHeight DeltaRow rows (a two-byte count, then
    commands that replace bytes of the row above, zeros above the first),
    each within the padded row length, with no data left over.

Text format (--text), one line per item:
  <UEL>                      a UEL sequence
  @PJL ...                   a PJL line without its CR LF
  ) HP-PCL XL;3;0;...\x00    the stream header without its LF
  Name value                 an attribute (before its operator)
  Name                       an operator
  Name [N bytes]             an operator and its N bytes of embedded data
  Values: integers in decimal, or the enumeration name when known
  (Orientation ePortraitOrientation); real32 with a decimal point (2100.0);
  pairs (x, y); boxes (x1, y1, x2, y2); ubyte arrays as "text" with \", \\
  and \xNN escapes; other arrays [a, b, c]. Unknown ids: Attribute_0xNN,
  Operator_0xNN. For an invalid stream the items are shown as far as they
  could be read.

Errors go to standard error as "pxlinspect: offset N (0xN): what was
expected".

Exit status: 0 valid stream, 1 invalid stream, 2 usage error or a file that
cannot be read or written.
)";

// What the command line asks for. An empty `pgm_dir`, `png_dir` or `other` means that the option
// was not given, and main decides by that which steps to run.
struct Options {
    bool text = false;
    bool summary = false;
    std::string pgm_dir;
    std::string png_dir;
    std::string other;  // for --same-print
    std::string input = "-";
};

int usage_error(const std::string& message) {
    std::cerr << "pxlinspect: " << message << "\nTry 'pxlinspect --help'.\n";
    return kUsage;
}

// Replaces `bytes` with the whole input. An empty input is a successful read; whether it is a
// valid stream is left to read_stream and check_job.
bool read_input(const std::string& input, std::vector<uint8_t>& bytes) {
    if (input == "-") {
        // istreambuf_iterator hands over every byte, where formatted reading would drop those that
        // look like white space.
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream file(input, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Writes every page's raster into `dir` as page-N.<extension>.
bool write_rasters(const Job& job, const std::string& dir, const char* extension,
                   bool (*write)(const std::string&, const Raster&, std::string&)) {
    // The overload with an error code reports a failure instead of throwing; a directory that
    // already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << "pxlinspect: cannot create " << dir << ": " << ec.message() << "\n";
        return false;
    }
    for (size_t i = 0; i < job.pages.size(); ++i) {
        // Numbered from 1 to match the page numbers of --summary.
        const std::string path = dir + "/page-" + std::to_string(i + 1) + "." + extension;
        const std::optional<Raster> raster = page_raster(job.pages[i]);
        // Preset for a page that page_raster gives no raster for; `write` is not called then, so
        // this text is what gets printed.
        std::string error = "the page's raster is too large";
        if (!raster || !write(path, *raster, error)) {
            std::cerr << "pxlinspect: cannot write " << path << ": " << error << "\n";
            // Stops at the first page that fails; the files of the pages before it stay in the
            // directory.
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool have_input = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Answers at once: arguments after it are not looked at, but a wrong one before it has
        // already ended the run.
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return kValid;
        }
        if (arg == "--version") {
            std::cout << "pxlinspect " << PXLINSPECT_VERSION << "\n";
            return kValid;
        }
        if (arg == "--text") {
            options.text = true;
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--same-print") {
            if (i + 1 >= argc) return usage_error(arg + " needs a file");
            // Takes the next argument whatever it looks like, and the increment keeps the loop
            // from reading it again as an option or input.
            options.other = argv[++i];
        } else if (arg == "--pgm" || arg == "--png") {
            if (i + 1 >= argc) return usage_error(arg + " needs a directory");
            (arg == "--pgm" ? options.pgm_dir : options.png_dir) = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here, since the length test above lets it through as the
            // name of standard input.
            return usage_error("unknown option " + arg);
        } else if (have_input) {
            return usage_error("only one input file can be given");
        } else {
            options.input = arg;
            // Needed because `input` already holds "-" by default, which looks the same as a "-"
            // that was given.
            have_input = true;
        }
    }

    std::vector<uint8_t> bytes;
    if (!read_input(options.input, bytes)) {
        std::cerr << "pxlinspect: cannot read " << options.input << ": " << std::strerror(errno) << "\n";
        return kUsage;
    }

    // Pixels are kept only when something will draw them, so that --text and --summary alone do
    // not hold every image in memory. --same-print needs them as well as the two writers.
    const bool rasters = !options.pgm_dir.empty() || !options.png_dir.empty() || !options.other.empty();
    // read_stream splits the bytes into items and check_job walks those items for the grammar and
    // the images. The bytes are passed again because an item names its embedded data by offset and
    // length.
    const Stream stream = read_stream(bytes);
    const Job job = check_job(bytes, stream, rasters);

    // Printed before the error is looked at, so that an invalid stream is still shown as far as it
    // could be read.
    if (options.text) std::cout << stream_text(stream);
    if (options.summary) {
        // For an invalid stream these are the pages begun before the error, the last of them
        // possibly unfinished.
        for (size_t i = 0; i < job.pages.size(); ++i) std::cout << summary_line(i + 1, job.pages[i]);
    }
    // Puts the text and summary out ahead of the error message when both streams go to the same
    // terminal or file.
    std::cout.flush();
    // Returning here keeps an invalid stream from being compared or written as rasters.
    if (job.error) {
        char offset[48];
        // Offset 4096, for example, reads "offset 4096 (0x1000)".
        std::snprintf(offset, sizeof offset, "offset %zu (0x%zX)", job.error->offset, job.error->offset);
        std::cerr << "pxlinspect: " << offset << ": " << job.error->message << "\n";
        return kInvalid;
    }
    if (!options.other.empty()) {
        std::vector<uint8_t> other_bytes;
        if (!read_input(options.other, other_bytes)) {
            std::cerr << "pxlinspect: cannot read " << options.other << ": " << std::strerror(errno) << "\n";
            return kUsage;
        }
        // Pixels are always kept here because print_difference draws the pages of both jobs.
        const Job other = check_job(other_bytes, read_stream(other_bytes), true);
        if (other.error) {
            std::cerr << "pxlinspect: " << options.other << " is not a valid stream: " << other.error->message << "\n";
            return kInvalid;
        }
        // A difference ends the run before the rasters are written, so --pgm and --png have an
        // effect only when both streams print alike.
        if (const std::optional<std::string> difference = print_difference(job, other)) {
            std::cerr << "pxlinspect: " << options.input << " and " << options.other << " print differently: "
                      << *difference << "\n";
            return kInvalid;
        }
    }
    // PGM goes first, and a failure there leaves the PNG files unwritten.
    if (!options.pgm_dir.empty() && !write_rasters(job, options.pgm_dir, "pgm", write_pgm)) return kUsage;
    if (!options.png_dir.empty() && !write_rasters(job, options.png_dir, "png", write_png)) return kUsage;
    return kValid;
}
