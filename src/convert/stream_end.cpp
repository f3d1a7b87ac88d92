#include "convert/stream_end.h"

#include <algorithm>
#include <vector>

#include "pclxl/image.h"
#include "pclxl/packbits.h"
#include "pclxl/session.h"
#include "pclxl/tags.h"
#include "pjl/pjl_header.h"
#include "sink/print_sink.h"

namespace dravlin {

namespace {

// Rows of a ReadImage block of white rows; the block's data stays far below
// the 32-bit length of embedded data.
constexpr uint32_t kWhiteBlockRows = 512;

// Units per inch of an empty session, as the program's sessions have.
constexpr uint16_t kSessionUnits = 600;

// The stream writers' output, gathered while a Capture lives.
std::string* g_captured = nullptr;

int32_t capture(const void* msg, int32_t len) {
    g_captured->append(static_cast<const char*>(msg), static_cast<size_t>(len));
    return 1;
}

class Capture {
public:
    explicit Capture(std::string* into) {
        g_captured = into;
        replaced_ = set_print_sink(capture);
    }
    ~Capture() {
        set_print_sink(replaced_);
        g_captured = nullptr;
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

private:
    PrintSink replaced_ = nullptr;
};

// The open image's missing rows, white, in blocks; nothing when its width
// is no row PackBits codes.
void write_white_rows(const StreamFrame& frame) {
    const uint32_t padded = (frame.image_width + 3) / 4 * 4;
    if (frame.image_width == 0 || padded > static_cast<uint32_t>(kMaxPackBitsRow)) return;
    const std::vector<uint8_t> white(padded, 0xFF);
    std::vector<uint8_t> coded(padded + (padded + 127) / 128);
    coded.resize(img_TiffEncode(coded.data(), white.data(), static_cast<int32_t>(padded)));
    for (uint32_t row = frame.image_rows; row < frame.image_height;) {
        const uint32_t rows = std::min(kWhiteBlockRows, frame.image_height - row);
        std::vector<uint8_t> data;
        data.reserve(size_t{rows} * coded.size());
        for (uint32_t i = 0; i < rows; ++i) data.insert(data.end(), coded.begin(), coded.end());
        PCLXL_SetReadImage(static_cast<uint16_t>(row), static_cast<uint16_t>(rows), eRLECompression,
                           static_cast<int32_t>(data.size()));
        sink_write(data.data(), static_cast<int32_t>(data.size()));
        row += rows;
    }
}

}  // namespace

std::string stream_ending(const StreamFrame& frame) {
    std::string bytes;
    Capture into(&bytes);
    if (frame.image) {
        write_white_rows(frame);
        PCLXL_EndImage();
    }
    if (frame.page) PCLXL_EndPage(1);
    if (frame.data_source) PCLXL_CloseDataSource();
    if (frame.pclxl && !frame.session && !frame.session_ended) {
        // Cut between the stream header and the session: an empty one.
        PCLXL_BeginSession(kSessionUnits);
        PCLXL_OpenDataSource();
        PCLXL_CloseDataSource();
        PCLXL_EndSession(nullptr);
    } else if (frame.session) {
        PCLXL_EndSession(nullptr);
    } else {
        PCLXL_WriteTrailer();
    }
    return bytes;
}

std::string pjl_trailer() {
    std::string bytes;
    Capture into(&bytes);
    PCLXL_WriteTrailer();
    return bytes;
}

}  // namespace dravlin
