#include "pclxl/session.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "app/sink.h"
#include "pclxl/media_tables.h"
#include "pclxl/primitives.h"
#include "pjl/pjl_header.h"

namespace dravlin {

namespace {

// Attribute ids.
constexpr uint8_t kAttrColorSpace = 0x03;
constexpr uint8_t kAttrMediaSize = 0x25;
constexpr uint8_t kAttrMediaSource = 0x26;
constexpr uint8_t kAttrMediaType = 0x27;
constexpr uint8_t kAttrOrientation = 0x28;
constexpr uint8_t kAttrCustomMediaSize = 0x2F;
constexpr uint8_t kAttrCustomMediaSizeUnits = 0x30;
constexpr uint8_t kAttrPageCopies = 0x31;
constexpr uint8_t kAttrDuplexPageMode = 0x35;
constexpr uint8_t kAttrDuplexPageSide = 0x36;
constexpr uint8_t kAttrPoint = 0x4C;
constexpr uint8_t kAttrDataOrg = 0x82;
constexpr uint8_t kAttrMeasure = 0x86;
constexpr uint8_t kAttrSourceType = 0x88;
constexpr uint8_t kAttrUnitsPerMeasure = 0x89;
constexpr uint8_t kAttrErrorReport = 0x8F;

// Operators.
constexpr uint8_t kOpBeginSession = 0x41;
constexpr uint8_t kOpBeginPage = 0x43;
constexpr uint8_t kOpEndPage = 0x44;
constexpr uint8_t kOpOpenDataSource = 0x48;
constexpr uint8_t kOpCloseDataSource = 0x49;
constexpr uint8_t kOpPushGS = 0x61;
constexpr uint8_t kOpSetColorSpace = 0x6A;
constexpr uint8_t kOpSetCursor = 0x6B;
constexpr uint8_t kOpSetPageDefaultCTM = 0x74;

// Enumeration values.
constexpr uint32_t eInch = 0;
constexpr uint32_t eBackChAndErrPage = 3;
constexpr uint32_t eDefaultDataSource = 0;
constexpr uint32_t eBinaryLowByteFirst = 1;
constexpr uint32_t ePortraitOrientation = 0;
constexpr uint32_t eLandscapeOrientation = 1;
constexpr uint32_t eDuplexHorizontalBinding = 0;
constexpr uint32_t eDuplexVerticalBinding = 1;
constexpr uint32_t eFrontMediaSide = 0;
constexpr uint8_t eTenthsOfAMillimeter = 2;
constexpr int32_t eGray = 1;

constexpr int16_t kFirstCustomPaperSize = 1100;

// The staging buffer of the page's media items. An item may leave its
// attribute id pair pending at the front, to go out with the next call.
struct MediaStage {
    uint8_t bytes[24];
    size_t n = 0;

