/*
 * Produces the binary info file from job settings, and lists the content of such a file as name
 * and value pairs. The file is one job record followed directly by the page records. Writing fills
 * the packed structures and copies them into one byte string, which then goes to disk. Describing
 * reads the bytes through tables of field offsets and sizes instead, so that a file cut short
 * still gives a listing. A new record field needs a line in the copying function and an entry in
 * the table.
 */
#include "jobinfo/info_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

#include "jobinfo/job_info.h"
#include "platform/text.h"

namespace dravlin {

// The records are built in their packed structures and copied out as they
// lie, which gives the file's little-endian layout on this machine only.
static_assert(std::endian::native == std::endian::little,
              "the info file's records are built in the machine's byte order");

namespace {

constexpr size_t kJobRecordSize = sizeof(_PRINTJOB_INFO);
constexpr size_t kPageRecordSize = sizeof(_PRINTPAGE_INFO);

// N is deduced from the field itself, so each text is cut to the capacity of the field it goes
// into.
template <size_t N>
void put_text(char16_t (&field)[N], const std::u16string& text) {
    platform::u16_copy(field, N, text.c_str(), text.size());
}

_PRINTJOB_INFO job_record(const JobSettings& s) {
    _PRINTJOB_INFO r;
    // Clearing first makes the units after each text's end zero, so the file's bytes depend on the
    // settings alone.
    std::memset(&r, 0, sizeof r);
    r.dwJobID = s.dwJobID;
    put_text(r.szDocName, s.szDocName);
    put_text(r.szOwnerName, s.szOwnerName);
    r.byPaperDirection = s.byPaperDirection;
    r.duplex = s.duplex;
    r.APDuplex = s.APDuplex;
    r.byManualDuplex = s.byManualDuplex;
    r.byResolution = s.byResolution;
    r.wCopies = s.wCopies;
    r.byImageEnhance = s.byImageEnhance;
    r.byMMSI = s.byMMSI;
    r.byScreenType = s.byScreenType;
    r.cColorAdjust1 = s.cColorAdjust1;
    r.cColorAdjust2 = s.cColorAdjust2;
    r.cColorAdjust3 = s.cColorAdjust3;
    r.byGrayAdjust = s.byGrayAdjust;
    r.cAdjustKHigh = s.cAdjustKHigh;
    r.cAdjustKMid = s.cAdjustKMid;
    r.cAdjustKLow = s.cAdjustKLow;
    r.byEconoMode = s.byEconoMode;
    // Without an explicit count the number of page settings is stored, 3 for three pages. An
    // explicit count is stored as given, 0 included, even when it differs from the number of page
    // records that follow.
    r.dwPageCount = s.dwPageCount.value_or(static_cast<uint32_t>(s.pages.size()));
    r.nPaperSource = s.nPaperSource;
    put_text(r.szPrinterName, s.szPrinterName);
    r.byCollate = s.byCollate;
    return r;
}

_PRINTPAGE_INFO page_record(const PageSettings& s) {
    _PRINTPAGE_INFO r;
    std::memset(&r, 0, sizeof r);
    r.dmPaperSize = s.dmPaperSize;
    r.byPaperIndex = s.byPaperIndex;
    r.height = s.height;
    r.width = s.width;
    r.mediaType = s.mediaType;
    return r;
}

// --- Description -----------------------------------------------------------

enum class Kind { Unsigned, Signed, Text };

// One entry of the description tables. The offset counts from the start of the record and the size
// is in bytes, so a text field holds size / 2 units.
struct Field {
    const char* name;
    size_t offset;
    size_t size;
    Kind kind;
};

// Arrays are tested first and must be of char16_t, so a field of another array type stops the
// build instead of being listed wrongly.
template <typename T>
constexpr Kind kind_of() {
    if constexpr (std::is_array_v<T>) {
        static_assert(std::is_same_v<std::remove_extent_t<T>, char16_t>);
        return Kind::Text;
    } else if constexpr (std::is_signed_v<T>) {
        return Kind::Signed;
    } else {
        return Kind::Unsigned;
    }
}

// Name, offset, size and kind all come from the one member, so an entry follows any change of the
// structure's layout.
#define DRAVLIN_FIELD(record, member) \
    Field { #member, offsetof(record, member), sizeof(record::member), kind_of<decltype(record::member)>() }

// The order here is the order of the listing, and the page count is picked out by its index below.
constexpr Field kJobFields[] = {
    DRAVLIN_FIELD(_PRINTJOB_INFO, dwJobID),
    DRAVLIN_FIELD(_PRINTJOB_INFO, szDocName),
    DRAVLIN_FIELD(_PRINTJOB_INFO, szOwnerName),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byPaperDirection),
    DRAVLIN_FIELD(_PRINTJOB_INFO, duplex),
    DRAVLIN_FIELD(_PRINTJOB_INFO, APDuplex),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byManualDuplex),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byResolution),
    DRAVLIN_FIELD(_PRINTJOB_INFO, wCopies),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byImageEnhance),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byMMSI),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byScreenType),
    DRAVLIN_FIELD(_PRINTJOB_INFO, cColorAdjust1),
    DRAVLIN_FIELD(_PRINTJOB_INFO, cColorAdjust2),
    DRAVLIN_FIELD(_PRINTJOB_INFO, cColorAdjust3),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byGrayAdjust),
    DRAVLIN_FIELD(_PRINTJOB_INFO, cAdjustKHigh),
    DRAVLIN_FIELD(_PRINTJOB_INFO, cAdjustKMid),
    DRAVLIN_FIELD(_PRINTJOB_INFO, cAdjustKLow),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byEconoMode),
    DRAVLIN_FIELD(_PRINTJOB_INFO, dwPageCount),
    DRAVLIN_FIELD(_PRINTJOB_INFO, nPaperSource),
    DRAVLIN_FIELD(_PRINTJOB_INFO, szPrinterName),
    DRAVLIN_FIELD(_PRINTJOB_INFO, byCollate),
};

