/*
 * Checks the operators of a PCL XL stream for order, attributes and image data, and draws the
 * pages that result. check_job feeds the items one by one to a Checker, which moves through its
 * states and fills the Job as it goes. Any fault is thrown through fail and caught in check_job,
 * which keeps the pages collected so far. The pixels stay with their images until page_raster puts
 * them together, which works only for a job checked with keep_pixels.
 */
#include "pxlinspect/pxl_job.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "pxlinspect/deltarow.h"
#include "pxlinspect/fault.h"
#include "pxlinspect/packbits.h"
#include "pxlinspect/pxl_names.h"

namespace dravlin::pxlinspect {
namespace {

// The enumeration values this checker supports; other values of the same attributes end in a fault
// that names the expected one.
constexpr uint32_t kBinaryLowByteFirst = 1;
constexpr uint32_t kGray = 1;
constexpr uint32_t kDirectPixel = 0;
constexpr uint32_t k8Bit = 2;
constexpr uint32_t kNoCompression = 0;
constexpr uint32_t kRleCompression = 1;
constexpr uint32_t kDeltaRowCompression = 3;

// What is open at the moment. Each Begin or Open operator goes one level deeper and its
// counterpart one level back, so a session may open another data source after closing one. Nothing
// leads out of Ended.
enum class State { BeforeSession, Session, DataSource, Page, Image, Ended };

std::string op_name(uint8_t tag) {
    const char* name = operator_name(tag);
    if (name != nullptr) return name;
    char text[16];
    std::snprintf(text, sizeof text, "Operator_0x%02X", tag);
    return text;
}

// The two digits of the format are a minimum: an id of 0x1234 is shown in full.
std::string attr_name(uint16_t id) {
    const char* name = attribute_name(id);
    if (name != nullptr) return name;
    char text[24];
    std::snprintf(text, sizeof text, "Attribute_0x%02X", id);
    return text;
}

// Says nothing of how many elements there are: pairs and boxes pass too, so the callers test the
// count themselves.
bool is_integer(const Value& value) { return !value.is_real() && !value.is_array(); }

// The reference points into `op` and is good only as long as that item. A missing attribute has no
// place of its own, so the fault names the operator's offset.
const Attribute& required(const Item& op, uint16_t id) {
    const Attribute* attribute = find_attribute(op.attributes, id);
    if (attribute == nullptr) fail(op.offset, op_name(op.tag) + " needs the attribute " + attr_name(id));
    return *attribute;
}

// A required attribute's non-negative integer scalar value.
uint32_t required_uint(const Item& op, uint16_t id) {
    const Attribute& attribute = required(op, id);
    // The count is tested before the first element is read.
    if (!is_integer(attribute.value) || attribute.value.elements.size() != 1 || attribute.value.elements[0] < 0) {
        fail(attribute.offset, attr_name(id) + " of " + op_name(op.tag) + " must be a non-negative integer");
    }
    return static_cast<uint32_t>(attribute.value.elements[0]);
}

// A required attribute's integer x/y pair.
std::pair<int64_t, int64_t> required_xy(const Item& op, uint16_t id) {
    const Attribute& attribute = required(op, id);
    if (!is_integer(attribute.value) || attribute.value.elements.size() != 2) {
        fail(attribute.offset, attr_name(id) + " of " + op_name(op.tag) + " must be an integer x/y pair");
    }
    return {static_cast<int64_t>(attribute.value.elements[0]), static_cast<int64_t>(attribute.value.elements[1])};
}

void require_value(const Item& op, uint16_t id, uint32_t expected, const char* expected_name) {
    const uint32_t value = required_uint(op, id);
    if (value != expected) {
        // Looks the attribute up again because required_uint gives only its value, and the fault
        // should point at the attribute rather than the operator.
        fail(required(op, id).offset, attr_name(id) + " " + std::to_string(value) + " is not supported: expected " +
                                          expected_name + " (" + std::to_string(expected) + ")");
    }
}

// Holds the state of the walk over one stream. Items must come in stream order, followed by one
// call of finish. After a fault the walk cannot go on, since the state is left where the fault
// arose.
class Checker {
public:
    Checker(std::span<const uint8_t> bytes, Job& job, bool keep_pixels)
        : bytes_(bytes), job_(job), keep_pixels_(keep_pixels) {}

