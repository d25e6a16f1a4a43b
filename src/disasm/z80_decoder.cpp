#include "disasm/z80_decoder.h"

namespace kelm {

namespace {

// The opcode's fields, as the Zilog tables arrange them: x is bits 7-6, y
// bits 5-3 (p its upper two bits, q its lowest), z bits 2-0.
struct Fields {
    unsigned x, y, z, p, q;
};

constexpr Fields fields_of(std::uint8_t byte) {
    const unsigned op = byte;
    return {op >> 6U, (op >> 3U) & 7U, op & 7U, (op >> 4U) & 3U, (op >> 3U) & 1U};
}

// Registers as the y and z fields name them; 6 is the memory at HL.
constexpr std::array<const char*, 8> registers = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr unsigned memory_register = 6;
constexpr unsigned accumulator = 7;
// Register pairs as p names them: with SP, and with AF for PUSH and POP.
constexpr std::array<const char*, 4> pairs = {"BC", "DE", "HL", "SP"};
constexpr std::array<const char*, 4> stack_pairs = {"BC", "DE", "HL", "AF"};
constexpr unsigned hl_pair = 2;
constexpr std::array<const char*, 8> conditions = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
// Pasmo wants the accumulator named in ADD, ADC and SBC and not in the
// others; z80asm takes that too.
constexpr std::array<const char*, 8> arithmetic = {"ADD A,", "ADC A,", "SUB ", "SBC A,",
                                                   "AND ",   "XOR ",   "OR ",  "CP "};
constexpr std::array<const char*, 8> accumulator_ops = {"RLCA", "RRCA", "RLA", "RRA",
                                                        "DAA",  "CPL",  "SCF", "CCF"};
// SLL (y = 6) is spelled SLI by z80asm and SLL by pasmo: no common spelling.
constexpr std::array<const char*, 8> rotations = {"RLC", "RRC", "RL",  "RR",
                                                  "SLA", "SRA", "SLL", "SRL"};
constexpr unsigned sll_rotation = 6;
// The block instructions, ED 0xA0 to 0xBB: [y - 4][z].
constexpr std::array<std::array<const char*, 4>, 4> block_ops = {{
    {"LDI", "CPI", "INI", "OUTI"},
    {"LDD", "CPD", "IND", "OUTD"},
    {"LDIR", "CPIR", "INIR", "OTIR"},
    {"LDDR", "CPDR", "INDR", "OTDR"},
}};
// IM's mode as y names it; "0/1" for the two whose mode is undefined.
constexpr std::array<const char*, 8> interrupt_modes = {"0", "0/1", "1", "2", "0", "0/1", "1", "2"};
static_assert(registers.size() == 8 && arithmetic.size() == 8 && rotations.size() == 8 &&
              conditions.size() == 8 && accumulator_ops.size() == 8 && interrupt_modes.size() == 8);
static_assert(pairs.size() == 4 && stack_pairs.size() == 4 && block_ops.size() == 4);
static_assert(registers[memory_register][0] == '(' && registers[accumulator][0] == 'A' &&
              pairs[hl_pair][0] == 'H' && rotations[sll_rotation][2] == 'L');

constexpr std::uint8_t cb_prefix = 0xCB;
constexpr std::uint8_t ix_prefix = 0xDD;
constexpr std::uint8_t ed_prefix = 0xED;
constexpr std::uint8_t iy_prefix = 0xFD;
constexpr std::uint8_t ex_de_hl = 0xEB;

// The bytes of one instruction, padded with zeros past those available, and
// what is being built from them.
struct Decoding {
    std::array<std::uint8_t, longest_instruction> bytes{};
    std::uint16_t address = 0;
    Instruction out;
    // Under a DD or FD prefix: the index register's name ("IX" or "IY"),
    // where the displacement stands, and whether the prefix changed anything.
    const char* index = nullptr;
    std::size_t displacement_at = 0;
    bool index_used = false;
    bool index_half_used = false;  // IXH, IXL, IYH or IYL
};

void put(Decoding& d, std::string_view text) {
    Instruction& out = d.out;
    for (const char c : text) {
        if (out.text_length < out.text.size()) {
            out.text[out.text_length++] = c;
        }
    }
}

constexpr std::array<char, 16> hex_digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

void put_hex(Decoding& d, unsigned value, int digits) {
    put(d, "0x");
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        put(d, std::string_view(&hex_digits[(value >> static_cast<unsigned>(shift)) & 15U], 1));
    }
}

void put_byte_at(Decoding& d, std::size_t at) {
    put_hex(d, d.bytes[at], 2);
}

void put_word_at(Decoding& d, std::size_t at) {
    put_hex(d, d.bytes[at] | unsigned{d.bytes[at + 1]} << 8U, 4);
}

// (HL), or the index register with its displacement in signed decimal.
void put_memory(Decoding& d) {
    if (d.index == nullptr) {
        put(d, "(HL)");
        return;
    }
    d.index_used = true;
    // The displacement byte is two's complement: 0x80 to 0xFF are -128 to -1.
    const unsigned byte = d.bytes[d.displacement_at];
    const bool negative = byte >= 0x80;
    put(d, "(");
    put(d, d.index);
    put(d, negative ? "-" : "+");
    const unsigned magnitude = negative ? 0x100 - byte : byte;
    if (magnitude >= 100) {
        put(d, std::string_view(&hex_digits[magnitude / 100], 1));
    }
    if (magnitude >= 10) {
        put(d, std::string_view(&hex_digits[magnitude / 10 % 10], 1));
    }
    put(d, std::string_view(&hex_digits[magnitude % 10], 1));
    put(d, ")");
}

// A register by its field. With an index prefix H and L are its halves,
// unless the instruction also names the memory (then plain H and L).
void put_register(Decoding& d, unsigned r, bool with_memory = false) {
    if (r == memory_register) {
        put_memory(d);
        return;
    }
    if (d.index != nullptr && !with_memory && (r == 4 || r == 5)) {
        d.index_used = true;
        d.index_half_used = true;
        put(d, d.index);
        put(d, r == 4 ? "H" : "L");
        return;
    }
    put(d, registers[r]);
}

void put_pair(Decoding& d, const std::array<const char*, 4>& table, unsigned p) {
    if (p == hl_pair && d.index != nullptr) {
        d.index_used = true;
        put(d, d.index);
        return;
    }
    put(d, table[p]);
}

// The memory operand's displacement comes right after the opcode; an
// immediate byte follows it.
std::size_t immediate_at(const Decoding& d, std::size_t after_opcode, bool memory) {
    return memory && d.index != nullptr ? after_opcode + 1 : after_opcode;
}

void set_target(Decoding& d, Flow flow, unsigned target) {
    d.out.flow = flow;
    d.out.has_target = true;
    d.out.target = static_cast<std::uint16_t>(target);
}

// A relative jump's target, from the address after the instruction. One
// that passes the top or the bottom of memory wraps as the processor does,
// but no assembler takes it as an address.
void set_relative_target(Decoding& d, Flow flow, std::size_t at) {
    const long target =
        long{d.address} + long{d.out.length} + static_cast<std::int8_t>(d.bytes[at]);
    set_target(d, flow, static_cast<unsigned>(target) & 0xFFFFU);
    if (target < 0 || target > 0xFFFF) {
        d.out.spelled = false;
    }
}

void decode_cb(Decoding& d, std::size_t op_at) {
    const Fields f = fields_of(d.bytes[op_at]);
    // Under an index prefix only the memory forms are documented; the others
    // also copy the result to a register, which only z80asm spells.
    const bool indexed = d.index != nullptr;
    if (indexed && f.z != memory_register) {
        d.out.spelled = false;
    }
    const unsigned r = indexed ? memory_register : f.z;
    if (f.x == 0) {
        d.out.spelled = d.out.spelled && f.y != sll_rotation;
        put(d, rotations[f.y]);
        put(d, " ");
    } else {
        put(d, f.x == 1 ? "BIT " : f.x == 2 ? "RES " : "SET ");
        put(d, std::string_view(&hex_digits[f.y], 1));
        put(d, ",");
    }
    put_register(d, r);
    if (indexed && f.z != memory_register && f.x != 1) {
        put(d, ",");
        put(d, registers[f.z]);
    }
}

void decode_ed(Decoding& d) {
    const Fields f = fields_of(d.bytes[1]);
    d.out.length = 2;
    if (f.x == 2 && f.z <= 3 && f.y >= 4) {
        put(d, block_ops[f.y - 4][f.z]);
        return;
    }
    if (f.x != 1) {
        // Does nothing: a two-byte no-operation with no mnemonic.
        d.out.spelled = false;
        put(d, "no operation");
        return;
    }
    switch (f.z) {
        case 0:
            put(d, "IN ");
            put(d, f.y == memory_register ? "F" : registers[f.y]);
            put(d, ",(C)");
            d.out.spelled = f.y != memory_register;  // only z80asm takes IN F,(C)
            return;
        case 1:
            put(d, "OUT (C),");
            put(d, f.y == memory_register ? "0" : registers[f.y]);
            d.out.spelled = f.y != memory_register;  // only z80asm takes OUT (C),0
            return;
        case 2:
            put(d, f.q == 0 ? "SBC HL," : "ADC HL,");
            put(d, pairs[f.p]);
            return;
        case 3:
            d.out.length = 4;
            // ED 63 and ED 6B repeat LD (nn),HL and LD HL,(nn), which the
            // assemblers write without the prefix.
            d.out.spelled = f.p != hl_pair;
            if (f.q == 0) {
                put(d, "LD (");
                put_word_at(d, 2);
                put(d, "),");
                put(d, pairs[f.p]);
            } else {
                put(d, "LD ");
                put(d, pairs[f.p]);
                put(d, ",(");
                put_word_at(d, 2);
                put(d, ")");
            }
            return;
        case 4:
            put(d, "NEG");
            d.out.spelled = f.y == 0;
            return;
        case 5:
            put(d, f.y == 1 ? "RETI" : "RETN");
            d.out.spelled = f.y <= 1;
            d.out.flow = Flow::end;
            return;
        case 6:
            put(d, "IM ");
            put(d, interrupt_modes[f.y]);
            d.out.spelled = f.y == 0 || f.y == 2 || f.y == 3;
            return;
        default: {
            constexpr std::array<const char*, 8> specials = {"LD I,A", "LD R,A", "LD A,I", "LD A,R",
                                                             "RRD",    "RLD",    nullptr,  nullptr};
            if (specials[f.y] == nullptr) {
                d.out.spelled = false;
                put(d, "no operation");
            } else {
                put(d, specials[f.y]);
            }
            return;
        }
    }
}

// The instructions without a prefix, and under DD or FD (d.index set), where
// HL, H, L and (HL) become the index register, its halves and (IX+d).
// op_at is where the opcode stands.
void decode_main(Decoding& d, std::size_t op_at) {
    const std::uint8_t op = d.bytes[op_at];
    const Fields f = fields_of(op);
    const std::size_t after = op_at + 1;
    const bool memory_y = f.y == memory_register;
    const bool memory_z = f.z == memory_register;
    Instruction& out = d.out;
    out.length = static_cast<std::uint8_t>(after);
    // The memory operand's displacement, under an index prefix.
    const auto with_memory_operand = [&](bool memory) {
        if (memory && d.index != nullptr) {
            d.displacement_at = after;
            out.length = static_cast<std::uint8_t>(after + 1);
        }
    };
    const auto with_immediate = [&](std::size_t at, std::size_t size) {
        out.length = static_cast<std::uint8_t>(at + size);
    };
    switch (f.x) {
        case 0:
            switch (f.z) {
                case 0:
                    if (f.y == 0) {
                        put(d, "NOP");
                    } else if (f.y == 1) {
                        put(d, "EX AF,AF'");
                    } else {
                        with_immediate(after, 1);
                        if (f.y == 2) {
                            put(d, "DJNZ ");
                        } else if (f.y == 3) {
                            put(d, "JR ");
                        } else {
                            put(d, "JR ");
                            put(d, conditions[f.y - 4]);
                            put(d, ",");
                        }
                        set_relative_target(d, f.y == 3 ? Flow::jump : Flow::branch, after);
                    }
                    return;
                case 1:
                    if (f.q == 0) {
                        with_immediate(after, 2);
                        put(d, "LD ");
                        put_pair(d, pairs, f.p);
                        put(d, ",");
                        put_word_at(d, after);
                    } else {
                        put(d, "ADD ");
                        put_pair(d, pairs, hl_pair);
                        put(d, ",");
                        put_pair(d, pairs, f.p);
                    }
                    return;
                case 2: {
                    constexpr std::array<const char*, 2> through = {"(BC)", "(DE)"};
                    if (f.p < 2) {
                        put(d, f.q == 0 ? "LD " : "LD A,");
                        put(d, through[f.p]);
                        put(d, f.q == 0 ? ",A" : "");
                        return;
                    }
                    // LD (nn),HL and LD (nn),A, and the other way round.
                    with_immediate(after, 2);
                    const auto put_register_part = [&] {
                        if (f.p == hl_pair) {
                            put_pair(d, pairs, hl_pair);
                        } else {
                            put(d, "A");
                        }
                    };
                    if (f.q == 0) {
                        put(d, "LD (");
                        put_word_at(d, after);
                        put(d, "),");
                        put_register_part();
                    } else {
                        put(d, "LD ");
                        put_register_part();
                        put(d, ",(");
                        put_word_at(d, after);
                        put(d, ")");
                    }
                    return;
                }
                case 3:
                    put(d, f.q == 0 ? "INC " : "DEC ");
                    put_pair(d, pairs, f.p);
                    return;
                case 4:
                case 5:
                    with_memory_operand(memory_y);
                    put(d, f.z == 4 ? "INC " : "DEC ");
                    put_register(d, f.y);
                    return;
                case 6:
                    with_memory_operand(memory_y);
                    with_immediate(immediate_at(d, after, memory_y), 1);
                    put(d, "LD ");
                    put_register(d, f.y);
                    put(d, ",");
                    put_byte_at(d, immediate_at(d, after, memory_y));
                    return;
                default:
                    put(d, accumulator_ops[f.y]);
                    return;
            }
        case 1:
            if (memory_y && memory_z) {
                put(d, "HALT");
                out.flow = Flow::end;
                return;
            }
            with_memory_operand(memory_y || memory_z);
            put(d, "LD ");
            put_register(d, f.y, memory_z);
            put(d, ",");
            put_register(d, f.z, memory_y);
            // Of the forms with an index register's half, z80asm takes none
            // that loads the accumulator.
            if (d.index_half_used && f.y == accumulator) {
                out.spelled = false;
            }
            return;
        case 2:
            with_memory_operand(memory_z);
            put(d, arithmetic[f.y]);
            put_register(d, f.z);
            return;
        default:
            break;
    }
    switch (f.z) {
        case 0:
            put(d, "RET ");
            put(d, conditions[f.y]);
            return;
        case 1:
            if (f.q == 0) {
                put(d, "POP ");
                put_pair(d, stack_pairs, f.p);
            } else if (f.p == 0) {
                put(d, "RET");
                out.flow = Flow::end;
            } else if (f.p == 1) {
                put(d, "EXX");
            } else if (f.p == 2) {
                put(d, "JP (");
                put_pair(d, pairs, hl_pair);
                put(d, ")");
                out.flow = Flow::end;
            } else {
                put(d, "LD SP,");
                put_pair(d, pairs, hl_pair);
            }
            return;
        case 2:
            with_immediate(after, 2);
            put(d, "JP ");
            put(d, conditions[f.y]);
            put(d, ",");
            set_target(d, Flow::branch, d.bytes[after] | unsigned{d.bytes[after + 1]} << 8U);
            return;
        case 3:
            // y = 1 is the CB prefix, taken before an opcode gets here.
            switch (f.y) {
                case 0:
                    with_immediate(after, 2);
                    put(d, "JP ");
                    set_target(d, Flow::jump, d.bytes[after] | unsigned{d.bytes[after + 1]} << 8U);
                    return;
                case 2:
                case 3:
                    with_immediate(after, 1);
                    put(d, f.y == 2 ? "OUT (" : "IN A,(");
                    put_byte_at(d, after);
                    put(d, f.y == 2 ? "),A" : ")");
                    return;
                case 4:
                    put(d, "EX (SP),");
                    put_pair(d, pairs, hl_pair);
                    return;
                case 5:
                    put(d, "EX DE,HL");  // the prefixes do not change it
                    return;
                case 6:
                    put(d, "DI");
                    return;
                default:
                    put(d, "EI");
                    return;
            }
        case 4:
            with_immediate(after, 2);
            put(d, "CALL ");
            put(d, conditions[f.y]);
            put(d, ",");
            set_target(d, Flow::call, d.bytes[after] | unsigned{d.bytes[after + 1]} << 8U);
            return;
        case 5:
            // With q = 1, p = 1 to 3 are the DD, ED and FD prefixes, taken
            // before an opcode gets here.
            if (f.q == 0) {
                put(d, "PUSH ");
                put_pair(d, stack_pairs, f.p);
            } else {
                with_immediate(after, 2);
                put(d, "CALL ");
                set_target(d, Flow::call, d.bytes[after] | unsigned{d.bytes[after + 1]} << 8U);
            }
            return;
        case 6:
            with_immediate(after, 1);
            put(d, arithmetic[f.y]);
            put_byte_at(d, after);
            return;
        default:
            // A call into the ROM's vectors, not followed.
            put(d, "RST ");
            put_hex(d, f.y * 8, 2);
            return;
    }
}

constexpr bool is_index_prefix(std::uint8_t byte) {
    return byte == ix_prefix || byte == iy_prefix;
}

void decode(Decoding& d) {
    const std::uint8_t first = d.bytes[0];
    if (first == cb_prefix) {
        d.out.length = 2;
        decode_cb(d, 1);
        return;
    }
    if (first == ed_prefix) {
        decode_ed(d);
        return;
    }
    if (!is_index_prefix(first)) {
        decode_main(d, 0);
        return;
    }
    d.index = first == ix_prefix ? "IX" : "IY";
    const std::uint8_t second = d.bytes[1];
    if (second == cb_prefix) {
        // DD CB d op: the displacement comes before the opcode.
        d.displacement_at = 2;
        d.out.length = 4;
        decode_cb(d, 3);
        return;
    }
    if (second != ed_prefix && !is_index_prefix(second) && second != ex_de_hl) {
        decode_main(d, 1);
        if (d.index_used) {
            // Of the halves of an index register, both assemblers spell only
            // the loads alike: z80asm swaps the halves in arithmetic and
            // takes no INC or DEC of them.
            const bool load = (second & 0xC0U) == 0x40U || (second & 0xC7U) == 0x06U;
            d.out.spelled = d.out.spelled && (!d.index_half_used || load);
            return;
        }
    }
    // The prefix changes nothing here: the processor goes on to the next
    // byte as an instruction of its own.
    d.out = Instruction{};
    put(d, first == ix_prefix ? "DD: prefix without effect" : "FD: prefix without effect");
    d.out.spelled = false;
}

}  // namespace

Instruction decode_instruction(const std::uint8_t* bytes, std::size_t available,
                               std::uint16_t address) {
    Decoding d;
    d.address = address;
    for (std::size_t i = 0; i < d.bytes.size() && i < available; ++i) {
        d.bytes[i] = bytes[i];
    }
    decode(d);
    if (d.out.length > available) {
        d.out.length = static_cast<std::uint8_t>(available);
        d.out.cut_off = true;
        d.out.spelled = false;
        d.out.flow = Flow::end;
        d.out.has_target = false;
        // Its operands are not all there: only the mnemonic is told.
        std::uint8_t mnemonic = 0;
        while (mnemonic < d.out.text_length && d.out.text[mnemonic] != ' ') {
            ++mnemonic;
        }
        d.out.text_length = mnemonic;
    }
    return d.out;
}

}  // namespace kelm