constexpr Field kPageFields[] = {
    DRAVLIN_FIELD(_PRINTPAGE_INFO, dmPaperSize),
    DRAVLIN_FIELD(_PRINTPAGE_INFO, byPaperIndex),
    DRAVLIN_FIELD(_PRINTPAGE_INFO, height),
    DRAVLIN_FIELD(_PRINTPAGE_INFO, width),
    DRAVLIN_FIELD(_PRINTPAGE_INFO, mediaType),
};

#undef DRAVLIN_FIELD

// An entry inserted ahead of the page count shifts the index, and the assertion then stops the
// build.
constexpr Field kPageCountField = kJobFields[20];
static_assert(std::string_view(kPageCountField.name) == "dwPageCount");

// Little-endian number of `size` (1, 2 or 4) bytes at `at`; the caller has
// checked that they lie inside `bytes`.
uint64_t read_unsigned(const std::string& bytes, size_t at, size_t size) {
    uint64_t v = 0;
    // Goes from the highest byte down: bytes 34 12 (hex) give 0x12, then 0x1234. The cast keeps
    // bytes from 0x80 up from being sign-extended into the upper bits.
    for (size_t i = size; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Quotes and backslashes get a backslash and control bytes become hex, so a line feed shows as
// \x0A. Bytes from 0x80 up pass unchanged, which keeps the UTF-8 sequences whole.
std::string quoted(const std::u16string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : platform::utf16_to_utf8(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string field_value(const std::string& bytes, size_t base, const Field& f) {
    const size_t at = base + f.offset;
    // The start is compared first, so the subtraction cannot wrap below zero.
    if (at > bytes.size() || f.size > bytes.size() - at) return "(missing)";
    switch (f.kind) {
        case Kind::Unsigned:
            return std::to_string(read_unsigned(bytes, at, f.size));
        case Kind::Signed: {
            const uint64_t raw = read_unsigned(bytes, at, f.size);
            // Flipping the sign bit and subtracting its weight extends the sign from any field
            // size. For the byte 0xFB, 0xFB ^ 0x80 is 123, and 123 - 128 gives -5.
            const uint64_t sign = uint64_t{1} << (8 * f.size - 1);
            return std::to_string(static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign));
        }
        case Kind::Text: {
            std::u16string text;
            for (size_t i = 0; i < f.size / 2; ++i) {
                const auto unit = static_cast<char16_t>(read_unsigned(bytes, at + 2 * i, 2));
                if (unit == u'\0') return quoted(text);
                text += unit;
            }
            // Reached when no unit of the field is zero; the whole field is then shown and marked.
            return quoted(text) + " (no terminating zero)";
        }
    }
    return {};
}

}  // namespace

std::string info_file_bytes(const JobSettings& settings) {
    // The length follows the page settings, not the stored page count.
    std::string bytes(kJobRecordSize + kPageRecordSize * settings.pages.size(), '\0');
    const _PRINTJOB_INFO job = job_record(settings);
    std::memcpy(bytes.data(), &job, kJobRecordSize);
    for (size_t i = 0; i < settings.pages.size(); ++i) {
        const _PRINTPAGE_INFO page = page_record(settings.pages[i]);
        std::memcpy(bytes.data() + kJobRecordSize + kPageRecordSize * i, &page, kPageRecordSize);
    }
    return bytes;
}

bool write_info_file(const std::string& path_utf8, const JobSettings& settings) {
    const std::string bytes = info_file_bytes(settings);
    // Mode 0600 applies when the file is created; an existing file keeps its permissions and loses
    // its content here. A false result from a later step can therefore leave an empty or partial
    // file.
    const int fd = open(path_utf8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupted call wrote nothing and is repeated; a short write continues from the new
        // offset.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // The descriptor is closed after a failed write too, and an error from close counts as failure
    // because a delayed write error may show up only there.
    const bool closed = close(fd) == 0;
    return closed && written == bytes.size();
}

std::vector<std::pair<std::string, std::string>> describe_info_file(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    const size_t size = bytes.size();
    out.emplace_back("file size", std::to_string(size) + " bytes");
    for (const Field& f : kJobFields) out.emplace_back(f.name, field_value(bytes, 0, f));
    // The page count is read below without a bounds check, so a file with an incomplete job record
    // must stop here.
    if (size < kJobRecordSize) {
        out.emplace_back("missing", "job record bytes " + std::to_string(size) + " to " +
                                        std::to_string(kJobRecordSize - 1));
        return out;
    }

    // A stored count of 0 leaves the count to the document, so every whole
    // record in the file is shown.
    const uint64_t stored = read_unsigned(bytes, kPageCountField.offset, kPageCountField.size);
    const uint64_t whole = (size - kJobRecordSize) / kPageRecordSize;
    // The records present bound the loop, so a huge stored count adds no rows.
    const uint64_t shown = stored == 0 ? whole : std::min(stored, whole);
    for (uint64_t i = 0; i < shown; ++i) {
        const size_t base = kJobRecordSize + kPageRecordSize * static_cast<size_t>(i);
        const std::string prefix = "pPageInfo[" + std::to_string(i) + "].";
        for (const Field& f : kPageFields) out.emplace_back(prefix + f.name, field_value(bytes, base, f));
    }
    // When records are missing, shown equals whole, and the rest is the start of the first
    // incomplete record. Otherwise it also covers whole records past the stored count: with 2
    // stored and 3 present, the third counts as extra bytes.
    const uint64_t rest = size - (kJobRecordSize + kPageRecordSize * shown);
    if (stored > whole) {
        // With 5 stored and 3 whole records this reads "page records 3 to 4 of 5", numbered from 0
        // like the rows above.
        out.emplace_back("missing", "page records " + std::to_string(whole) + " to " +
                                        std::to_string(stored - 1) + " of " + std::to_string(stored) +
                                        " (" + std::to_string(rest) + " bytes of record " +
                                        std::to_string(whole) + " present)");
    } else if (rest > 0) {
        out.emplace_back("extra bytes", std::to_string(rest));
    }
    return out;
}

}  // namespace dravlin
