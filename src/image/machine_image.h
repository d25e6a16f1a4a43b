// A machine-code image: the header (magic VZF0, the name, type 0xF1, the
// start address) and the code as it lies in memory from the start on, which
// the machine runs from there once loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image_format.h"

namespace kelm {

// The machine's RAM begins here; below it lie the ROM and the video memory.
constexpr std::uint32_t ram_start = 0x7800;
// The highest end address (start plus length) a tape file can give.
constexpr std::uint32_t highest_end_address = 0xFFFF;

enum class Placement {
    fits,
    below_ram,    // the start lies below the RAM
    past_memory,  // the end address would pass 0xFFFF (the start too, perhaps)
};

// Whether length bytes of code fit from start on.
constexpr Placement place_code(std::uint32_t start, std::uint64_t length) {
    if (start < ram_start) {
        return Placement::below_ram;
    }
    return start + length <= highest_end_address ? Placement::fits : Placement::past_memory;
}

// Why the code of binary_name does not fit; empty when it does.
std::string placement_message(Placement placement, const std::string& binary_name,
                              std::uint32_t start, std::uint64_t length);

// The name field holding name as given (at most the field's size, cut
// there), padded with zero bytes.
NameField name_field_as_given(const std::string& name);

// Writes the whole image; false when the write failed.
bool write_machine_image(std::FILE* output, const NameField& name_field, std::uint16_t start,
                         const std::uint8_t* code, std::size_t size);

}  // namespace kelm