    void item(const Item& op) {
        // Other kinds of item have no part in the operator grammar and leave the state alone.
        if (op.kind != ItemKind::Operator) return;
        if (op.has_data && takes_no_data(op.tag)) {
            // The operator's tag takes one byte, so the offset after it is where the embedded data
            // begins with its own tag.
            fail(op.offset + 1, op_name(op.tag) + " takes no embedded data");
        }
        switch (op.tag) {
            case kBeginSession: begin_session(op); break;
            case kOpenDataSource: open_data_source(op); break;
            case kCloseDataSource: close_data_source(op); break;
            case kEndSession: end_session(op); break;
            case kBeginPage: begin_page(op); break;
            case kEndPage: end_page(op); break;
            case kSetColorSpace:
                in_page(op);
                // Any colour space is accepted here; only BeginImage insists on gray, so a page
                // without images may use another.
                color_space_ = required_uint(op, kColorSpace);
                break;
            case kSetCursor: set_cursor(op); break;
            case kBeginImage: begin_image(op); break;
            case kReadImage: read_image(op); break;
            case kEndImage: end_image(op); break;
            case kComment:
            case kVendorUnique:
                // These two may stand anywhere within the session except between BeginImage and
                // EndImage.
                if (state_ == State::BeforeSession || state_ == State::Ended || state_ == State::Image) {
                    misplaced(op);
                }
                break;
            // Operators without a case of their own, unknown ones included, are tested only for
            // standing inside a page; their attributes are not looked at.
            default: in_page(op); break;
        }
    }

    // After the last operator of a lexically complete stream; `end` is the
    // offset of the UEL that closes the PCL XL part.
    void finish(size_t end) {
        // Only Ended returns. The other cases do not fall through, because fail always throws.
        switch (state_) {
            case State::Ended: return;
            case State::BeforeSession: fail(end, "expected BeginSession before the end of the PCL XL part");
            case State::Image: fail(end, "expected EndImage, EndPage, CloseDataSource and EndSession before the UEL");
            case State::Page: fail(end, "expected EndPage, CloseDataSource and EndSession before the UEL");
            case State::DataSource: fail(end, "expected CloseDataSource and EndSession before the UEL");
            case State::Session: fail(end, "expected EndSession before the UEL");
        }
    }

private:
    // Operators that are not listed here may carry data; ReadImage, which must have it, tests for
    // that itself.
    static bool takes_no_data(uint8_t tag) {
        switch (tag) {
            case kBeginSession: case kEndSession: case kBeginPage: case kEndPage: case kOpenDataSource:
            case kCloseDataSource: case kPushGS: case kSetColorSpace: case kSetCursor: case kSetPageDefaultCTM:
            case kBeginImage: case kEndImage:
                return true;
            default:
                return false;
        }
    }

    // Words the fault by the current state, so it has to be called before the state changes:
    // EndImage in State::Page gives "EndImage inside a page".
    [[noreturn]] void misplaced(const Item& op) {
        std::string where;
        switch (state_) {
            case State::BeforeSession: where = "before BeginSession"; break;
            case State::Session: where = "outside an open data source"; break;
            case State::DataSource: where = "outside a page"; break;
            case State::Page: where = "inside a page"; break;
            case State::Image: where = "inside an image (expected ReadImage or EndImage)"; break;
            case State::Ended: where = "after EndSession"; break;
        }
        fail(op.offset, op_name(op.tag) + " " + where);
    }

