// Reads a PJL + PCL XL print stream into its items: the UEL sequences, the
// PJL lines, the PCL XL stream header line and the PCL XL operators, each
// with the attributes before it and the embedded data after it. This is the
// lexical layer; the session, page and image grammar is checked by
// check_job (pxl_job.h).
//
// Stream layout accepted:
//   UEL, PJL lines ("@PJL ..." CR LF), "@PJL ENTER LANGUAGE=PCLXL" CR LF,
//   the stream header ") HP-PCL XL;c;r;text" ended by 00 0A or a lone 0A,
//   PCL XL items in the binary little-endian binding,
//   UEL, PJL lines (one of them "@PJL EOJ..."), UEL, end of stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravlin::pxlinspect {

// Where a stream stops being valid and what was expected there.
struct Error {
    size_t offset = 0;
    std::string message;
};

// An attribute value: its data type tag and its elements (one for a scalar,
// two for _xy, four for _box, the count for an array). Integers are held
// exactly; real32 elements as their float value.
struct Value {
    uint8_t type = 0;
    std::vector<double> elements;

    bool is_real() const;
    bool is_array() const;
    // Element count of a scalar, _xy or _box type (1, 2, 4), 0 for arrays.
    static size_t arity(uint8_t type);
};

struct Attribute {
    size_t offset = 0;  // of the value's data type tag
    uint16_t id = 0;
    Value value;
};

enum class ItemKind { Uel, PjlLine, StreamHeader, Operator };

struct Item {
    ItemKind kind = ItemKind::Uel;
    size_t offset = 0;
    // PjlLine: the line without CR LF. StreamHeader: the text before the
    // line end, with the 00 before the LF when there is one.
    std::string text;
    // Operator only.
    uint8_t tag = 0;
    std::vector<Attribute> attributes;
    bool has_data = false;
    size_t data_offset = 0;  // of the first data byte
    uint32_t data_length = 0;
};

struct Stream {
    std::vector<Item> items;    // every item read, up to the first error
    size_t pclxl_end = 0;       // offset of the UEL that ends the PCL XL part
    std::optional<Error> error; // none for a lexically valid stream
};

// Reads `bytes`. Never throws for malformed input; the items before the
// first fault are kept.
Stream read_stream(std::span<const uint8_t> bytes);

// The attribute with `id` among `attributes`, or nullptr.
const Attribute* find_attribute(const std::vector<Attribute>& attributes, uint16_t id);

}  // namespace dravlin::pxlinspect
