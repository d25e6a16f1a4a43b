// A machine-code image as Z80 assembly source that z80asm and pasmo each
// assemble, without options, back to the image's very bytes at its address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "disasm/code_trace.h"
#include "image/image_format.h"

namespace kelm {

struct MachineCode {
    NameField name{};
    std::uint8_t type = machine_code_type;
    std::uint16_t start = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;  // start + size is at most 0xFFFF
};

// Appends the listing: comments with the name, type, start and length, ORG,
// then every byte in address order, as the instruction the traced code
// reaches there or as data (DEFM for printable text, else DEFB rows of at
// most 16 bytes). Every target in the image of a JP, JR, CALL or DJNZ is a
// label named from its address (L8000), and every line's comment shows its
// address and bytes.
void append_assembly(const MachineCode& code, std::string& out);

// The same from a map of the code made otherwise (its marks one per byte of
// the code, no two instructions overlapping).
void append_assembly(const MachineCode& code, const CodeMap& map, std::string& out);

}  // namespace kelm