    void expect_state(const Item& op, State state) {
        if (state_ != state) misplaced(op);
    }

    void in_page(const Item& op) { expect_state(op, State::Page); }

    void begin_session(const Item& op) {
        expect_state(op, State::BeforeSession);
        required_uint(op, kMeasure);
        required(op, kUnitsPerMeasure);
        state_ = State::Session;
    }

    void open_data_source(const Item& op) {
        expect_state(op, State::Session);
        required_uint(op, kSourceType);
        require_value(op, kDataOrg, kBinaryLowByteFirst, "eBinaryLowByteFirst");
        state_ = State::DataSource;
    }

    void close_data_source(const Item& op) {
        // Tested ahead of expect_state only to name the operator that is missing; the general
        // message would not.
        if (state_ == State::Page) fail(op.offset, "CloseDataSource inside a page: expected EndPage first");
        expect_state(op, State::DataSource);
        state_ = State::Session;
    }

    void end_session(const Item& op) {
        if (state_ == State::DataSource) {
            fail(op.offset, "EndSession with the data source open: expected CloseDataSource");
        }
        if (state_ == State::Page) fail(op.offset, "EndSession inside a page: expected EndPage");
        expect_state(op, State::Session);
        state_ = State::Ended;
    }

    void begin_page(const Item& op) {
        if (state_ == State::Page) fail(op.offset, "BeginPage inside a page: expected EndPage first");
        expect_state(op, State::DataSource);
        required_uint(op, kOrientation);
        // MediaSize is enough by itself. CustomMediaSize counts only in its absence, and then its
        // units are required too.
        if (find_attribute(op.attributes, kMediaSize) == nullptr) {
            if (find_attribute(op.attributes, kCustomMediaSize) == nullptr) {
                fail(op.offset, "BeginPage needs the attribute MediaSize or CustomMediaSize");
            }
            required_uint(op, kCustomMediaSizeUnits);
        }
        Page page;
        page.offset = op.offset;
        page.attributes = op.attributes;
        // From here on pages.back() is the open page, which the image operators and end_page rely
        // on. The page stays in the job even if a later operator is at fault.
        job_.pages.push_back(std::move(page));
        // Colour space and cursor do not carry over from the page before, so each page with images
        // has to set eGray anew.
        color_space_.reset();
        cursor_ = {0, 0};
        state_ = State::Page;
    }

    void end_page(const Item& op) {
        if (state_ == State::Image) fail(op.offset, "EndPage inside an image: expected EndImage first");
        if (state_ != State::Page) fail(op.offset, "EndPage without BeginPage");
        // The attribute is optional; without it `copies` keeps the value Page starts with.
        if (find_attribute(op.attributes, kPageCopies) != nullptr) {
            job_.pages.back().copies = required_uint(op, kPageCopies);
        }
        state_ = State::DataSource;
    }

    void set_cursor(const Item& op) {
        in_page(op);
        const auto [x, y] = required_xy(op, kPoint);
        // Must come before the casts, which would otherwise turn a coordinate such as 4000000000
        // into a different one.
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
            fail(required(op, kPoint).offset, "Point is out of range");
        }
        cursor_ = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    }

