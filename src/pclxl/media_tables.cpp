#include "pclxl/media_tables.h"

namespace dravlin {

// Paper size id to MediaSize name; nValue is not used.
const _DMPAPERTABLE mapPaperId[] = {
    {1, "LETTER", 0},      {5, "LEGAL", 0},       {14, "8.5X13", 0},     {7, "EXECUTIVE", 0},
    {9, "A4", 0},          {13, "JIS B5", 0},     {11, "A5", 0},         {27, "DL", 0},
    {28, "C5", 0},         {20, "COM10", 0},      {37, "MONARCH", 0},    {6, "STATEMENT", 0},
    {43, "JPOST", 0},      {82, "JPOSTD", 0},     {31, "YOUGATA2", 0},   {1002, "YOUGATA3", 0},
    {1003, "YOUGATA4", 0}, {1004, "YOUGATA6", 0}, {1005, "YOUNAGA3", 0}, {1008, "NAGAGATA3", 0},
    {1006, "NAGAGATA4", 0}, {1007, "KAGUGATA3", 0},
    {0, nullptr, 0},
};

// Media type id to MediaType name; a non-zero nValue means "send the name".
const _DMPAPERTABLE mapMediaTypeId[] = {
    {0, "Plain", 1},    {1, "Covers", 1},   {2, "Labels", 1},
    {3, "Envelope", 1}, {4, "Recycled", 1}, {5, "Postcard", 1},
    {0, nullptr, 0},
};

// Paper bin code to MediaSource value (0 eDefaultSource, 1 eAutoSelect,
// 3 eMultiPurposeTray, 4 eUpperCassette). The names only mark the rows.
const _DMPAPERTABLE mapSourceId[] = {
    {1, "DMBIN_UPPER", 3},     {1, "DMBIN_ONLYONE", 3},   {2, "DMBIN_LOWER", 4},
    {3, "DMBIN_MIDDLE", 0},    {4, "DMBIN_MANUAL", 0},    {5, "DMBIN_ENVELOPE", 0},
    {6, "DMBIN_ENVMANUAL ", 0}, {7, "DMBIN_AUTO", 1},     {8, "DMBIN_TRACTOR", 0},
    {9, "DMBIN_SMALLFMT", 0},  {10, "DMBIN_LARGEFMT", 0}, {11, "DMBIN_LARGECAPACITY", 0},
    {14, "DMBIN_CASSETTE", 0}, {15, "DMBIN_FORMSOURCE", 0},
    {0, nullptr, 0},
};

int8_t Win2PCL(const _DMPAPERTABLE* lpWin2PclTbl, int32_t nWinId, char* lpBuf, const char* lpDefault) {
    const _DMPAPERTABLE* row = lpWin2PclTbl;
    while (row->lpszKeyword != nullptr && row->nId != nWinId) ++row;
    if (lpBuf != nullptr) {
        const char* keyword = row->lpszKeyword != nullptr ? row->lpszKeyword : lpDefault;
        int n = 0;
        while (n + 1 < kKeywordBufferSize && keyword[n] != '\0') {
            lpBuf[n] = keyword[n];
            ++n;
        }
        lpBuf[n] = '\0';
    }
    return static_cast<int8_t>(row->nValue);
}

}  // namespace dravlin