    void put(uint8_t b) { bytes[n++] = b; }
    void put_real32(float v) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) put(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void flush() {
        WriteDataToPrinter(bytes, static_cast<int32_t>(n));
        n = 0;
    }
};

// ubyte_array header (the count as a tagged uint16) in its own call after
// whatever is pending, then the keyword bytes in a call of their own.
void write_keyword(MediaStage& stage, const char* keyword) {
    const size_t len = std::strlen(keyword);
    stage.put(0xC8);
    stage.put(0xC1);
    stage.put(static_cast<uint8_t>(len));
    stage.put(static_cast<uint8_t>(len >> 8));
    stage.flush();
    WriteDataToPrinter(keyword, static_cast<int32_t>(len));
}

}  // namespace

void PCLXL_WriteBeginJob(const char16_t* pszDocName, const char16_t* pszOwnerName,
                         const _PRINTJOB_INFO* lpPrintJobInfo, uint8_t paperType) {
    PCLXL_WriteHeader(pszDocName, pszOwnerName, lpPrintJobInfo, paperType);
    PCLXL_BeginSession(600);
    PCLXL_OpenDataSource();
}

void PCLXL_BeginSession(uint16_t nResolution) {
    PCLXL_AddAttribute(eInch, kAttrMeasure, kSelUbyte);
    PCLXL_AddAttributeXY(nResolution, nResolution, kAttrUnitsPerMeasure, kSelUint16XY);
    PCLXL_AddAttribute(eBackChAndErrPage, kAttrErrorReport, kSelUbyte);
    PCLXL_SetOperator(kOpBeginSession);
}

void PCLXL_OpenDataSource() {
    PCLXL_AddAttribute(eDefaultDataSource, kAttrSourceType, kSelUbyte);
    PCLXL_AddAttribute(eBinaryLowByteFirst, kAttrDataOrg, kSelUbyte);
    PCLXL_SetOperator(kOpOpenDataSource);
}

void PCLXL_CloseDataSource() { PCLXL_SetOperator(kOpCloseDataSource); }

void PCLXL_BeginPage(int16_t dmPaperSize, int16_t dmOrient, int16_t mediaType, int32_t nMediaSource,
                     int16_t width, int16_t height, int16_t duplex, int16_t pageIndex) {
    PCLXL_AddAttribute(dmOrient == 1 ? eLandscapeOrientation : ePortraitOrientation,
                       kAttrOrientation, kSelUbyte);

    if (duplex >= 1 && pageIndex == 0) {
        const bool longEdge = duplex == 2;
        const bool vertical = dmOrient == 0 ? longEdge : !longEdge;
        PCLXL_AddAttribute(vertical ? eDuplexVerticalBinding : eDuplexHorizontalBinding,
                           kAttrDuplexPageMode, kSelUbyte);
        PCLXL_AddAttribute(eFrontMediaSide, kAttrDuplexPageSide, kSelUbyte);
    }

    const int8_t source = Win2PCL(mapSourceId, nMediaSource, nullptr, "ERROR");
    PCLXL_AddAttribute(static_cast<uint8_t>(source), kAttrMediaSource, kSelUbyte);

    MediaStage stage;
    char keyword[kKeywordBufferSize];
    if (Win2PCL(mapMediaTypeId, mediaType, keyword, "ERROR") != 0) {
        write_keyword(stage, keyword);
        stage.put(kAttrUbyte);
        stage.put(kAttrMediaType);
    }

    if (dmPaperSize >= kFirstCustomPaperSize) {
        stage.put(0xD5);
        stage.put_real32(static_cast<float>(width));
        stage.put_real32(static_cast<float>(height));
        stage.put(kAttrUbyte);
        stage.put(kAttrCustomMediaSize);
        stage.put(0xC0);
        stage.put(eTenthsOfAMillimeter);
        stage.put(kAttrUbyte);
        stage.put(kAttrCustomMediaSizeUnits);
        stage.put(kOpBeginPage);
        stage.put(kOpPushGS);
        stage.flush();
    } else {
        Win2PCL(mapPaperId, dmPaperSize, keyword, "CUSTOM");
        write_keyword(stage, keyword);
        const uint8_t tail[] = {kAttrUbyte, kAttrMediaSize, kOpBeginPage, kOpPushGS};
        WriteDataToPrinter(tail, sizeof(tail));
    }

    PCLXL_SetOperator(kOpSetPageDefaultCTM);
    PCLXL_SetColorSpace(eGray);
}

void PCLXL_SetColorSpace(int32_t nColorSpace) {
    PCLXL_AddAttribute(static_cast<uint32_t>(nColorSpace), kAttrColorSpace, kSelUbyte);
    PCLXL_SetOperator(kOpSetColorSpace);
}

void PCLXL_SetCursorXY(int32_t x, int32_t y) {
    const POINT16 point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    PCLXL_AddPoint16(&point, kAttrPoint);
    PCLXL_SetOperator(kOpSetCursor);
}

void PCLXL_EndPage(uint16_t wCopies) {
    PCLXL_AddAttribute(wCopies, kAttrPageCopies, kSelUint16);
    PCLXL_SetOperator(kOpEndPage);
}

}  // namespace dravlin
