/*
 * Writes the stream's outer structure: the session and data source openings, then each page's
 * start, settings and end. Simple items go straight through the attribute and operator writers,
 * while the media items of a page pass through a small staging buffer that can carry bytes over
 * from one item to the next. The session must be opened before the data source, and the data
 * source before the first page.
 */
#include "pclxl/session.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "pclxl/media_tables.h"
#include "pclxl/primitives.h"
#include "pclxl/tags.h"
#include "sink/print_sink.h"

namespace dravlin {

namespace {

constexpr int16_t kFirstCustomPaperSize = 1100;

// The staging buffer of the page's media items. An item may leave its
// attribute id pair pending at the front, to go out with the next call.
struct MediaStage {
    // put does not check for room. The fullest case is a custom size behind a pending media type
    // id: 2 + 17 = 19 bytes.
    uint8_t bytes[24];
    size_t n = 0;

    void put(uint8_t b) { bytes[n++] = b; }
    void put_real32(float v) {
        // Sends the IEEE 754 bits low byte first: 2100.0 is 0x45034000 and goes out as 00 40 03
        // 45.
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) put(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void flush() {
        sink_write(bytes, static_cast<int32_t>(n));
        n = 0;
    }
};

// ubyte_array header (the count as a tagged uint16) in its own call after
// whatever is pending, then the keyword bytes in a call of their own.
void write_keyword(MediaStage& stage, const char* keyword) {
    // The count leaves out the terminating null, so "A4" is announced as C8 C1 02 00 and followed
    // by two bytes.
    const size_t len = std::strlen(keyword);
    stage.put(kUByteArray);
    stage.put(kUInt16);
    stage.put(static_cast<uint8_t>(len));
    stage.put(static_cast<uint8_t>(len >> 8));
    stage.flush();
    sink_write(keyword, static_cast<int32_t>(len));
}

}  // namespace

void PCLXL_BeginSession(uint16_t nResolution) {
    PCLXL_AddAttribute(eInch, kAttrMeasure, kSelUbyte);
    PCLXL_AddAttributeXY(nResolution, nResolution, kAttrUnitsPerMeasure, kSelUint16XY);
    PCLXL_AddAttribute(eBackChAndErrPage, kAttrErrorReport, kSelUbyte);
    PCLXL_SetOperator(kOpBeginSession);
}

void PCLXL_OpenDataSource() {
    PCLXL_AddAttribute(eDefaultDataSource, kAttrSourceType, kSelUbyte);
    // Declares the byte order that the multi-byte values written after this rely on.
    PCLXL_AddAttribute(eBinaryLowByteFirst, kAttrDataOrg, kSelUbyte);
    PCLXL_SetOperator(kOpOpenDataSource);
}

void PCLXL_CloseDataSource() { PCLXL_SetOperator(kOpCloseDataSource); }

void PCLXL_BeginPage(int16_t dmPaperSize, int16_t dmOrient, int16_t mediaType, int32_t nMediaSource,
                     int16_t width, int16_t height, int16_t duplex, int16_t pageIndex) {
    PCLXL_AddAttribute(dmOrient == 1 ? eLandscapeOrientation : ePortraitOrientation,
                       kAttrOrientation, kSelUbyte);

    // The duplex mode is sent with page index 0 only; later pages carry no duplex attributes.
    if (duplex >= 1 && pageIndex == 0) {
        const bool longEdge = duplex == 2;
        // A non-zero dmOrient swaps the binding: duplex 2 is vertical at dmOrient 0 and horizontal
        // at 1, and duplex 1 is the reverse.
        const bool vertical = dmOrient == 0 ? longEdge : !longEdge;
        PCLXL_AddAttribute(vertical ? eDuplexVerticalBinding : eDuplexHorizontalBinding,
                           kAttrDuplexPageMode, kSelUbyte);
        PCLXL_AddAttribute(eFrontMediaSide, kAttrDuplexPageSide, kSelUbyte);
    }

    // With no buffer only the value is wanted; an unknown bin ends at the terminator row and gives
    // 0, eDefaultSource.
    const int8_t source = Win2PCL(mapSourceId, nMediaSource, nullptr, "ERROR");
    PCLXL_AddAttribute(static_cast<uint8_t>(source), kAttrMediaSource, kSelUbyte);

    MediaStage stage;
    char keyword[kKeywordBufferSize];
    // An unknown media type returns the terminator's 0, so the attribute is left out and "ERROR"
    // is never sent.
    if (Win2PCL(mapMediaTypeId, mediaType, keyword, "ERROR") != 0) {
        write_keyword(stage, keyword);
        // This pair stays staged after the keyword; both branches below flush it, ahead of their
        // own size item.
        stage.put(kAttrUbyte);
        stage.put(kAttrMediaType);
    }

    if (dmPaperSize >= kFirstCustomPaperSize) {
        stage.put(kReal32XY);
        stage.put_real32(static_cast<float>(width));
        stage.put_real32(static_cast<float>(height));
        stage.put(kAttrUbyte);
        stage.put(kAttrCustomMediaSize);
        stage.put(kUByte);
        stage.put(eTenthsOfAMillimeter);
        stage.put(kAttrUbyte);
        stage.put(kAttrCustomMediaSizeUnits);
        stage.put(kOpBeginPage);
        stage.put(kOpPushGS);
        stage.flush();
    } else {
        // An id below 1100 that the table lacks is sent by the name "CUSTOM", without dimensions.
        Win2PCL(mapPaperId, dmPaperSize, keyword, "CUSTOM");
        write_keyword(stage, keyword);
        const uint8_t tail[] = {kAttrUbyte, kAttrMediaSize, kOpBeginPage, kOpPushGS};
        sink_write(tail, sizeof(tail));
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
