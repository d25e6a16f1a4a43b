// What every image the converter writes must satisfy, whatever its input:
// checked by the tests and by the fuzzers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image_format.h"

namespace kelm {

// Checks an image against the format: the header with the given name, a
// chain of records each linked to where the next one lies, each text of 1 to
// max_text_length bytes ending with its zero and without two zeros in a row,
// and the end marker as the last two bytes of the file. Returns what is
// wrong, or an empty text; counts the records in records.
inline std::string image_problem(const std::uint8_t* image, std::size_t size,
                                 const NameField& name_field, std::size_t& records) {
    records = 0;
    if (size < header_size + end_marker.size()) {
        return "shorter than a header and an end marker: " + std::to_string(size);
    }
    if (!std::equal(magic.begin(), magic.end(), image) ||
        !std::equal(name_field.begin(), name_field.end(), image + magic.size()) ||
        image[21] != image_type || image[22] != 0xE9 || image[23] != 0x7A) {
        return "wrong header";
    }
    std::uint16_t address = load_address;
    std::size_t at = header_size;
    const std::size_t marker_at = size - end_marker.size();
    while (at < marker_at) {
        const auto link = static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
        const long room = long{link} - address - 4;  // addresses never wrap
        const std::string where = " in the record at offset " + std::to_string(at);
        if (room < 1 || room > long{max_text_length}) {
            return "text length " + std::to_string(room) + where;
        }
        const auto length = static_cast<std::size_t>(room);
        if (!program_fits(link)) {
            return "no room for the end marker below the top of memory" + where;
        }
        if (at + 4 + length > marker_at) {
            return "record runs into the end marker" + where;
        }
        const std::uint8_t* text = image + at + 4;
        if (text[length - 1] != 0) {
            return "no terminating zero" + where;
        }
        for (std::size_t i = 1; i < length; ++i) {
            if (text[i] == 0 && text[i - 1] == 0) {
                return "two zero bytes in a row" + where;
            }
        }
        address = link;
        at += 4 + length;
        ++records;
    }
    if (at != marker_at || image[at] != 0 || image[at + 1] != 0) {
        return "no end marker after the last record";
    }
    return {};
}

}  // namespace kelm
