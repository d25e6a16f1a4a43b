// The decoder against the Z80's opcode tables, worked out by hand.

#include "disasm/z80_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

namespace {

// One row of the table: the input of a single decode call and everything the call must report. The
// loop in DecodesTheOpcodeTables passes bytes and address to decode_instruction and compares the
// result with the remaining fields. Rows are positional initialisers, so a field added or moved
// here changes the meaning of every row below.
struct DecodeCase {
    // The size counts as well as the content, since it is passed on as the end of memory. A row
    // may be shorter than its instruction, as {0xC3, 0x00} is for a JP without its high byte, or
    // longer, as {0xDD, 0xDD, 0x21} is, where a single byte is to be taken.
    std::vector<std::uint8_t> bytes;
    // Where the first byte lies. It decides the result for relative jumps: 0x18 0x7F gives 0x8081
    // from 0x8000, but from 0xFFF0 the sum 0xFFF2 + 0x7F = 0x10071 is cut to 16 bits, 0x0071.
    std::uint16_t address;
    // Null does more than skip the comparison: the test also takes it to mean that cut_off must be
    // set. A complete instruction therefore needs its text here.
    const char* text;  // with the target in hex; null: not checked
    // Bytes the instruction takes, not bytes in the row: 1 for a prefix without effect although
    // two or three are given. For a cut-off row it equals the row's size.
    unsigned length;
    // A condition turns jump into branch, but a conditional call is still call and RET NZ is next,
    // because execution may go on after it. HALT, RET, JP (HL) and cut-off instructions are end.
    Flow flow;
    // Independent of the text: 0xED 0x44 and 0xED 0x4C both read NEG, yet only the first is to be
    // written that way.
    bool spelled;
};

constexpr bool kept = true;      // written as its mnemonic
// Such rows still state a text unless they are cut off, be it a mnemonic like LD A,IYL or plain
// words like "no operation".
constexpr bool as_defb = false;  // written as its bytes

// Joins the two parts in which an instruction keeps its text, so that a row can state it whole.
// The target can only come last: "CALL " and 0x9000 give "CALL 0x9000". Addresses inside an
// operand, as in LD A,(0x7800), have to be in spelling() already, and without a target the text is
// returned as it is.
std::string full_text(const Instruction& instruction) {
    std::string text(instruction.spelling());
    if (instruction.has_target) {
        static constexpr char digits[] = "0123456789ABCDEF";
        text += "0x";
        // Four digits, highest first, leading zeros kept: 0x1C9A shifted by 12, 8, 4 and 0 and
        // masked gives 1, C, 9, A. The counter must be signed, as the loop ends when it reaches
        // -4; an unsigned one would wrap round and never end.
        for (int shift = 12; shift >= 0; shift -= 4) {
            text += digits[(instruction.target >> static_cast<unsigned>(shift)) & 15U];
        }
    }
    return text;
}

// Each row is decoded by itself, so the order is free and the groups serve the reader.
// Displacements are signed bytes: 0xFB is -5 and 0x80 is -128, so JR NZ with 0x80 at 0x8000 goes
// to 0x8002 - 0x80 = 0x7F82, and DJNZ with 0x80 at 0x0010 wraps from 0x0012 - 0x80 to 0xFF92.
const std::vector<DecodeCase> decode_cases = {
    // No prefix.
    {{0x00}, 0x8000, "NOP", 1, Flow::next, kept},
    {{0x01, 0x34, 0x12}, 0x8000, "LD BC,0x1234", 3, Flow::next, kept},
    {{0x08}, 0x8000, "EX AF,AF'", 1, Flow::next, kept},
    {{0x22, 0x34, 0x12}, 0x8000, "LD (0x1234),HL", 3, Flow::next, kept},
    {{0x3A, 0x00, 0x78}, 0x8000, "LD A,(0x7800)", 3, Flow::next, kept},
    {{0x0A}, 0x8000, "LD A,(BC)", 1, Flow::next, kept},
    {{0x12}, 0x8000, "LD (DE),A", 1, Flow::next, kept},
    {{0x36, 0xFF}, 0x8000, "LD (HL),0xFF", 2, Flow::next, kept},
    {{0x39}, 0x8000, "ADD HL,SP", 1, Flow::next, kept},
    {{0x2B}, 0x8000, "DEC HL", 1, Flow::next, kept},
    {{0x27}, 0x8000, "DAA", 1, Flow::next, kept},
    {{0x7E}, 0x8000, "LD A,(HL)", 1, Flow::next, kept},
    {{0x76}, 0x8000, "HALT", 1, Flow::end, kept},
    {{0x86}, 0x8000, "ADD A,(HL)", 1, Flow::next, kept},
    {{0x96}, 0x8000, "SUB (HL)", 1, Flow::next, kept},
    {{0x9F}, 0x8000, "SBC A,A", 1, Flow::next, kept},
    {{0xFE, 0x0D}, 0x8000, "CP 0x0D", 2, Flow::next, kept},
    {{0xCE, 0x01}, 0x8000, "ADC A,0x01", 2, Flow::next, kept},
    {{0xD3, 0xFE}, 0x8000, "OUT (0xFE),A", 2, Flow::next, kept},
    {{0xDB, 0xFE}, 0x8000, "IN A,(0xFE)", 2, Flow::next, kept},
    {{0xE3}, 0x8000, "EX (SP),HL", 1, Flow::next, kept},
    {{0xEB}, 0x8000, "EX DE,HL", 1, Flow::next, kept},
    {{0xF9}, 0x8000, "LD SP,HL", 1, Flow::next, kept},
    {{0xF5}, 0x8000, "PUSH AF", 1, Flow::next, kept},
    {{0xC1}, 0x8000, "POP BC", 1, Flow::next, kept},
    {{0xD9}, 0x8000, "EXX", 1, Flow::next, kept},
    {{0xF3}, 0x8000, "DI", 1, Flow::next, kept},
    // Flow.
    {{0xC0}, 0x8000, "RET NZ", 1, Flow::next, kept},
    {{0xC9}, 0x8000, "RET", 1, Flow::end, kept},
    {{0xE9}, 0x8000, "JP (HL)", 1, Flow::end, kept},
    {{0xC3, 0x00, 0x80}, 0x8000, "JP 0x8000", 3, Flow::jump, kept},
    {{0xFA, 0x34, 0x12}, 0x8000, "JP M,0x1234", 3, Flow::branch, kept},
    {{0xCD, 0x9A, 0x1C}, 0x8000, "CALL 0x1C9A", 3, Flow::call, kept},
    {{0xE4, 0x00, 0x90}, 0x8000, "CALL PO,0x9000", 3, Flow::call, kept},
    // Relative jumps from the address after them: 0x8002 - 2 and + 127.
    {{0x10, 0xFE}, 0x8000, "DJNZ 0x8000", 2, Flow::branch, kept},
    {{0x18, 0x7F}, 0x8000, "JR 0x8081", 2, Flow::jump, kept},
    {{0x20, 0x80}, 0x8000, "JR NZ,0x7F82", 2, Flow::branch, kept},
    {{0x38, 0x00}, 0x8000, "JR C,0x8002", 2, Flow::branch, kept},
    // Past the top and below the bottom of memory: the processor wraps, no
    // assembler takes the address.
    {{0x18, 0x7F}, 0xFFF0, "JR 0x0071", 2, Flow::jump, as_defb},
    {{0x10, 0x80}, 0x0010, "DJNZ 0xFF92", 2, Flow::branch, as_defb},
    // RST calls the ROM: no target followed.
    {{0xC7}, 0x8000, "RST 0x00", 1, Flow::next, kept},
    {{0xCF}, 0x8000, "RST 0x08", 1, Flow::next, kept},
    {{0xD7}, 0x8000, "RST 0x10", 1, Flow::next, kept},
    {{0xDF}, 0x8000, "RST 0x18", 1, Flow::next, kept},
    {{0xE7}, 0x8000, "RST 0x20", 1, Flow::next, kept},
    {{0xEF}, 0x8000, "RST 0x28", 1, Flow::next, kept},
    {{0xF7}, 0x8000, "RST 0x30", 1, Flow::next, kept},
    {{0xFF}, 0x8000, "RST 0x38", 1, Flow::next, kept},
    // CB.
    {{0xCB, 0x00}, 0x8000, "RLC B", 2, Flow::next, kept},
    {{0xCB, 0x3F}, 0x8000, "SRL A", 2, Flow::next, kept},
    {{0xCB, 0x36}, 0x8000, "SLL (HL)", 2, Flow::next, as_defb},
    {{0xCB, 0x46}, 0x8000, "BIT 0,(HL)", 2, Flow::next, kept},
    {{0xCB, 0x86}, 0x8000, "RES 0,(HL)", 2, Flow::next, kept},
    {{0xCB, 0xFF}, 0x8000, "SET 7,A", 2, Flow::next, kept},
    // ED.
    {{0xED, 0x40}, 0x8000, "IN B,(C)", 2, Flow::next, kept},
    {{0xED, 0x79}, 0x8000, "OUT (C),A", 2, Flow::next, kept},
    {{0xED, 0x70}, 0x8000, "IN F,(C)", 2, Flow::next, as_defb},
    {{0xED, 0x71}, 0x8000, "OUT (C),0", 2, Flow::next, as_defb},
    {{0xED, 0x42}, 0x8000, "SBC HL,BC", 2, Flow::next, kept},
    {{0xED, 0x7A}, 0x8000, "ADC HL,SP", 2, Flow::next, kept},
    {{0xED, 0x43, 0x34, 0x12}, 0x8000, "LD (0x1234),BC", 4, Flow::next, kept},
    {{0xED, 0x7B, 0x00, 0xF0}, 0x8000, "LD SP,(0xF000)", 4, Flow::next, kept},
    {{0xED, 0x63, 0x34, 0x12}, 0x8000, "LD (0x1234),HL", 4, Flow::next, as_defb},
    {{0xED, 0x44}, 0x8000, "NEG", 2, Flow::next, kept},
    {{0xED, 0x4C}, 0x8000, "NEG", 2, Flow::next, as_defb},
    {{0xED, 0x45}, 0x8000, "RETN", 2, Flow::end, kept},
    {{0xED, 0x4D}, 0x8000, "RETI", 2, Flow::end, kept},
    {{0xED, 0x55}, 0x8000, "RETN", 2, Flow::end, as_defb},
    {{0xED, 0x46}, 0x8000, "IM 0", 2, Flow::next, kept},
    {{0xED, 0x56}, 0x8000, "IM 1", 2, Flow::next, kept},
    {{0xED, 0x5E}, 0x8000, "IM 2", 2, Flow::next, kept},
    {{0xED, 0x4E}, 0x8000, "IM 0/1", 2, Flow::next, as_defb},
    {{0xED, 0x47}, 0x8000, "LD I,A", 2, Flow::next, kept},
    {{0xED, 0x5F}, 0x8000, "LD A,R", 2, Flow::next, kept},
    {{0xED, 0x67}, 0x8000, "RRD", 2, Flow::next, kept},
    {{0xED, 0xB0}, 0x8000, "LDIR", 2, Flow::next, kept},
    {{0xED, 0xA1}, 0x8000, "CPI", 2, Flow::next, kept},
    {{0xED, 0xBB}, 0x8000, "OTDR", 2, Flow::next, kept},
    // ED opcodes that do nothing: two bytes each.
    {{0xED, 0x00}, 0x8000, "no operation", 2, Flow::next, as_defb},
    {{0xED, 0x77}, 0x8000, "no operation", 2, Flow::next, as_defb},
    {{0xED, 0xA4}, 0x8000, "no operation", 2, Flow::next, as_defb},
    {{0xED, 0xFF}, 0x8000, "no operation", 2, Flow::next, as_defb},
    // DD and FD.
    {{0xDD, 0x21, 0x34, 0x12}, 0x8000, "LD IX,0x1234", 4, Flow::next, kept},
    {{0xDD, 0x2A, 0x34, 0x12}, 0x8000, "LD IX,(0x1234)", 4, Flow::next, kept},
    {{0xFD, 0x22, 0x34, 0x12}, 0x8000, "LD (0x1234),IY", 4, Flow::next, kept},
    {{0xDD, 0x09}, 0x8000, "ADD IX,BC", 2, Flow::next, kept},
    {{0xDD, 0x29}, 0x8000, "ADD IX,IX", 2, Flow::next, kept},
    {{0xFD, 0x23}, 0x8000, "INC IY", 2, Flow::next, kept},
    {{0xDD, 0x7E, 0xFB}, 0x8000, "LD A,(IX-5)", 3, Flow::next, kept},
    {{0xDD, 0x77, 0x80}, 0x8000, "LD (IX-128),A", 3, Flow::next, kept},
    {{0xDD, 0x36, 0x7F, 0x12}, 0x8000, "LD (IX+127),0x12", 4, Flow::next, kept},
    {{0xFD, 0x36, 0xFF, 0x00}, 0x8000, "LD (IY-1),0x00", 4, Flow::next, kept},
    {{0xDD, 0x66, 0x05}, 0x8000, "LD H,(IX+5)", 3, Flow::next, kept},
    {{0xDD, 0x74, 0x05}, 0x8000, "LD (IX+5),H", 3, Flow::next, kept},
    {{0xDD, 0x34, 0xFF}, 0x8000, "INC (IX-1)", 3, Flow::next, kept},
    {{0xDD, 0x86, 0x00}, 0x8000, "ADD A,(IX+0)", 3, Flow::next, kept},
    {{0xFD, 0x46, 0x0A}, 0x8000, "LD B,(IY+10)", 3, Flow::next, kept},
    {{0xFD, 0xBE, 0x9C}, 0x8000, "CP (IY-100)", 3, Flow::next, kept},
    {{0xDD, 0xE9}, 0x8000, "JP (IX)", 2, Flow::end, kept},
    {{0xDD, 0xE3}, 0x8000, "EX (SP),IX", 2, Flow::next, kept},
    {{0xFD, 0xF9}, 0x8000, "LD SP,IY", 2, Flow::next, kept},
    {{0xDD, 0xE5}, 0x8000, "PUSH IX", 2, Flow::next, kept},
    {{0xFD, 0xE1}, 0x8000, "POP IY", 2, Flow::next, kept},
    // The halves of the index registers: both assemblers agree on loads
    // only, and not on those that load the accumulator.
    {{0xDD, 0x26, 0x12}, 0x8000, "LD IXH,0x12", 3, Flow::next, kept},
    {{0xDD, 0x65}, 0x8000, "LD IXH,IXL", 2, Flow::next, kept},
    {{0xDD, 0x44}, 0x8000, "LD B,IXH", 2, Flow::next, kept},
    {{0xFD, 0x6F}, 0x8000, "LD IYL,A", 2, Flow::next, kept},
    {{0xFD, 0x7D}, 0x8000, "LD A,IYL", 2, Flow::next, as_defb},
    {{0xDD, 0x84}, 0x8000, "ADD A,IXH", 2, Flow::next, as_defb},
    {{0xDD, 0x24}, 0x8000, "INC IXH", 2, Flow::next, as_defb},
    // A prefix that changes nothing stands alone; the next byte is an
    // instruction of its own.
    {{0xDD, 0x00}, 0x8000, "DD: prefix without effect", 1, Flow::next, as_defb},
    {{0xFD, 0xEB}, 0x8000, "FD: prefix without effect", 1, Flow::next, as_defb},
    {{0xDD, 0xDD, 0x21}, 0x8000, "DD: prefix without effect", 1, Flow::next, as_defb},
    {{0xFD, 0xED, 0x44}, 0x8000, "FD: prefix without effect", 1, Flow::next, as_defb},
    {{0xDD, 0xC9}, 0x8000, "DD: prefix without effect", 1, Flow::next, as_defb},
    // DD CB d op and FD CB d op: the displacement before the opcode.
    {{0xDD, 0xCB, 0xFB, 0x06}, 0x8000, "RLC (IX-5)", 4, Flow::next, kept},
    {{0xDD, 0xCB, 0x05, 0x46}, 0x8000, "BIT 0,(IX+5)", 4, Flow::next, kept},
    {{0xDD, 0xCB, 0x05, 0xFE}, 0x8000, "SET 7,(IX+5)", 4, Flow::next, kept},
    {{0xDD, 0xCB, 0x80, 0xBE}, 0x8000, "RES 7,(IX-128)", 4, Flow::next, kept},
    {{0xFD, 0xCB, 0x01, 0x16}, 0x8000, "RL (IY+1)", 4, Flow::next, kept},
    {{0xDD, 0xCB, 0x05, 0x00}, 0x8000, "RLC (IX+5),B", 4, Flow::next, as_defb},
    {{0xDD, 0xCB, 0x05, 0x36}, 0x8000, "SLL (IX+5)", 4, Flow::next, as_defb},
    {{0xDD, 0xCB, 0x05, 0x40}, 0x8000, "BIT 0,(IX+5)", 4, Flow::next, as_defb},
    {{0xFD, 0xCB, 0xFF, 0xC7}, 0x8000, "SET 0,(IY-1),A", 4, Flow::next, as_defb},
    // Cut off by the end of memory: as far as it goes, and nothing after.
    {{0xC3, 0x00}, 0x8000, nullptr, 2, Flow::end, as_defb},
    {{0x3E}, 0x8000, nullptr, 1, Flow::end, as_defb},
    {{0xDD, 0xCB, 0x05}, 0x8000, nullptr, 3, Flow::end, as_defb},
    {{0xED, 0x43, 0x34}, 0x8000, nullptr, 3, Flow::end, as_defb},
    {{0x18}, 0x8000, nullptr, 1, Flow::end, as_defb},
};

// The checks are EXPECTs, which do not stop the test, so one run reports every row that fails and
// each field in which it does.
TEST(Z80Decoder, DecodesTheOpcodeTables) {
    for (const DecodeCase& c : decode_cases) {
        const Instruction instruction =
            decode_instruction(c.bytes.data(), c.bytes.size(), c.address);
        // A std::string must not be built from a null pointer, so cut-off rows get a name of their
        // own.
        const std::string name = c.text != nullptr ? c.text : "cut off";
        // Without this a failure would show only the line of the check, which all rows share. The
        // trace holds until the end of the loop's body and reads, for example, "cut off from 2
        // bytes".
        SCOPED_TRACE(name + " from " + std::to_string(c.bytes.size()) + " bytes");
        if (c.text != nullptr) {
            // Compares characters, not pointers, because full_text returns a std::string. That
            // also makes the null check around it necessary.
            EXPECT_EQ(full_text(instruction), c.text);
        }
        EXPECT_EQ(instruction.length, c.length);
        EXPECT_EQ(instruction.flow, c.flow);
        EXPECT_EQ(instruction.spelled, c.spelled);
        // No field of the row states this; it follows from the null text.
        EXPECT_EQ(instruction.cut_off, c.text == nullptr);
    }
}

// Looks at has_target and target directly, where the table sees them only through the joined text.
// That matters most for the cut-off JP, whose text the table does not compare: a target wrongly
// reported there would show up only here.
TEST(Z80Decoder, OnlyJumpsAndCallsHaveTargets) {
    // RST goes to the ROM and is not followed; a cut-off jump has none.
    const std::vector<std::vector<std::uint8_t>> without = {{0xFF}, {0xC9}, {0xE9}, {0xC3, 0x00}};
    // Four different reasons to have no target: a call that is not followed, a return, a jump
    // whose address is in a register, and a jump that lacks half its address.
    for (const auto& bytes : without) {
        EXPECT_FALSE(decode_instruction(bytes.data(), bytes.size(), 0x8000).has_target);
    }
    // The operand's low byte comes first, so 0x00, 0x90 is 0x9000.
    const std::uint8_t call[] = {0xCD, 0x00, 0x90};
    // The 3 is the array's size and has to change with it. The address 0x8000 plays no part in the
    // target, which an absolute call carries in its operand.
    const Instruction instruction = decode_instruction(call, 3, 0x8000);
    EXPECT_TRUE(instruction.has_target);
    EXPECT_EQ(instruction.target, 0x9000);
    // The text stops after the space, ready for the target. full_text relies on this: were the
    // address included here, it would appear twice in the table's comparisons.
    EXPECT_EQ(instruction.spelling(), "CALL ");
}

}  // namespace

}  // namespace kelm
