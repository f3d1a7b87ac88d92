// Windows paper, media type and paper bin ids to PCL XL media names and values.
#pragma once

#include <cstdint>

namespace dravlin {

struct _DMPAPERTABLE {
    int32_t nId;
    const char* lpszKeyword;  // null only in the terminator row
    int32_t nValue;
};

constexpr int kKeywordBufferSize = 30;

extern const _DMPAPERTABLE mapPaperId[];
extern const _DMPAPERTABLE mapMediaTypeId[];
extern const _DMPAPERTABLE mapSourceId[];

// Looks nWinId up; copies the keyword (or lpDefault) into lpBuf when it is
// not null, never more than kKeywordBufferSize bytes; returns the row's value.
int8_t Win2PCL(const _DMPAPERTABLE* lpWin2PclTbl, int32_t nWinId, char* lpBuf, const char* lpDefault);

}  // namespace dravlin
