/*
 * Checks the PJL text around a print job by collecting each sink write as one string and comparing
 * the strings. Most tests fill a job structure, write the header with a fixed time through
 * PCLXL_WriteHeaderAt, and look at the whole list, one block or a single line of it. One test uses
 * PCLXL_WriteHeader instead, which reads the clock, and another checks the trailer. Since every
 * write is one entry, the number of entries shows whether an optional line was left out. The HOST
 * line depends on the computer, so the expected counts are adjusted when it has no name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "pjl/pjl_header.h"
#include "platform/clock.h"
#include "support/memory_sink.h"

namespace dravlin {
namespace {

using Lines = std::vector<std::string>;

// Nine bytes: the escape character and eight printable ones. It opens the header and occurs twice
// in the trailer.
const std::string kUEL = "\x1B%-12345X";
// Year, month, day, hour, minute, second. The one-digit values show the zero padding: 03/05/2026
// and 07:04:09.
const platform::LocalTime kMarch5 = {2026, 3, 5, 7, 4, 9};

std::string host_name() {
    char name[1024] = {};
    // Passing one byte less than the zeroed buffer holds keeps the result terminated even if the
    // name is cut. A failure gives an empty string, which the callers take to mean that there is
    // no HOST line.
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

_PRINTJOB_INFO one_sided_job() {
    // The braces zero every field, so duplex, byManualDuplex and byImageEnhance stay off until a
    // test sets them.
    _PRINTJOB_INFO job{};
    job.wCopies = 2;
    job.dwPageCount = 5;
    job.byResolution = 0;
    job.byScreenType = 200;
    job.byEconoMode = 1;
    job.byPaperDirection = 1;
    job.byMMSI = 1;
    job.nPaperSource = 1;
    job.cAdjustKLow = -3;
    job.cAdjustKMid = 0;
    job.cAdjustKHigh = 7;
    return job;
}

Lines header(const _PRINTJOB_INFO& job, const char16_t* doc = u"Report", const char16_t* owner = u"alice",
             uint8_t paperType = 4) {
    // A new sink for each call means the returned lines belong to this header alone.
    test::MemorySink sink;
    PCLXL_WriteHeaderAt(doc, owner, &job, paperType, kMarch5);
    return sink.calls();
}

// The line that starts with `start`, or "" when there is none (and more than
// one is a failure).
std::string line_starting(const Lines& lines, const std::string& start) {
    std::string found;
    for (const std::string& l : lines) {
        // With position 0, rfind can match only at the start of the line, so this is a prefix test
        // that does not search the rest.
        if (l.rfind(start, 0) != 0) continue;
        EXPECT_TRUE(found.empty()) << "two lines start with " << start;
        found = l;
    }
    return found;
}

// The lines from DUPLEX= up to (not including) RENDERMODE=MONO.
Lines duplex_block(const Lines& lines) {
    const auto begin = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("@PJL SET DUPLEX=", 0) == 0; });
    const auto end = std::find(lines.begin(), lines.end(), "@PJL SET RENDERMODE=MONO\r\n");
    // A reversed pair of iterators must not reach the vector constructor. The empty result makes
    // the comparison fail, because no case expects an empty block.
    if (begin == lines.end() || end == lines.end() || begin > end) return {};
    return Lines(begin, end);
}

TEST(PjlHeader, OneSidedJobWritesEveryLineInOrder) {
    const std::string host = host_name();
    ASSERT_FALSE(host.empty()) << "the test needs a computer name";
    Lines expected = {
        kUEL,
        "@PJL JOB MODE=PRINTER\r\n",
        "@PJL SET JOBATTR=\"DATE:03/05/2026\"\r\n",
        "@PJL SET JOBATTR=\"TIME:07:04:09\"\r\n",
        "@PJL SET JOBATTR=\"DOCU:Report\"\r\n",
        "@PJL SET COPIES=2\r\n",
        "@PJL SET QTY=2\r\n",
        "@PJL DEFAULT RET=OFF\r\n",
        "@PJL SET DUPLEX=OFF\r\n",
        "@PJL SET VEQMANUALDUP=OFF\r\n",
        "@PJL SET RENDERMODE=MONO\r\n",
        "@PJL SET ECONOMODE=ON\r\n",
        "@PJL SET PAPERDIRECTION=LEF\r\n",
        "@PJL SET SCREENTYPE=200\r\n",
        "@PJL SET BITSPERPIXEL=8\r\n",
        "@PJL SET RESOLUTION=600\r\n",
        "@PJL SET MEDIATYPE=RECYCLED\r\n",
        "@PJL SET MEDIASOURCE=TRAY2\r\n",
        "@PJL SET IMAGEENHANCE=OFF\r\n",
        "@PJL SET JOBATTR=\"OWNR:alice\"\r\n",
        "@PJL SET JOBATTR=\"USER:alice\"\r\n",
        "@PJL SET JOBATTR=\"HOST:" + host + "\"\r\n",
        "@PJL SET JOBATTR=\"AJKL:-3\"\r\n",
        "@PJL SET JOBATTR=\"AJKM:0\"\r\n",
        "@PJL SET JOBATTR=\"AJKH:7\"\r\n",
        "@PJL SET JOBATTR=\"MMSI:ON\"\r\n",
        "@PJL ENTER LANGUAGE=PCLXL\r\n",
        ") HP-PCL XL;3;0;Comment Copyright Hewlett-Packard Company 1989-1996",
        std::string("\0\n", 2),
    };
    // The last entry is built with an explicit length of 2, since a plain literal would end at its
    // zero byte and lose the line feed. The count of 29 includes OWNR, USER and HOST, and it is
    // the base for the write counts in the tables below.
    ASSERT_EQ(expected.size(), 29u);
    EXPECT_EQ(header(one_sided_job()), expected);
}

TEST(PjlHeader, DuplexLinesFollowTheDuplexSettings) {
    const size_t host = host_name().empty() ? 0 : 1;
    struct Case {
        const char* name;
        uint8_t manual;
        uint16_t duplex;
        uint32_t pages;
        Lines block;
        size_t writes;  // with owner and host
    };
    // Any duplex value other than 0 adds a BINDING line, LONGEDGE for 2 and SHORTEDGE for 1 or 3,
    // giving 30 writes. Any manual value other than 0, such as 7, turns DUPLEX off and adds
    // VEQSIDE2START, giving 31, but has no effect when duplex is 0. The start is pages / 2 + 1 in
    // whole numbers: 5 pages give 3, 4 give 3 and 1 gives 1.
    const Case cases[] = {
        {"one-sided", 0, 0, 5, {"@PJL SET DUPLEX=OFF\r\n", "@PJL SET VEQMANUALDUP=OFF\r\n"}, 29},
        {"printer, long edge", 0, 2, 5,
         {"@PJL SET DUPLEX=ON\r\n", "@PJL SET VEQMANUALDUP=OFF\r\n", "@PJL SET BINDING=LONGEDGE\r\n"}, 30},
        {"printer, duplex 1", 0, 1, 5,
         {"@PJL SET DUPLEX=ON\r\n", "@PJL SET VEQMANUALDUP=OFF\r\n", "@PJL SET BINDING=SHORTEDGE\r\n"}, 30},
        {"printer, duplex 3", 0, 3, 5,
         {"@PJL SET DUPLEX=ON\r\n", "@PJL SET VEQMANUALDUP=OFF\r\n", "@PJL SET BINDING=SHORTEDGE\r\n"}, 30},
        {"manual, 5 pages", 1, 2, 5,
         {"@PJL SET DUPLEX=OFF\r\n", "@PJL SET VEQMANUALDUP=ON\r\n", "@PJL SET VEQSIDE2START=3\r\n",
          "@PJL SET BINDING=LONGEDGE\r\n"},
         31},
        {"manual, 4 pages", 1, 2, 4,
         {"@PJL SET DUPLEX=OFF\r\n", "@PJL SET VEQMANUALDUP=ON\r\n", "@PJL SET VEQSIDE2START=3\r\n",
          "@PJL SET BINDING=LONGEDGE\r\n"},
         31},
        {"manual, 1 page, short edge", 7, 1, 1,
         {"@PJL SET DUPLEX=OFF\r\n", "@PJL SET VEQMANUALDUP=ON\r\n", "@PJL SET VEQSIDE2START=1\r\n",
          "@PJL SET BINDING=SHORTEDGE\r\n"},
         31},
        {"manual switched on, one-sided", 1, 0, 5, {"@PJL SET DUPLEX=OFF\r\n", "@PJL SET VEQMANUALDUP=OFF\r\n"}, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _PRINTJOB_INFO job = one_sided_job();
        job.byManualDuplex = c.manual;
        job.duplex = c.duplex;
        job.dwPageCount = c.pages;
        const Lines lines = header(job);
        EXPECT_EQ(duplex_block(lines), c.block);
        // `writes` includes the HOST line, so it is taken off and added back only if this computer
        // has a name: 31 becomes 30 without one.
        EXPECT_EQ(lines.size(), c.writes - 1 + host);
    }
}

TEST(PjlHeader, SettingsAndTheirFallbacks) {
    struct Case {
        const char* name;
        uint8_t resolution;
        int16_t source;
        uint8_t paperType;
        const char* resolutionLine;
        const char* sourceLine;
        const char* mediaLine;
    };
    // Values outside the tables must fall back, not index past the end: resolution 3 gives 600,
    // source 3 gives Auto and paper type 6 gives PLAIN. The source is signed, so -1 tests the
    // lower end too.
    const Case cases[] = {
        {"0 announces 600", 0, 0, 0, "RESOLUTION=600", "MEDIASOURCE=Auto", "MEDIATYPE=PLAIN"},
        {"1", 1, 1, 1, "RESOLUTION=1200", "MEDIASOURCE=TRAY2", "MEDIATYPE=THICK"},
        {"2", 2, 2, 2, "RESOLUTION=2400", "MEDIASOURCE=TRAY3", "MEDIATYPE=LABELS"},
        {"3", 0, 0, 3, "RESOLUTION=600", "MEDIASOURCE=Auto", "MEDIATYPE=ENVELOPE"},
        {"5", 0, 0, 5, "RESOLUTION=600", "MEDIASOURCE=Auto", "MEDIATYPE=POSTCARD"},
        {"just past the tables", 3, 3, 6, "RESOLUTION=600", "MEDIASOURCE=Auto", "MEDIATYPE=PLAIN"},
        {"far past the tables", 255, -1, 255, "RESOLUTION=600", "MEDIASOURCE=Auto", "MEDIATYPE=PLAIN"},
        {"largest source", 0, 32767, 0, "RESOLUTION=600", "MEDIASOURCE=Auto", "MEDIATYPE=PLAIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _PRINTJOB_INFO job = one_sided_job();
        job.byResolution = c.resolution;
        job.nPaperSource = c.source;
        const Lines lines = header(job, u"Report", u"alice", c.paperType);
        EXPECT_EQ(line_starting(lines, "@PJL SET RESOLUTION="), std::string("@PJL SET ") + c.resolutionLine + "\r\n");
        EXPECT_EQ(line_starting(lines, "@PJL SET MEDIASOURCE="), std::string("@PJL SET ") + c.sourceLine + "\r\n");
        EXPECT_EQ(line_starting(lines, "@PJL SET MEDIATYPE="), std::string("@PJL SET ") + c.mediaLine + "\r\n");
    }

    // Starts from zeros to show the off values (ECONOMODE=OFF, SEF, MMSI:OFF), with the numeric
    // fields set to extremes. The adjustments must print as signed numbers, -128 and not 128, and
    // image enhancement is on for 9, not just for 1.
    _PRINTJOB_INFO job{};
    job.wCopies = 65535;
    job.cAdjustKLow = -128;
    job.cAdjustKMid = -1;
    job.cAdjustKHigh = 127;
    job.byScreenType = 255;
    job.byImageEnhance = 9;
    const Lines lines = header(job);
    EXPECT_EQ(line_starting(lines, "@PJL SET COPIES="), "@PJL SET COPIES=65535\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET QTY="), "@PJL SET QTY=65535\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"AJKL:"), "@PJL SET JOBATTR=\"AJKL:-128\"\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"AJKM:"), "@PJL SET JOBATTR=\"AJKM:-1\"\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"AJKH:"), "@PJL SET JOBATTR=\"AJKH:127\"\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET SCREENTYPE="), "@PJL SET SCREENTYPE=255\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET ECONOMODE="), "@PJL SET ECONOMODE=OFF\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET PAPERDIRECTION="), "@PJL SET PAPERDIRECTION=SEF\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET IMAGEENHANCE="), "@PJL SET IMAGEENHANCE=ON\r\n");
    EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"MMSI:"), "@PJL SET JOBATTR=\"MMSI:OFF\"\r\n");
}

TEST(PjlHeader, NamesAreUtf8AndCannotBreakOutOfTheirLine) {
    const size_t host = host_name().empty() ? 0 : 1;
    struct Case {
        const char* name;
        const char16_t* doc;
        const char16_t* owner;
        std::string docLine;  // "" for no DOCU line
        std::string ownerText;
        size_t writes;  // with host
    };
    // Each control character, DEL and double quote becomes one space, so CR, DEL and tab before
    // the full stop give three. An unpaired surrogate becomes U+FFFD, the bytes EF BF BD. A null
    // document name drops the DOCU line, while an empty one keeps it. A null or empty owner still
    // gets an OWNR line but no USER line, hence 28 writes.
    const Case cases[] = {
        {"line feed, quote and escape", u"a\nb\"c\x1B" u"d\r\x7F\t.", u"Jo\nDoe",
         "@PJL SET JOBATTR=\"DOCU:a b c d   .\"\r\n", "Jo Doe", 29},
        {"escape starting a language switch", u"\x1B%-12345X@PJL", u"x\"\x01",
         "@PJL SET JOBATTR=\"DOCU: %-12345X@PJL\"\r\n", "x  ", 29},
        {"UTF-8", u"Gr\u00FC\u00DFe \u20AC \U0001F600", u"\u00C5sa",
         "@PJL SET JOBATTR=\"DOCU:Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80\"\r\n", "\xC3\x85sa", 29},
        {"unpaired surrogate", u"a\xD800" u"b", u"o", "@PJL SET JOBATTR=\"DOCU:a\xEF\xBF\xBD" "b\"\r\n", "o", 29},
        {"empty names", u"", u"", "@PJL SET JOBATTR=\"DOCU:\"\r\n", "", 28},
        {"no document name", nullptr, u"o", "", "o", 28},
        {"no owner name", u"d", nullptr, "@PJL SET JOBATTR=\"DOCU:d\"\r\n", "", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines lines = header(one_sided_job(), c.doc, c.owner);
        EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"DOCU:"), c.docLine);
        EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"OWNR:"), "@PJL SET JOBATTR=\"OWNR:" + c.ownerText + "\"\r\n");
        EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"USER:"),
                  c.ownerText.empty() ? "" : "@PJL SET JOBATTR=\"USER:" + c.ownerText + "\"\r\n");
        EXPECT_EQ(lines.size(), c.writes - 1 + host);
    }
}

TEST(PjlHeader, LongNamesAreCutBetweenUtf8Sequences) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string kept;  // the converted text, cut to 1023 bytes at most
    };
    // The largest whole number of characters within 1023 bytes: 511 of two bytes make 1022, one
    // byte plus 340 of three make 1021, and 255 of four make 1020. One more character would bring
    // each of these to 1024. ASCII fills all 1023.
    std::string e511, a1023, euro340;
    for (int i = 0; i < 511; ++i) e511 += "\xC3\xA9";
    a1023.assign(1023, 'a');
    for (int i = 0; i < 340; ++i) euro340 += "\xE2\x82\xAC";
    const Case cases[] = {
        {"two-byte characters", std::u16string(2000, u'\u00E9'), e511},
        {"ASCII", std::u16string(3000, u'a'), a1023},
        {"three-byte characters after one byte", u"a" + std::u16string(400, u'\u20AC'), "a" + euro340},
        {"four-byte characters", [] {
             std::u16string s;
             for (int i = 0; i < 300; ++i) s += u"\U0001F600";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 255; ++i) s += "\xF0\x9F\x98\x80";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines lines = header(one_sided_job(), c.text.c_str(), c.text.c_str());
        // Only the name is cut; the closing quote and the line end must still follow it.
        EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"DOCU:"), "@PJL SET JOBATTR=\"DOCU:" + c.kept + "\"\r\n");
        EXPECT_EQ(line_starting(lines, "@PJL SET JOBATTR=\"USER:"), "@PJL SET JOBATTR=\"USER:" + c.kept + "\"\r\n");
    }
}

TEST(PjlHeader, DateAndTimeComeFromOneReadingOfTheClock) {
    using Stamp = std::tuple<int, int, int, int, int, int>;
    // Ordered from year down to second, so that comparing two tuples compares the times.
    auto stamp = [](const platform::LocalTime& t) {
        return Stamp{t.year, t.month, t.day, t.hour, t.minute, t.second};
    };
    const _PRINTJOB_INFO job = one_sided_job();
    test::MemorySink sink;
    // The two readings enclose the one made by the header. If date and time were read separately
    // across midnight, the old date with 00:00:00 would be earlier than `before` and fail.
    const Stamp before = stamp(platform::local_time_now());
    PCLXL_WriteHeader(u"d", u"o", &job, 0);
    const Stamp after = stamp(platform::local_time_now());
    const Lines lines = sink.calls();
    ASSERT_GE(lines.size(), 4u);
    int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
    // %3c stores three characters without a terminator and does not skip white space, so it
    // catches the quote, CR and LF exactly.
    char end[4] = {};
    ASSERT_EQ(std::sscanf(lines[2].c_str(), "@PJL SET JOBATTR=\"DATE:%2d/%2d/%4d%3c", &mo, &d, &y, end), 4);
    EXPECT_EQ(std::string(end, 3), "\"\r\n");
    ASSERT_EQ(std::sscanf(lines[3].c_str(), "@PJL SET JOBATTR=\"TIME:%2d:%2d:%2d%3c", &h, &mi, &s, end), 4);
    EXPECT_EQ(std::string(end, 3), "\"\r\n");
    // %2d also accepts a single digit, so only the length shows that the zero padding is there.
    EXPECT_EQ(lines[2].size(), std::string("@PJL SET JOBATTR=\"DATE:MM/DD/YYYY\"\r\n").size());
    EXPECT_EQ(lines[3].size(), std::string("@PJL SET JOBATTR=\"TIME:hh:mm:ss\"\r\n").size());
    const Stamp written{y, mo, d, h, mi, s};
    EXPECT_LE(before, written);
    EXPECT_LE(written, after);
}

TEST(PjlTrailer, IsTwentyNineBytesInFourWrites) {
    test::MemorySink sink;
    PCLXL_EndSession(u"ignored");
    const Lines calls = sink.calls();
    // 1 + 9 + 10 + 9 bytes make 29. The text passed to PCLXL_EndSession appears in none of the
    // writes.
    EXPECT_EQ(calls, (Lines{"\x42", kUEL, "@PJL EOJ\r\n", kUEL}));
    size_t total = 0;
    for (const std::string& c : calls) total += c.size();
    EXPECT_EQ(total, 29u);
}

}  // namespace
}  // namespace dravlin