    void begin_image(const Item& op) {
        in_page(op);
        // An empty optional is unequal to any value, so this also catches a page that never set a
        // colour space.
        if (color_space_ != kGray) fail(op.offset, "BeginImage needs the page's ColorSpace set to eGray before it");
        require_value(op, kColorMapping, kDirectPixel, "eDirectPixel");
        require_value(op, kColorDepth, k8Bit, "e8Bit");
        Image image;
        image.offset = op.offset;
        image.x = cursor_.first;
        image.y = cursor_.second;
        image.width = required_uint(op, kSourceWidth);
        image.height = required_uint(op, kSourceHeight);
        // page_raster divides by the width, so an image of width 0 must never get into the job.
        if (image.width == 0 || image.height == 0) fail(op.offset, "BeginImage with an empty source size");
        const auto [dx, dy] = required_xy(op, kDestinationSize);
        // Compared as 64-bit signed numbers, so a negative destination cannot pass for a large
        // source size.
        if (dx != image.width || dy != image.height) {
            fail(required(op, kDestinationSize).offset,
                 "DestinationSize (" + std::to_string(dx) + ", " + std::to_string(dy) +
                     ") differs from the source size (" + std::to_string(image.width) + ", " +
                     std::to_string(image.height) + "): scaled images are not supported");
        }
        // From here on images.back() is the open image; its pixels are added by the ReadImage
        // blocks.
        job_.pages.back().images.push_back(std::move(image));
        next_line_ = 0;
        state_ = State::Image;
    }

    void read_image(const Item& op) {
        expect_state(op, State::Image);
        Image& image = job_.pages.back().images.back();
        const uint32_t start = required_uint(op, kStartLine);
        const uint32_t height = required_uint(op, kBlockHeight);
        const uint32_t mode = required_uint(op, kCompressMode);
        // Blocks must follow on without gap or overlap, because pixels are only ever appended and
        // a row's place in `pixels` is its line number.
        if (start != next_line_) {
            fail(required(op, kStartLine).offset, "ReadImage StartLine " + std::to_string(start) + ": expected " +
                                                      std::to_string(next_line_) + " (the rows before it)");
        }
        // `start` equals next_line_, which never exceeds the image's height, so the subtraction
        // cannot wrap. With 100 lines and 64 already read, a block may hold 1 to 36.
        if (height == 0 || height > image.height - start) {
            fail(required(op, kBlockHeight).offset,
                 "ReadImage BlockHeight " + std::to_string(height) + " at StartLine " + std::to_string(start) +
                     ": expected 1 to " + std::to_string(image.height - start) + " (SourceHeight " +
                     std::to_string(image.height) + ")");
        }
        if (!op.has_data) fail(op.offset, "ReadImage without embedded data after it");
        // Offset and length come from read_stream; subspan requires them to lie within the bytes.
        const auto data = bytes_.subspan(op.data_offset, op.data_length);
        // Rounds up to a multiple of 4: a width of 5 gives 8 / 4 * 4 = 8, a width of 8 gives 11 /
        // 4 * 4 = 8.
        const size_t padded = (size_t{image.width} + 3) / 4 * 4;
        if (mode == kNoCompression) {
            if (data.size() != padded * height) {
                fail(op.offset, "eNoCompression block of " + std::to_string(height) + " rows of " +
                                    std::to_string(padded) + " bytes needs " + std::to_string(padded * height) +
                                    " bytes of data, it has " + std::to_string(data.size()));
            }
            if (keep_pixels_) {
                for (size_t row = 0; row < height; ++row) {
                    // Takes `width` bytes out of each padded row, so the padding never reaches the
                    // pixels.
                    const auto bytes = data.subspan(row * padded, image.width);
                    image.pixels.insert(image.pixels.end(), bytes.begin(), bytes.end());
                }
            }
        } else if (mode == kRleCompression) {
            // A PackBits row takes at least two bytes per 128 it decodes to;
            // a row the data cannot fill gets no buffer of its size.
            const size_t shortest_row = (padded + 127) / 128 * 2;
            // For a padded row of 300 bytes this asks for 427 / 128 = 3 packets of 2 bytes, so at
            // least 6 bytes.
            if (data.size() < shortest_row) {
                fail(op.data_offset, std::to_string(data.size()) + " bytes of embedded data cannot hold one PackBits "
                                     "row of " + std::to_string(padded) + " bytes (at least " +
                                     std::to_string(shortest_row) + ")");
            }
            std::vector<uint8_t> row(padded);
            decode_rows(op, image, data, start, height, row, "PackBits", unpack_row);
        } else if (mode == kDeltaRowCompression) {
            delta_rows(op, image, data, start, height, padded);
        } else {
            fail(required(op, kCompressMode).offset,
                 "CompressMode " + std::to_string(mode) + " is not supported: expected eNoCompression (0), "
                 "eRLECompression (1) or eDeltaRowCompression (3)");
        }
        // Reached only when the whole block was good. The sum stays within the image's height by
        // the check above.
        next_line_ = start + height;
        ++image.blocks;
    }

