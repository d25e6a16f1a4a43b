// Re-alignment after a bit slip in a BASIC program. Where the reading of a
// program broke off inside its data and found the stream again with bits
// lost or doubled (a stretch of worn tape, a dropout that the time passed
// does not count right), every byte after it comes out shifted by those
// bits. The program's own structure shows by how many: under the right
// offset, and under no other, the line links, line numbers and ending zeros
// of the next lines hold. Nothing else selects an offset (the checksum
// never does), the bytes of the damaged stretch stay damaged, and files of
// other types, which have no structure to check, are left as read.
#pragma once

#include <cstdint>
#include <vector>

#include "tape/found_file.h"

namespace kelm {

// The offsets tried after each damaged stretch, in bits either way, and the
// lines after it that must hold under the one taken (fewer where the
// program ends sooner).
constexpr int most_realigned_bits = 8;
constexpr std::size_t realign_lines = 3;

// Re-aligns the data of a BASIC program read to its end with a wrong sum
// and damaged stretches, its header read well: after each stretch, the bits
// that follow are moved by the one offset its next lines agree with, the
// stretch's bytes and any byte moved onto a lost bit marked damaged, and the
// recorded sum taken from where the bits then put it (after_sum: the bits
// read after it, a byte of the trailer). Returns whether any offset was
// taken (found.realigned then says where).
bool realign_file(FoundFile& found, const std::vector<std::uint8_t>& after_sum);

}  // namespace kelm
