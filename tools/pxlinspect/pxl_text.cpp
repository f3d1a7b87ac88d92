/*
 * Builds text from items and page records already parsed, and keeps no state between calls.
 * stream_text walks the items in order and, for an operator, writes its attributes before its own
 * label, as they stand in the stream. summary_line instead looks up single attributes of one page.
 * Both hand values to format_value, which needs the attribute's id besides the value because
 * enum_name picks a name by the two together.
 */
#include "pxlinspect/pxl_text.h"

#include <charconv>
#include <cstdio>

#include "pxlinspect/pxl_names.h"

namespace dravlin::pxlinspect {
namespace {

// The two digits are a minimum, not a limit: id 5 gives 0x05 and id 0x1234 gives 0x1234. With the
// prefixes used here the longest result fits well within the 32 bytes.
std::string hex_name(const char* prefix, unsigned id) {
    char text[32];
    std::snprintf(text, sizeof text, "%s0x%02X", prefix, id);
    return text;
}

std::string attribute_label(uint16_t id) {
    const char* name = attribute_name(id);
    return name != nullptr ? name : hex_name("Attribute_", id);
}

std::string operator_label(uint8_t tag) {
    const char* name = operator_name(tag);
    return name != nullptr ? name : hex_name("Operator_", tag);
}

void append_escaped(std::string& out, unsigned char c) {
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c >= 0x20 && c <= 0x7E) {
        out += static_cast<char>(c);
    } else {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", c);
        out += text;
    }
}

std::string format_number(const Value& value, double number) {
    if (value.is_real()) {
        char text[64];
        // Narrowing to float first gives the shortest digits that read back as the same real32:
        // 0.1 shows as 0.1, not as 0.10000000149011612.
        const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(number));
        std::string out(text, result.ptr);
        // A whole number such as 2100 comes out without a point and gets .0, which tells it from
        // an integer. The letters keep exponents, inf and nan as they are.
        if (out.find_first_of(".en") == std::string::npos) out += ".0";
        return out;
    }
    return std::to_string(static_cast<int64_t>(number));
}

std::string joined(const Value& value, const char* open, const char* close) {
    std::string out = open;
    for (size_t i = 0; i < value.elements.size(); ++i) {
        if (i > 0) out += ", ";
        out += format_number(value, value.elements[i]);
    }
    return out + close;
}

}  // namespace

std::string format_value(uint16_t id, const Value& value) {
    // Tested ahead of is_array(), so that bytes show as a quoted string and not as a list of
    // numbers.
    if (value.type == 0xC8) {  // ubyte_array
        std::string out = "\"";
        for (double element : value.elements) append_escaped(out, static_cast<unsigned char>(element));
        return out + "\"";
    }
    if (value.is_array()) return joined(value, "[", "]");
    if (value.elements.size() == 1) {
        // Negative values skip the name lookup, since converting a negative double to uint32_t is
        // undefined. A value without a known name falls through to its number.
        if (!value.is_real() && value.elements[0] >= 0) {
            const char* name = enum_name(id, static_cast<uint32_t>(value.elements[0]));
            if (name != nullptr) return name;
        }
        return format_number(value, value.elements[0]);
    }
    return joined(value, "(", ")");
}

std::string stream_text(const Stream& stream) {
    std::string out;
    for (const Item& item : stream.items) {
        switch (item.kind) {
            case ItemKind::Uel: out += "<UEL>\n"; break;
            case ItemKind::PjlLine: out += item.text + "\n"; break;
            case ItemKind::StreamHeader:
                for (char c : item.text) append_escaped(out, static_cast<unsigned char>(c));
                out += "\n";
                break;
            case ItemKind::Operator:
                for (const Attribute& attribute : item.attributes) {
                    out += attribute_label(attribute.id) + " " + format_value(attribute.id, attribute.value) + "\n";
                }
                out += operator_label(item.tag);
                // Decided by has_data and not by the length, so embedded data of length zero still
                // shows, as [0 bytes].
                if (item.has_data) out += " [" + std::to_string(item.data_length) + " bytes]";
                out += "\n";
                break;
        }
    }
    return out;
}

std::string summary_line(size_t number, const Page& page) {
    auto value_of = [&](uint16_t id) -> std::string {
        const Attribute* attribute = find_attribute(page.attributes, id);
        return attribute != nullptr ? format_value(id, attribute->value) : "-";
    };
    std::string media = value_of(kMediaSize);
    // The custom size counts only when MediaSize is absent. If its units are missing, a "-" stands
    // in their place.
    if (media == "-" && find_attribute(page.attributes, kCustomMediaSize) != nullptr) {
        media = value_of(kCustomMediaSize) + " " + value_of(kCustomMediaSizeUnits);
    }
    return "page " + std::to_string(number) + ": " + std::to_string(page.raster_width()) + "x" +
           std::to_string(page.raster_height()) + " raster, copies " + std::to_string(page.copies.value_or(1)) +
           ", media " + media + ", type " + value_of(kMediaType) + ", source " + value_of(kMediaSource) +
           ", orientation " + value_of(kOrientation) + ", images " + std::to_string(page.images.size()) + "\n";
}

}  // namespace dravlin::pxlinspect