    // Decodes the block's rows one after the other with `decode` into
    // `row`, keeping their pixels; the data must be used up.
    void decode_rows(const Item& op, Image& image, std::span<const uint8_t> data, uint32_t start, uint32_t height,
                     std::vector<uint8_t>& row, const char* coding,
                     UnpackResult (*decode)(std::span<const uint8_t>, std::span<uint8_t>)) {
        size_t used = 0;
        for (uint32_t r = 0; r < height; ++r) {
            // `row` is handed on as the previous call left it. That is what gives DeltaRow its
            // seed row; PackBits fills the whole row anew.
            const UnpackResult result = decode(data.subspan(used), row);
            if (!result.ok) {
                // `result.position` counts from the start of this row's data, so the data's offset
                // and the bytes used before it are added to get a place in the stream.
                fail(op.data_offset + used + result.position,
                     "image row " + std::to_string(start + r) + " (row " + std::to_string(r) +
                         " of the ReadImage block): " + result.message);
            }
            used += result.position;
            // The decoded row includes its padding, which is cut off at the image's width.
            if (keep_pixels_) image.pixels.insert(image.pixels.end(), row.begin(), row.begin() + image.width);
        }
        if (used != data.size()) {
            fail(op.data_offset + used, std::to_string(data.size() - used) +
                                            " bytes of embedded data left over after the block's " +
                                            std::to_string(height) + " " + coding + " rows");
        }
    }

    // A DeltaRow block: the whole image, since readers differ on the seed
    // row of a block after the first; the seed starts as zeros.
    void delta_rows(const Item& op, Image& image, std::span<const uint8_t> data, uint32_t start, uint32_t height,
                    size_t padded) {
        // read_image has already refused a height of 0, so `start + height - 1` in the message
        // cannot wrap.
        if (start != 0 || height != image.height) {
            fail(required(op, kCompressMode).offset,
                 "eDeltaRowCompression block of rows " + std::to_string(start) + " to " +
                     std::to_string(start + height - 1) + ": a DeltaRow block must hold the whole image (rows 0 "
                     "to " + std::to_string(image.height - 1) + "), the seed row of a later block is not agreed on");
        }
        // A row takes at least its two-byte count; the rows' bytes drawn
        // are bounded as a page's raster is.
        if (data.size() < size_t{height} * 2 || uint64_t{padded} * height > kMaxRasterPixels) {
            fail(op.data_offset, std::to_string(data.size()) + " bytes of embedded data cannot hold " +
                                     std::to_string(height) + " DeltaRow rows of " + std::to_string(padded) +
                                     " bytes (at least 2 bytes each, at most " + std::to_string(kMaxRasterPixels) +
                                     " bytes in all)");
        }
        // The zeros are the seed of the first row. A row with a count of 0 repeats the one above
        // in 2 bytes, so little data can stand for a great many pixels; that is why the size in
        // all was limited before this point.
        std::vector<uint8_t> row(padded, 0);
        decode_rows(op, image, data, start, height, row, "DeltaRow", delta_row);
    }

    void end_image(const Item& op) {
        expect_state(op, State::Image);
        const Image& image = job_.pages.back().images.back();
        // read_image never lets next_line_ pass the height, so a mismatch means that rows are
        // missing.
        if (next_line_ != image.height) {
            fail(op.offset, "EndImage after " + std::to_string(next_line_) + " rows: the BlockHeights must add up to "
                            "SourceHeight " + std::to_string(image.height));
        }
        state_ = State::Page;
    }

