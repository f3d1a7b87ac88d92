// The inspector's readable forms of a stream: one text line per item, and
// one summary line per page.
//
// Text lines, in stream order:
//   <UEL>                          the universal exit language sequence
//   @PJL ...                       a PJL line as it stands, without CR LF
//   ) HP-PCL XL;3;0;...\x00        the stream header line without its LF
//                                  (a 00 before the LF shows as \x00)
//   Name value                     one attribute, before its operator
//   Name                           an operator
//   Name [N bytes]                 an operator followed by N bytes of
//                                  embedded data
// Attribute values: integers in decimal, or the enumeration name where the
// attribute takes one and the value is known (ePortraitOrientation); real32
// values with a decimal point (2100.0); x/y pairs as (x, y), boxes as
// (x1, y1, x2, y2); ubyte arrays as a double-quoted string in which ", \ and
// bytes outside 20-7E are escaped (\", \\, \xNN); other arrays as [a, b, c].
// Unknown attribute ids show as Attribute_0xNN, unknown operators as
// Operator_0xNN.
#pragma once

#include <string>

#include "pxlinspect/pxl_job.h"
#include "pxlinspect/pxl_reader.h"

namespace dravlin::pxlinspect {

// The value as the text form shows it, for attribute `id`.
std::string format_value(uint16_t id, const Value& value);

// The text lines of every item read, each ended by '\n'.
std::string stream_text(const Stream& stream);

// "page N: WxH raster, copies C, media M, type T, source S, orientation O,
// images K" with M the MediaSize value, or the CustomMediaSize value and its
// units; T, S, O the values of MediaType, MediaSource, Orientation ("-" when
// absent); C the PageCopies of EndPage (1 when absent). Ended by '\n'.
std::string summary_line(size_t number, const Page& page);

}  // namespace dravlin::pxlinspect
