// One Z80 instruction decoded from memory, spelled with the Zilog mnemonics
// in a form that both z80asm and pasmo (Debian) assemble back to the same
// bytes, or else marked to be written as its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelm {

// Where the processor goes after the instruction.
enum class Flow : std::uint8_t {
    next,    // on to the next instruction (a conditional RET too)
    jump,    // to the target only (JP nn, JR d)
    branch,  // to the target or on to the next (JP cc, JR cc, DJNZ)
    call,    // to the target, and back to the next (CALL, CALL cc)
    end,     // nowhere known: RET, RETI, RETN, JP (HL), HALT, or cut off
};

struct Instruction {
    std::uint8_t length = 1;  // bytes the instruction covers
    Flow flow = Flow::next;
    // False where no spelling assembles back to these bytes with both
    // assemblers (undocumented duplicates, prefixes without effect, an
    // instruction cut off by the end): the bytes go out as DEFB, the text
    // in a comment.
    bool spelled = true;
    bool cut_off = false;     // the memory ended inside it
    bool has_target = false;  // a JP, JR, CALL or DJNZ: the text ends where the target goes
    std::uint16_t target = 0;
    // The mnemonic and its operands; for an instruction with a target, up to
    // the target, which the writer spells as a label or a number.
    std::array<char, 32> text{};
    std::uint8_t text_length = 0;

    [[nodiscard]] std::string_view spelling() const {
        return {text.data(), text_length};
    }
};

// The longest instruction: DD CB d op, or an index prefix with a
// displacement and an immediate byte.
constexpr std::size_t longest_instruction = 4;

// Decodes the instruction at address from the available bytes (at least
// one). Where fewer bytes are available than it needs, it is cut off: its
// length is what is available, and its text only the mnemonic.
Instruction decode_instruction(const std::uint8_t* bytes, std::size_t available,
                               std::uint16_t address);

}  // namespace kelm