    std::span<const uint8_t> bytes_;
    Job& job_;
    bool keep_pixels_;
    State state_ = State::BeforeSession;
    // Empty until the open page sets one; begin_page clears it.
    std::optional<uint32_t> color_space_;
    std::pair<int32_t, int32_t> cursor_{0, 0};
    // The StartLine the next ReadImage must have, which is also the number of rows read so far.
    uint32_t next_line_ = 0;
};

// The right or bottom edge of the furthest image, counted from the page's origin: an image at x =
// -10 of width 100 ends at 90. Starting from 0 keeps the result from being negative when all
// images lie off the page. The sums need 64 bits, as a position and a size together can exceed 32.
uint64_t extent(const std::vector<Image>& images, bool horizontal) {
    int64_t end = 0;
    for (const Image& image : images) {
        end = std::max(end, horizontal ? int64_t{image.x} + image.width : int64_t{image.y} + image.height);
    }
    return static_cast<uint64_t>(end);
}

}  // namespace

// Worked out from the images at every call, so it is right for a page that is still being filled.
uint64_t Page::raster_width() const { return extent(images, true); }

uint64_t Page::raster_height() const { return extent(images, false); }

Job check_job(std::span<const uint8_t> bytes, const Stream& stream, bool keep_pixels) {
    Job job;
    Checker checker(bytes, job, keep_pixels);
    try {
        for (const Item& item : stream.items) checker.item(item);
        // The items before a lexical error are checked first, so a grammar fault among them is the
        // one reported, being earlier in the stream. finish is left out then, since a stream that
        // broke off would only seem to lack its closing operators.
        if (stream.error) {
            job.error = stream.error;
        } else {
            checker.finish(stream.pclxl_end);
        }
    } catch (const Fault& fault) {
        // The pages read up to the fault stay in the job, which lets the caller still show them.
        job.error = fault.error;
    }
    return job;
}

// Draws the page's images in stream order, a later one covering an earlier one. A page without
// images gives a 0x0 raster, not nullopt.
std::optional<Raster> page_raster(const Page& page) {
    const uint64_t width = page.raster_width();
    const uint64_t height = page.raster_height();
    // Each side is tested alone first, so the product is formed only from sides within the limit.
    if (width > kMaxRasterPixels || height > kMaxRasterPixels || width * height > kMaxRasterPixels) {
        return std::nullopt;
    }
    Raster raster;
    raster.width = static_cast<uint32_t>(width);
    raster.height = static_cast<uint32_t>(height);
    raster.pixels.assign(width * height, 255);
    for (const Image& image : page.images) {
        // Counts the rows actually kept, not the image's height: an image cut short by a fault has
        // fewer, and one checked without keep_pixels has none.
        const size_t rows = image.pixels.size() / image.width;
        for (size_t row = 0; row < rows; ++row) {
            const int64_t y = int64_t{image.y} + static_cast<int64_t>(row);
            // Rows above the page are passed over one by one, since later rows of the same image
            // may still lie on it.
            if (y < 0) continue;
            // Columns left of the page edge are cut off.
            const int64_t skip = std::max<int64_t>(0, -int64_t{image.x});
            // The whole image lies left of the page, which holds for all its rows alike.
            if (skip >= image.width) break;
            const uint8_t* source = image.pixels.data() + row * image.width + skip;
            uint8_t* target = raster.pixels.data() + static_cast<size_t>(y) * raster.width +
                              static_cast<size_t>(int64_t{image.x} + skip);
            // For an image of width 10 at x = -3, `skip` is 3 and 7 bytes go to column 0 onwards.
            // The right and bottom need no cutting, because the raster was sized to hold the
            // furthest edges of all images.
            std::copy_n(source, image.width - skip, target);
        }
    }
    return raster;
}

}  // namespace dravlin::pxlinspect
