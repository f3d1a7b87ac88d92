/*
 * Writes the PJL text that opens and closes a job's PCL XL stream, sending each piece to the print
 * sink in the order the printer reads it. The opening turns the job's settings into commands, with
 * fallbacks for values outside the tables, and ends by switching the printer to PCL XL. Names are
 * cleaned before they go between quotes, so they cannot end a value or a line early. Nothing is
 * remembered between calls: the caller must keep the order of header, session, end.
 */
#include "pjl/pjl_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "pclxl/primitives.h"
#include "pclxl/tags.h"
#include "platform/text.h"
#include "sink/print_sink.h"

namespace dravlin {

namespace {

// Holds a full name of 1023 bytes plus the command around it, so a long name never costs its line
// the closing quote and CR LF.
constexpr size_t kLineBufferSize = 2048;
constexpr size_t kNameBufferSize = 1024;

constexpr char kUEL[] = "\x1B%-12345X";
constexpr char kStreamHeader[] = ") HP-PCL XL;3;0;Comment Copyright Hewlett-Packard Company 1989-1996";
// The NUL is part of the data, and write_text would stop at it, so these two bytes are sent by
// their array size.
constexpr char kStreamHeaderEnd[] = {'\0', '\n'};

constexpr const char* kMediaTypes[] = {"PLAIN", "THICK", "LABELS", "ENVELOPE", "RECYCLED", "POSTCARD"};
constexpr const char* kPaperSources[] = {"Auto", "TRAY2", "TRAY3"};

struct _RESOLTBL {
    const char16_t* lpszLabel;
    const char* lpszValue;
};

const _RESOLTBL resTbl[] = {
    {u"300 dpi", "300"},
    {u"600 dpi", "600"},
    {u"1200 dpi", "1200"},
    {u"2400 dpi", "2400"},
    {nullptr, nullptr},
};

// Values outside the tables: the printer's own defaults.
constexpr const char* kFallbackResolution = "600";
constexpr const char* kFallbackMediaType = "PLAIN";
constexpr const char* kFallbackPaperSource = "Auto";

void write_text(const char* text) { sink_write(text, static_cast<int32_t>(std::strlen(text))); }

// Formats one line into the line buffer and writes it; a line that would not
// fit is cut at the buffer's end.
__attribute__((format(printf, 1, 2))) void write_line(const char* format, ...) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the uncut line would have had: 3000 becomes 2047, the bytes
    // stored before the terminator.
    const size_t len = static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1;
    sink_write(line, static_cast<int32_t>(len));
}

// Makes a text safe inside a quoted PJL value: every control byte (below
// 0x20, and 0x7F, among them CR, LF and the escape that would start a
// language switch) and the double quote become a space.
void make_pjl_safe(char* text) {
    for (; *text != '\0'; ++text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative without this cast,
        // count as below 0x20 and turn into spaces.
        const auto c = static_cast<unsigned char>(*text);
        if (c < 0x20 || c == 0x7F || c == '"') *text = ' ';
    }
}

// Converts a UTF-16 name into the zeroed name buffer as UTF-8, cut to the
// buffer between two UTF-8 sequences, and makes it PJL-safe. A null name
// gives the empty text.
void convert_name(char (&name)[kNameBufferSize], const char16_t* text) {
    std::memset(name, 0, sizeof(name));
    const std::string utf8 = platform::utf16_to_utf8(text);
    size_t n = utf8.size();
    if (n > sizeof(name) - 1) {
        // The loop tests the first byte left out. If a three-byte character fills bytes 1021 to
        // 1023, n steps from 1023 back to 1021, its lead byte, and the whole character is dropped.
        n = sizeof(name) - 1;
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(name, utf8.data(), n);
    make_pjl_safe(name);
}

const char* on_off(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

void PCLXL_WriteHeader(const char16_t* pszDocName, const char16_t* pszOwnerName,
                       const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType) {
    PCLXL_WriteHeaderAt(pszDocName, pszOwnerName, lpPrintJobInfo, paperType, platform::local_time_now());
}

void PCLXL_WriteHeaderAt(const char16_t* pszDocName, const char16_t* pszOwnerName,
                         const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType,
                         const platform::LocalTime& localTime) {
    // The job info must not be null, unlike the two names.
    const _PRINTJOB_INFO& job = *lpPrintJobInfo;
    char name[kNameBufferSize];

    write_text(kUEL);
    write_text("@PJL JOB MODE=PRINTER\r\n");
    write_line("@PJL SET JOBATTR=\"DATE:%02d/%02d/%04d\"\r\n", localTime.month, localTime.day,
               localTime.year);
    write_line("@PJL SET JOBATTR=\"TIME:%02d:%02d:%02d\"\r\n", localTime.hour, localTime.minute,
               localTime.second);
    if (pszDocName != nullptr) {
        convert_name(name, pszDocName);
        write_line("@PJL SET JOBATTR=\"DOCU:%s\"\r\n", name);
    }
    write_line("@PJL SET COPIES=%u\r\n", static_cast<unsigned>(job.wCopies));
    write_line("@PJL SET QTY=%u\r\n", static_cast<unsigned>(job.wCopies));
    write_text("@PJL DEFAULT RET=OFF\r\n");

    // With manual duplex the printer's own DUPLEX stays off even for a two-sided job; VEQMANUALDUP
    // and the start of side two are sent instead.
    if (job.byManualDuplex == 0) {
        write_line("@PJL SET DUPLEX=%s\r\n", on_off(job.duplex != 0));
        write_text("@PJL SET VEQMANUALDUP=OFF\r\n");
    } else if (job.duplex != 0) {
        write_text("@PJL SET DUPLEX=OFF\r\n");
        write_text("@PJL SET VEQMANUALDUP=ON\r\n");
        // Integer division: 4 pages give 3, and so do 5.
        write_line("@PJL SET VEQSIDE2START=%u\r\n", static_cast<unsigned>(job.dwPageCount / 2 + 1));
    } else {
        write_text("@PJL SET DUPLEX=OFF\r\n");
        write_text("@PJL SET VEQMANUALDUP=OFF\r\n");
    }
    if (job.duplex != 0)
        write_line("@PJL SET BINDING=%s\r\n", job.duplex == 2 ? "LONGEDGE" : "SHORTEDGE");

    write_text("@PJL SET RENDERMODE=MONO\r\n");
    write_line("@PJL SET ECONOMODE=%s\r\n", on_off(job.byEconoMode != 0));
    write_line("@PJL SET PAPERDIRECTION=%s\r\n", job.byPaperDirection != 0 ? "LEF" : "SEF");
    write_line("@PJL SET SCREENTYPE=%u\r\n", static_cast<unsigned>(job.byScreenType));
    write_text("@PJL SET BITSPERPIXEL=8\r\n");

    // The index is shifted by one past the 300 dpi row: 0 gives 600, 2 gives 2400, and 3 or more
    // takes the fallback.
    const char* resolution = job.byResolution <= 2 ? resTbl[job.byResolution + 1].lpszValue
                                                   : kFallbackResolution;
    write_line("@PJL SET RESOLUTION=%s\r\n", resolution);
    write_line("@PJL SET MEDIATYPE=%s\r\n", paperType <= 5 ? kMediaTypes[paperType] : kFallbackMediaType);
    const char* source = job.nPaperSource >= 0 && job.nPaperSource <= 2 ? kPaperSources[job.nPaperSource]
                                                                       : kFallbackPaperSource;
    write_line("@PJL SET MEDIASOURCE=%s\r\n", source);
    write_line("@PJL SET IMAGEENHANCE=%s\r\n", on_off(job.byImageEnhance != 0));

    // Every UTF-16 text has a UTF-8 form, so the owner never needs another
    // code page.
    convert_name(name, pszOwnerName);
    // Written even when the owner is empty, while USER is left out then.
    write_line("@PJL SET JOBATTR=\"OWNR:%s\"\r\n", name);
    if (name[0] != '\0') write_line("@PJL SET JOBATTR=\"USER:%s\"\r\n", name);

    // The buffer still holds the owner's name, so it is cleared before reuse.
    std::memset(name, 0, sizeof(name));
    if (platform::computer_name(name, sizeof(name)) && name[0] != '\0') {
        make_pjl_safe(name);
        write_line("@PJL SET JOBATTR=\"HOST:%s\"\r\n", name);
    }

    write_line("@PJL SET JOBATTR=\"AJKL:%d\"\r\n", static_cast<int>(job.cAdjustKLow));
    write_line("@PJL SET JOBATTR=\"AJKM:%d\"\r\n", static_cast<int>(job.cAdjustKMid));
    write_line("@PJL SET JOBATTR=\"AJKH:%d\"\r\n", static_cast<int>(job.cAdjustKHigh));
    write_line("@PJL SET JOBATTR=\"MMSI:%s\"\r\n", on_off(job.byMMSI != 0));
    // This must be the last PJL command: what follows is read as PCL XL, beginning with its stream
    // header.
    write_text("@PJL ENTER LANGUAGE=PCLXL\r\n");
    write_text(kStreamHeader);
    sink_write(kStreamHeaderEnd, sizeof(kStreamHeaderEnd));
}

void PCLXL_EndSession(const char16_t* /*pszDocName*/) {
    // The session must end before the trailer, whose first UEL leaves PCL XL.
    PCLXL_SetOperator(kOpEndSession);
    PCLXL_WriteTrailer();
}

void PCLXL_WriteTrailer() {
    write_text(kUEL);
    write_text("@PJL EOJ\r\n");
    write_text(kUEL);
}

}  // namespace dravlin
