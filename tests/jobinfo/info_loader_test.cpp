/*
 * Feeds info files, whole and damaged, to GetPrintJobInfo and checks its result and the globals it
 * fills, printJobInfo and pPageInfo. A test makes an InfoFolder, whose info_path() points the
 * loader at the file, writes bytes there and then loads; the order matters because the load is
 * given no path. The table cases settle which page counts and file lengths can be loaded, and the
 * later tests cover reloading, field positions and texts of full length. The globals outlive a
 * test, so LoaderTest releases the page records after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "jobinfo/info_loader.h"
#include "jobinfo/info_writer.h"
#include "jobinfo/job_info.h"
#include "platform/text.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

// A fresh folder for one test's info file, removed with everything in it.
class InfoFolder {
public:
    // The info file's path, also handed to the loader through g_szInfoFileName.
    std::string info_path() const {
        const std::string path = folder_.file("job.info");
        // The name is one global, so the folder last asked for its path is the one the loader
        // reads. It holds UTF-16, hence the conversion.
        platform::u16_copy(g_szInfoFileName, platform::kPathCapacity, platform::utf8_to_utf16(path).c_str());
        return path;
    }
    // Tests assert this first, because an empty path means the folder could not be made.
    bool ok() const { return !folder_.path().empty(); }

private:
    test::TempFolder folder_{"jobinfo"};
};

void write_bytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a load opens it. Truncation matters when a shorter file replaces a longer one, as in
    // RepeatedLoadReplacesEarlierRecords.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The values depend on i and differ between fields, so a record read from the wrong index, or with
// height and width exchanged, is noticed. In field order, i = 0 gives 9, 1, 1007, 503, 0 and i = 4
// gives 13, 5, 5007, 2503, 4.
PageSettings distinct_page(size_t i) {
    PageSettings p;
    p.dmPaperSize = static_cast<int16_t>(9 + i);
    p.byPaperIndex = static_cast<uint8_t>(i + 1);
    p.height = static_cast<int32_t>(1000 * (i + 1) + 7);
    p.width = static_cast<int32_t>(500 * (i + 1) + 3);
    p.mediaType = static_cast<uint8_t>(i % 6);
    return p;
}

class LoaderTest : public ::testing::Test {
protected:
    // GoogleTest calls this after a failed ASSERT too, so records left by a broken test do not
    // reach the next one.
    void TearDown() override {
        ReleasePageInfo();
    }
};

// What a load leaves in printJobInfo and pPageInfo.
enum class Left { ZeroRecord, RecordRead, Loaded };

// A row builds its file in order: the records, then the garbage, then the cut, which therefore
// takes garbage first. document_pages is the argument of the load, and result its return value.
struct LoadCase {
    const char* name;
    bool file_missing;
    std::optional<uint32_t> stored_count;  // empty: the number of page records
    size_t page_records;
    size_t extra_bytes;  // garbage after the page records
    size_t cut_bytes;    // taken off the end of the file
    uint32_t document_pages;
    int32_t result;
    Left left;
    uint32_t page_count_after;  // dwPageCount once the record is read
};

// As a page count this needs 16 times as many bytes, which do not fit in 32 bits, so it exercises
// the size arithmetic as well as the file length.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kJobId = 4242;

// The count in effect is the larger of the stored and the document count: 0 and 3 give 3, 5 and 3
// give 5, and 2 and 3 give 3, which fails with two records present. A load succeeds when that
// count is not zero and the file holds as many whole records; surplus bytes are ignored. A file
// ending at or before the end of the 2664-byte job record leaves a zero record, while too few page
// records leave the job record filled and pPageInfo null.
const LoadCase kLoadCases[] = {
    {"ExactlyOneJobRecord", false, 1, 0, 0, 0, 1, 0, Left::ZeroRecord, 0},
    {"OnePageRecordOnePage", false, 1, 1, 0, 0, 1, 1, Left::Loaded, 1},
    {"StoredZeroTakesDocumentCount", false, 0, 3, 0, 0, 3, 1, Left::Loaded, 3},
    {"LargerStoredCountIsKept", false, 5, 5, 0, 0, 3, 1, Left::Loaded, 5},
    {"FewerRecordsThanDocumentPages", false, 2, 2, 0, 0, 3, 0, Left::RecordRead, 3},
    {"BothCountsZero", false, 0, 1, 0, 0, 0, 0, Left::RecordRead, 0},
    {"PartialRecordAfterLastIgnored", false, {}, 2, 7, 0, 2, 1, Left::Loaded, 2},
    {"WholeAndPartialRecordAfterLastIgnored", false, {}, 2, 16 + 7, 0, 1, 1, Left::Loaded, 2},
    {"MissingFile", true, {}, 0, 0, 0, 1, 0, Left::ZeroRecord, 0},
    {"TruncatedInsideJobRecord", false, {}, 1, 0, 16 + 1000, 1, 0, Left::ZeroRecord, 0},
    {"TruncatedInsidePageRecord", false, {}, 3, 0, 5, 3, 0, Left::RecordRead, 3},
    {"StoredCountAllOnes", false, kAllOnes, 1, 0, 0, 1, 0, Left::RecordRead, kAllOnes},
    {"DocumentCountAllOnes", false, 1, 1, 0, 0, kAllOnes, 0, Left::RecordRead, kAllOnes},
};

class LoadCases : public LoaderTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCases, ResultAndWhatStays) {
    const LoadCase& c = GetParam();
    InfoFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.info_path();

    if (!c.file_missing) {
        JobSettings s;
        s.dwJobID = kJobId;
        // An empty count is passed on as empty, and the writer then stores the number of page
        // records.
        s.dwPageCount = c.stored_count;
        for (size_t i = 0; i < c.page_records; ++i) s.pages.push_back(distinct_page(i));
        std::string bytes = info_file_bytes(s) + std::string(c.extra_bytes, '\xEE');
        // Guards the unsigned subtraction below, which would wrap for a cut longer than the file.
        // TruncatedInsideJobRecord cuts 1016 of 2664 + 16 bytes and leaves 1664.
        ASSERT_LE(c.cut_bytes, bytes.size());
        bytes.resize(bytes.size() - c.cut_bytes);
        write_bytes(path, bytes);
    }

    // Makes the mode check below independent of the caller's mask: a file requested with 0666
    // comes out as 0644. The old mask is put back before a failed check can leave the function.
    const mode_t old_mask = umask(022);
    const int32_t result = GetPrintJobInfo(c.document_pages);
    umask(old_mask);
    EXPECT_EQ(result, c.result);

    switch (c.left) {
        case Left::ZeroRecord: {
            _PRINTJOB_INFO zero;
            // memset also clears padding, which memcmp compares, so the whole struct must be zero
            // and not just its named fields.
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(std::memcmp(&printJobInfo, &zero, sizeof zero), 0);
            EXPECT_EQ(pPageInfo, nullptr);
            break;
        }
        case Left::RecordRead:
            EXPECT_EQ(printJobInfo.dwJobID, kJobId);
            EXPECT_EQ(printJobInfo.dwPageCount, c.page_count_after);
            EXPECT_EQ(pPageInfo, nullptr);
            break;
        case Left::Loaded:
            EXPECT_EQ(printJobInfo.dwJobID, kJobId);
            // Asserted, not expected, because the loop below indexes pPageInfo up to this count.
            ASSERT_EQ(printJobInfo.dwPageCount, c.page_count_after);
            ASSERT_NE(pPageInfo, nullptr);
            for (size_t i = 0; i < c.page_count_after; ++i) {
                SCOPED_TRACE(i);
                const PageSettings want = distinct_page(i);
                EXPECT_EQ(pPageInfo[i].dmPaperSize, want.dmPaperSize);
                EXPECT_EQ(pPageInfo[i].byPaperIndex, want.byPaperIndex);
                EXPECT_EQ(pPageInfo[i].height, want.height);
                EXPECT_EQ(pPageInfo[i].width, want.width);
                EXPECT_EQ(pPageInfo[i].mediaType, want.mediaType);
            }
            break;
    }

    if (c.file_missing) {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0) << "the load creates the missing file";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

// The row's name becomes part of the test's name, so names in kLoadCases must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(InfoFile, LoadCases, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A previous load's page records are released by the next load, which
// starts from a zero record.
TEST_F(LoaderTest, RepeatedLoadReplacesEarlierRecords) {
    InfoFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.info_path();
    JobSettings s;
    s.dwJobID = kJobId;
    s.pages = {distinct_page(0), distinct_page(1)};
    ASSERT_TRUE(write_info_file(path, s));
    ASSERT_EQ(GetPrintJobInfo(2), 1);
    ASSERT_NE(pPageInfo, nullptr);

    // 100 bytes are too few for a job record. Copying them anyway would give the id 0x01010101,
    // and keeping the old record 4242, so the expected 0 rules out both.
    write_bytes(path, std::string(100, '\x01'));
    EXPECT_EQ(GetPrintJobInfo(2), 0);
    EXPECT_EQ(pPageInfo, nullptr);
    EXPECT_EQ(printJobInfo.dwJobID, 0u);
}

TEST_F(LoaderTest, EveryFieldAtItsPlace) {
    InfoFolder folder;
    ASSERT_TRUE(folder.ok());
    JobSettings s;
    // Wide values are made of differing bytes and neighbouring fields differ, so a shifted offset
    // or swapped byte order shows up. The negative values check that signed fields are read as
    // signed.
    s.dwJobID = 0x11223344;
    s.szDocName = u"Report \u00e9t\u00e9";
    s.szOwnerName = u"owner\u4e2d";
    s.byPaperDirection = 0x21;
    s.duplex = 0x0302;
    s.APDuplex = 0x0504;
    s.byManualDuplex = 0x22;
    s.byResolution = 0x23;
    s.wCopies = 0x0706;
    s.byImageEnhance = 0x24;
    s.byMMSI = 0x25;
    s.byScreenType = 0x26;
    s.cColorAdjust1 = -3;
    s.cColorAdjust2 = 4;
    s.cColorAdjust3 = -128;
    s.byGrayAdjust = 0x27;
    s.cAdjustKHigh = -7;
    s.cAdjustKMid = 127;
    s.cAdjustKLow = -1;
    s.byEconoMode = 0x28;
    s.dwPageCount = 2;
    s.nPaperSource = -2;
    s.szPrinterName = u"Office printer";
    s.byCollate = 0x29;
    s.pages = {{-9, 0x31, 0x7A6B5C4D, -0x1234567, 0x41}, {0x0102, 0x32, 2970, 2100, 0x42}};
    ASSERT_TRUE(write_info_file(folder.info_path(), s));

    // The document count of 1 is below the stored 2, so both page records must still be loaded.
    ASSERT_EQ(GetPrintJobInfo(1), 1);
    const _PRINTJOB_INFO& r = printJobInfo;
    EXPECT_EQ(r.dwJobID, 0x11223344u);
    EXPECT_EQ(std::u16string(r.szDocName), s.szDocName);
    EXPECT_EQ(std::u16string(r.szOwnerName), s.szOwnerName);
    EXPECT_EQ(r.byPaperDirection, 0x21);
    EXPECT_EQ(r.duplex, 0x0302);
    EXPECT_EQ(r.APDuplex, 0x0504);
    EXPECT_EQ(r.byManualDuplex, 0x22);
    EXPECT_EQ(r.byResolution, 0x23);
    EXPECT_EQ(r.wCopies, 0x0706);
    EXPECT_EQ(r.byImageEnhance, 0x24);
    EXPECT_EQ(r.byMMSI, 0x25);
    EXPECT_EQ(r.byScreenType, 0x26);
    EXPECT_EQ(r.cColorAdjust1, -3);
    EXPECT_EQ(r.cColorAdjust2, 4);
    EXPECT_EQ(r.cColorAdjust3, -128);
    EXPECT_EQ(r.byGrayAdjust, 0x27);
    EXPECT_EQ(r.cAdjustKHigh, -7);
    EXPECT_EQ(r.cAdjustKMid, 127);
    EXPECT_EQ(r.cAdjustKLow, -1);
    EXPECT_EQ(r.byEconoMode, 0x28);
    EXPECT_EQ(r.dwPageCount, 2u);
    EXPECT_EQ(r.nPaperSource, -2);
    EXPECT_EQ(std::u16string(r.szPrinterName), s.szPrinterName);
    EXPECT_EQ(r.byCollate, 0x29);

    ASSERT_NE(pPageInfo, nullptr);
    EXPECT_EQ(pPageInfo[0].dmPaperSize, -9);
    EXPECT_EQ(pPageInfo[0].byPaperIndex, 0x31);
    EXPECT_EQ(pPageInfo[0].height, 0x7A6B5C4D);
    EXPECT_EQ(pPageInfo[0].width, -0x1234567);
    EXPECT_EQ(pPageInfo[0].mediaType, 0x41);
    EXPECT_EQ(pPageInfo[1].dmPaperSize, 0x0102);
    EXPECT_EQ(pPageInfo[1].byPaperIndex, 0x32);
    EXPECT_EQ(pPageInfo[1].height, 2970);
    EXPECT_EQ(pPageInfo[1].width, 2100);
    EXPECT_EQ(pPageInfo[1].mediaType, 0x42);
}

// Each text field is read up to its zero unit, at the end of its stretch.
TEST_F(LoaderTest, FullLengthTextsAreReadWhole) {
    InfoFolder folder;
    ASSERT_TRUE(folder.ok());
    JobSettings s;
    // 257 letters and the zero unit fill the 258 units of this field; the next two fill 257 and
    // 260. The capital at the end shows whether the last unit survived.
    s.szDocName = std::u16string(256, u'd') + u'D';
    s.szOwnerName = std::u16string(255, u'o') + u'O';
    s.szPrinterName = std::u16string(258, u'p') + u'P';
    s.pages = {distinct_page(0)};
    const std::string bytes = info_file_bytes(s);
    // The last letter lies at byte 4 + 512 = 516, low byte first. Checking it here shows that the
    // writer did not cut the text, so a later mismatch points to the loader.
    ASSERT_EQ(bytes.substr(4 + 2 * 256, 4), std::string("D\0\0\0", 4));  // zero unit at 518
    write_bytes(folder.info_path(), bytes);

    ASSERT_EQ(GetPrintJobInfo(1), 1);
    EXPECT_EQ(std::u16string(printJobInfo.szDocName), s.szDocName);
    EXPECT_EQ(std::u16string(printJobInfo.szOwnerName), s.szOwnerName);
    EXPECT_EQ(std::u16string(printJobInfo.szPrinterName), s.szPrinterName);
}

}  // namespace
}  // namespace dravlin
