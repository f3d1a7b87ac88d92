/*
 * Checks the bytes info_file_bytes builds from a JobSettings, the name and value entries
 * describe_info_file reads out of such bytes, and the file write_info_file leaves on disk. Several
 * tests go through both builder and describer and look entries up with value_of. Sizes and
 * reserved ranges are written as plain numbers, so a layout change made alike in both functions is
 * still noticed. Damaged input is made by cutting, extending or overwriting good bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "jobinfo/info_writer.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The value of the one entry called `name`; "(no entry)" when there is none,
// "(repeated)" when there are several.
std::string value_of(const Entries& entries, const std::string& name) {
    std::string found = "(no entry)";
    int hits = 0;
    for (const auto& [key, value] : entries) {
        // The loop goes on after a hit so that a repeated entry is reported instead of one of its
        // values being picked.
        if (key == name) {
            found = value;
            ++hits;
        }
    }
    return hits > 1 ? "(repeated)" : found;
}

using test::read_file;

// Many values sit at the edge of their type, such as -128, 127, 255, 65535, -32768 and 2147483647,
// so a wrong width or sign changes the printed number. The quotes, line break, accented letter and
// backslash exercise the text escapes. dwPageCount is left unset, so the two pages decide it.
JobSettings sample_job() {
    JobSettings s;
    s.dwJobID = 0xDEADBEEF;
    s.szDocName = u"Quarterly \"report\"\r\n\u00e9";
    s.szOwnerName = u"anna";
    s.byPaperDirection = 1;
    s.duplex = 2;
    s.APDuplex = 65535;
    s.byManualDuplex = 3;
    s.byResolution = 1;
    s.wCopies = 12;
    s.byImageEnhance = 4;
    s.byMMSI = 5;
    s.byScreenType = 200;
    s.cColorAdjust1 = -128;
    s.cColorAdjust2 = 127;
    s.cColorAdjust3 = -1;
    s.byGrayAdjust = 6;
    s.cAdjustKHigh = -10;
    s.cAdjustKMid = 0;
    s.cAdjustKLow = 10;
    s.byEconoMode = 7;
    s.nPaperSource = -32768;
    s.szPrinterName = u"Laser\\2";
    s.byCollate = 255;
    s.pages = {{9, 1, 2970, 2100, 0}, {-1, 0, -5, 2147483647, 5}};
    return s;
}

TEST(InfoWriter, SizeAndStoredPageCount) {
    JobSettings s;
    // With no pages the file is the job record alone; each page record adds 16 bytes.
    EXPECT_EQ(info_file_bytes(s).size(), 2664u);
    EXPECT_EQ(value_of(describe_info_file(info_file_bytes(s)), "dwPageCount"), "0");

    s.pages.resize(2);
    EXPECT_EQ(info_file_bytes(s).size(), 2664u + 32u);
    EXPECT_EQ(value_of(describe_info_file(info_file_bytes(s)), "dwPageCount"), "2");

    // An explicit count replaces the stored number but adds no records, so the size stays that of
    // two pages.
    s.dwPageCount = 7;
    EXPECT_EQ(info_file_bytes(s).size(), 2664u + 32u);
    EXPECT_EQ(value_of(describe_info_file(info_file_bytes(s)), "dwPageCount"), "7");
}

// Only the listed fields carry data; every reserved byte stays zero.
TEST(InfoWriter, ReservedBytesAreZero) {
    JobSettings s = sample_job();
    // 400 units overrun all three text fields, so a text written past its field would put 0xFF
    // into the reserved bytes behind it.
    s.szDocName = std::u16string(400, u'\xFFFF');
    s.szOwnerName = std::u16string(400, u'\xFFFF');
    s.szPrinterName = std::u16string(400, u'\xFFFF');
    s.pages = {{-1, 255, -1, -1, 255}};
    const std::string bytes = info_file_bytes(s);
    // The ranges are half open: {1034, 1035} is byte 1034 alone. The last two are gaps inside the
    // first page record, at its bytes 3 and 13 to 15.
    const std::pair<size_t, size_t> reserved[] = {{1034, 1035}, {1046, 1048}, {1049, 1059},
                                                  {1067, 1072}, {1076, 1078}, {1080, 2140},
                                                  {2661, 2664}, {2664 + 3, 2664 + 4},
                                                  {2664 + 13, 2664 + 16}};
    for (const auto& [from, to] : reserved) {
        for (size_t i = from; i < to; ++i) EXPECT_EQ(bytes[i], '\0') << "byte " << i;
    }
}

// Texts longer than their field are cut to capacity - 1 and terminated.
TEST(InfoWriter, LongTextsAreCutToTheirFields) {
    JobSettings s;
    s.szDocName = std::u16string(300, u'd');
    s.szOwnerName = std::u16string(300, u'o');
    s.szPrinterName = std::u16string(300, u'p');
    const Entries entries = describe_info_file(info_file_bytes(s));
    // One unit of each field is kept for the terminator: 258, 257 and 260 units leave 257, 256 and
    // 259 letters.
    EXPECT_EQ(value_of(entries, "szDocName"), "\"" + std::string(257, 'd') + "\"");
    EXPECT_EQ(value_of(entries, "szOwnerName"), "\"" + std::string(256, 'o') + "\"");
    EXPECT_EQ(value_of(entries, "szPrinterName"), "\"" + std::string(259, 'p') + "\"");
}

TEST(InfoWriter, DescribeListsEveryField) {
    const JobSettings s = sample_job();
    const Entries entries = describe_info_file(info_file_bytes(s));
    // The size is 2664 + 2 * 16 = 2696. In texts, quotes and backslashes get a backslash and
    // control characters become \x0D and \x0A, while the accented letter stays as UTF-8.
    const Entries want = {
        {"file size", "2696 bytes"},
        {"dwJobID", "3735928559"},
        {"szDocName", "\"Quarterly \\\"report\\\"\\x0D\\x0A\u00e9\""},
        {"szOwnerName", "\"anna\""},
        {"byPaperDirection", "1"},
        {"duplex", "2"},
        {"APDuplex", "65535"},
        {"byManualDuplex", "3"},
        {"byResolution", "1"},
        {"wCopies", "12"},
        {"byImageEnhance", "4"},
        {"byMMSI", "5"},
        {"byScreenType", "200"},
        {"cColorAdjust1", "-128"},
        {"cColorAdjust2", "127"},
        {"cColorAdjust3", "-1"},
        {"byGrayAdjust", "6"},
        {"cAdjustKHigh", "-10"},
        {"cAdjustKMid", "0"},
        {"cAdjustKLow", "10"},
        {"byEconoMode", "7"},
        {"dwPageCount", "2"},
        {"nPaperSource", "-32768"},
        {"szPrinterName", "\"Laser\\\\2\""},
        {"byCollate", "255"},
        {"pPageInfo[0].dmPaperSize", "9"},
        {"pPageInfo[0].byPaperIndex", "1"},
        {"pPageInfo[0].height", "2970"},
        {"pPageInfo[0].width", "2100"},
        {"pPageInfo[0].mediaType", "0"},
        {"pPageInfo[1].dmPaperSize", "-1"},
        {"pPageInfo[1].byPaperIndex", "0"},
        {"pPageInfo[1].height", "-5"},
        {"pPageInfo[1].width", "2147483647"},
        {"pPageInfo[1].mediaType", "5"},
    };
    // Comparing the whole list also fixes the order of the entries and catches an extra one.
    EXPECT_EQ(entries, want);
}

struct DamageCase {
    const char* name;
    size_t keep;           // bytes kept of the sample file (with extra bytes appended)
    std::string field;     // an entry to look at
    std::string value;     // its value
};

// Damaged files are described without reading past their end.
TEST(InfoWriter, DescribeDamagedFiles) {
    JobSettings s = sample_job();
    s.dwPageCount = 5;
    // The 21 extra bytes behind two real records make a whole record 2 and 5 bytes of record 3.
    // With a stored count of 5, records 3 and 4 are missing, and dmPaperSize of record 2 reads
    // 0x7F7F = 32639.
    const std::string full = info_file_bytes(s) + std::string(16 + 5, '\x7F');
    // Keeping 1040 bytes ends the file after duplex but before byResolution, so one file must
    // yield both a real value and missing ones.
    const DamageCase cases[] = {
        {"empty", 0, "dwJobID", "(missing)"},
        {"three bytes", 3, "dwJobID", "(missing)"},
        {"inside the document name", 100, "szDocName", "(missing)"},
        {"job record up to byManualDuplex", 1040, "byResolution", "(missing)"},
        {"job record up to byManualDuplex", 1040, "wCopies", "(missing)"},
        {"job record up to byManualDuplex", 1040, "duplex", "2"},
        {"job record up to byManualDuplex", 1040, "missing", "job record bytes 1040 to 2663"},
        {"three of five page records and 5 bytes", full.size(), "missing",
         "page records 3 to 4 of 5 (5 bytes of record 3 present)"},
        {"three of five page records and 5 bytes", full.size(), "pPageInfo[2].dmPaperSize",
         "32639"},
        {"three of five page records and 5 bytes", full.size(), "pPageInfo[3].dmPaperSize",
         "(no entry)"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure names both the damage and the entry, as several rows share one damage name.
        EXPECT_EQ(value_of(describe_info_file(full.substr(0, c.keep)), c.field), c.value) << c.field;
    }
}

TEST(InfoWriter, DescribeStoredZeroAndUnterminatedText) {
    JobSettings s;
    // With a stored zero the describer takes the record count from the file size: 48 + 4 bytes
    // after the job record are three records and 4 extra bytes, and nothing is missing.
    s.dwPageCount = 0;
    s.pages.resize(3);
    std::string bytes = info_file_bytes(s) + "abcd";
    // Sets the low byte of all 258 units, from byte 4 up to 519; the high bytes are already zero.
    // The text must then stop at the field's end and not run on into szOwnerName.
    for (size_t i = 4; i < 520; i += 2) bytes[i] = 'A';  // szDocName without its zero unit
    const Entries entries = describe_info_file(bytes);
    EXPECT_EQ(value_of(entries, "pPageInfo[2].width"), "0");
    EXPECT_EQ(value_of(entries, "extra bytes"), "4");
    EXPECT_EQ(value_of(entries, "missing"), "(no entry)");
    EXPECT_EQ(value_of(entries, "szDocName"),
              "\"" + std::string(258, 'A') + "\" (no terminating zero)");
}

TEST(InfoWriter, WritesFileWholeWithOwnerOnlyMode) {
    const test::TempFolder dir("jobinfo");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("job.info");
    const JobSettings s = sample_job();

    ASSERT_TRUE(write_info_file(path, s));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(path), info_file_bytes(s));

    // An earlier, longer file under the name is replaced whole.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(5000, 'x');
    // The new file has 2696 bytes against the old 5000, so a write without truncation would leave
    // a tail of x.
    ASSERT_TRUE(write_info_file(path, s));
    EXPECT_EQ(read_file(path), info_file_bytes(s));

    // A missing parent folder makes the write return false; it is not created.
    EXPECT_FALSE(write_info_file(dir.file("no such folder/job.info"), s));
}

}  // namespace
}  // namespace dravlin
