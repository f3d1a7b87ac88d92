/*
 * Looks up ids in the paper, media type and source tables and checks the keyword copied out, the
 * value returned and the fallback for ids that have no row. It also walks each table to its
 * terminator, then uses a table of its own with an overlong keyword to check that the copy is cut
 * to the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pclxl/media_tables.h"

namespace dravlin {
namespace {

struct LookupCase {
    const _DMPAPERTABLE* table;
    int32_t id;
    const char* fallback;
    const char* keyword;
    int8_t value;
};

TEST(MediaTables, LookupsGiveKeywordAndValue) {
    const LookupCase cases[] = {
        {mapSourceId, 1, "ERROR", "DMBIN_UPPER", 3},  // first of the two rows with id 1
        {mapSourceId, 0, "ERROR", "ERROR", 0},        // the terminator's id never matches
        {mapSourceId, 2, "ERROR", "DMBIN_LOWER", 4},
        {mapSourceId, 7, "ERROR", "DMBIN_AUTO", 1},
        {mapSourceId, 6, "ERROR", "DMBIN_ENVMANUAL ", 0},
        {mapSourceId, 12, "ERROR", "ERROR", 0},
        {mapSourceId, 13, "ERROR", "ERROR", 0},
        {mapSourceId, 15, "ERROR", "DMBIN_FORMSOURCE", 0},
        {mapPaperId, 9, "CUSTOM", "A4", 0},
        {mapPaperId, 1, "CUSTOM", "LETTER", 0},
        {mapPaperId, 13, "CUSTOM", "JIS B5", 0},
        {mapPaperId, 1007, "CUSTOM", "KAGUGATA3", 0},
        {mapPaperId, 256, "CUSTOM", "CUSTOM", 0},
        {mapPaperId, 0, "CUSTOM", "CUSTOM", 0},
        {mapPaperId, 1099, "CUSTOM", "CUSTOM", 0},
        {mapMediaTypeId, 0, "ERROR", "Plain", 1},
        {mapMediaTypeId, 1, "ERROR", "Covers", 1},
        {mapMediaTypeId, 5, "ERROR", "Postcard", 1},
        {mapMediaTypeId, 6, "ERROR", "ERROR", 0},
        {mapMediaTypeId, -1, "ERROR", "ERROR", 0},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[kKeywordBufferSize];
        // The filler makes a keyword that was not written, or not terminated, differ in the string
        // comparison below.
        std::memset(buffer, 'z', sizeof(buffer));
        EXPECT_EQ(Win2PCL(c.table, c.id, buffer, c.fallback), c.value);
        EXPECT_STREQ(buffer, c.keyword);
        // A null buffer asks for the value alone, which must be the same as with a buffer.
        EXPECT_EQ(Win2PCL(c.table, c.id, nullptr, c.fallback), c.value);
    }
}

TEST(MediaTables, TablesHaveTheirRowsAndEndInATerminator) {
    // The null keyword ends the walk, not the id 0, because the media type table has a real row
    // with id 0 (Plain).
    auto rows = [](const _DMPAPERTABLE* t) {
        int n = 0;
        while (t[n].lpszKeyword != nullptr) ++n;
        EXPECT_EQ(t[n].nId, 0);
        EXPECT_EQ(t[n].nValue, 0);
        return n;
    };
    EXPECT_EQ(rows(mapPaperId), 22);
    EXPECT_EQ(rows(mapMediaTypeId), 6);
    EXPECT_EQ(rows(mapSourceId), 14);
}

TEST(MediaTables, KeywordCopyStaysInsideTheKeywordBuffer) {
    const _DMPAPERTABLE longRows[] = {
        {4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 9},
        {0, nullptr, 0},
    };
    char buffer[kKeywordBufferSize + 8];
    // Id 4 finds the long row and 5 finds none, so the keyword and the fallback are both cut, from
    // 36 characters to 29 and a terminator.
    for (const int32_t id : {4, 5}) {
        std::memset(buffer, 'z', sizeof(buffer));
        Win2PCL(longRows, id, buffer, "abcdefghijklmnopqrstuvwxyz0123456789");
        EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kKeywordBufferSize - 1));
        EXPECT_EQ(std::memcmp(buffer, id == 4 ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ012" : "abcdefghijklmnopqrstuvwxyz012",
                              kKeywordBufferSize - 1),
                  0);
        for (size_t i = kKeywordBufferSize; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], 'z');
    }
}

}  // namespace
}  // namespace dravlin
