// The end of a print stream that stopped short (dravlin ended, or was ended
// by a stop signal, in the middle of the job): what the printer is sent
// after the part that was whole, so that the stream it got is a whole job
// and it is never left inside one.
#pragma once

#include <string>

#include "convert/page_counter.h"

namespace dravlin {

// The bytes that end a stream cut where `frame` stands (PageCounter's
// whole point): the open image's missing rows as white PackBits rows and
// EndImage, EndPage, CloseDataSource and EndSession for what is open (an
// empty session when none had begun), then the PJL trailer.
std::string stream_ending(const StreamFrame& frame);

// The PJL trailer alone: for a stream whose cut point is unknown, it ends
// whatever language the printer is in.
std::string pjl_trailer();

}  // namespace dravlin
