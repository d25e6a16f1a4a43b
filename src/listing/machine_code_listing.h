// A machine-code image (type 0xF1) listed as Z80 assembly source, which
// z80asm and pasmo each assemble back to the image's bytes.
#pragma once

#include <array>
#include <cstdio>

#include "image/image_format.h"
#include "listing/image_listing.h"

namespace kelm {

// Lists the code after the header already read. Refused with
// code_past_memory, nothing written, when the code would pass 0xFFFF (its
// end address, start plus length, must fit in 16 bits, as on tape).
ListStatus list_machine_code(std::FILE* image, const std::array<std::uint8_t, header_size>& header,
                             std::FILE* listing);

}  // namespace kelm
