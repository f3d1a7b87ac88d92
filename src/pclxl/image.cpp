/*
 * Frames a raster image in the PCL XL stream. One begin call places and sizes the image, each
 * block of rows then gets a header followed by its data, and one end call closes it. Within a
 * sequence the attributes go out first and the operator that uses them last.
 */
#include "pclxl/image.h"

#include "pclxl/primitives.h"
#include "pclxl/session.h"
#include "pclxl/tags.h"
#include "sink/print_sink.h"

namespace dravlin {


void PCLXL_SetBeginImage(uint8_t ColorMapping, uint8_t ColorDepth, uint16_t DstX, uint16_t DstY,
                         uint16_t DstXE, uint16_t DstYE, uint16_t SrcXE, uint16_t SrcYE) {
    // SetCursor must be complete before the image's own attributes start, since an operator takes
    // the attributes written ahead of it.
    PCLXL_SetCursorXY(DstX, DstY);
    PCLXL_AddAttribute(ColorMapping, kAttrColorMapping, kSelUbyte);
    PCLXL_AddAttribute(ColorDepth, kAttrColorDepth, kSelUbyte);
    PCLXL_AddAttribute(SrcXE, kAttrSourceWidth, kSelUint16);
    PCLXL_AddAttribute(SrcYE, kAttrSourceHeight, kSelUint16);
    PCLXL_AddAttributeXY(DstXE, DstYE, kAttrDestinationSize, kSelUint16XY);
    PCLXL_SetOperator(kOpBeginImage);
}

void PCLXL_SetReadImage(uint16_t StartLine, uint16_t BlockHeight, uint8_t CompressMode, int32_t dataLen) {
    uint8_t header[32];
    int n = 0;
    header[n++] = kUInt16;
    header[n++] = static_cast<uint8_t>(StartLine);
    header[n++] = static_cast<uint8_t>(StartLine >> 8);
    header[n++] = kAttrUbyte;
    header[n++] = kAttrStartLine;
    header[n++] = kUInt16;
    header[n++] = static_cast<uint8_t>(BlockHeight);
    header[n++] = static_cast<uint8_t>(BlockHeight >> 8);
    header[n++] = kAttrUbyte;
    header[n++] = kAttrBlockHeight;
    header[n++] = kUByte;
    header[n++] = CompressMode;
    header[n++] = kAttrUbyte;
    header[n++] = kAttrCompressMode;
    header[n++] = kOpReadImage;
    header[n++] = kEmbeddedData;
    // dataLen must equal the data sent next, or the reader loses its place; 5216 (0x1460) goes out
    // as 60 14 00 00.
    const auto len = static_cast<uint32_t>(dataLen);
    for (int i = 0; i < 4; ++i) header[n++] = static_cast<uint8_t>(len >> (8 * i));
    sink_write(header, n);
}

void PCLXL_EndImage() { PCLXL_SetOperator(kOpEndImage); }

}  // namespace dravlin
