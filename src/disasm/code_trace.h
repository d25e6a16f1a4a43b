// Which bytes of a machine-code image are code: found by following the
// program from its start, as the processor would, through every jump, call
// and branch whose target lies in the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelm {

// What is known of each byte of the image, as bits.
constexpr std::uint8_t instruction_start = 1;   // an instruction reached begins here
constexpr std::uint8_t instruction_inside = 2;  // a later byte of an instruction reached
constexpr std::uint8_t jump_target = 4;         // a JP, JR, CALL or DJNZ leads here

struct CodeMap {
    std::uint16_t start = 0;          // the address of the image's first byte
    std::vector<std::uint8_t> marks;  // one per byte of the image
};

// Follows the program from the image's first byte. A path ends at an
// unconditional jump, a return, a jump through a register, HALT, an
// instruction cut off by the end of the image, or where it meets code
// already reached (an instruction that would overlap one reached earlier
// is not taken). Memory: the map and a list of targets still to follow.
CodeMap trace_code(const std::uint8_t* data, std::size_t size, std::uint16_t start);

// Whether address lies in the image the map was made for.
inline bool in_image(const CodeMap& map, std::uint16_t address) {
    return address >= map.start && std::size_t{address} - map.start < map.marks.size();
}

}  // namespace kelm
