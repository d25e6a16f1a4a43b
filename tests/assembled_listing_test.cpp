// Listings of machine code assembled again by z80asm and pasmo (Debian),
// which must give back the very bytes listed. Skipped, with a message, where
// an assembler is not installed.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assemblers.h"
#include "disasm/assembly_writer.h"
#include "disasm/code_trace.h"
#include "disasm/z80_decoder.h"
#include "tool_runner.h"

namespace kelm {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string as_text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The first offset where two byte strings differ.
std::size_t first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// The source line that lists the given address ("; 8000 " in its comment).
std::string line_listing(const std::string& source, std::size_t address) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string key = "; ";
    for (int shift = 12; shift >= 0; shift -= 4) {
        key += digits[(address >> static_cast<unsigned>(shift)) & 15U];
    }
    std::size_t at = source.find(key);
    while (at != std::string::npos && at > 0 && source.rfind('\n', at) == std::string::npos) {
        at = source.find(key, at + 1);
    }
    if (at == std::string::npos) {
        return "(no line at that address)";
    }
    const std::size_t begin = source.rfind('\n', at) + 1;
    return source.substr(begin, source.find('\n', at) - begin);
}

// Assembles source with each assembler installed and expects bytes; false
// (after a skip message) when neither is installed.
void expect_both_assemble(const std::string& source, const Bytes& bytes, std::uint16_t start) {
    ScratchFolder folder;
    for (const Assembler& assembler : assemblers()) {
        const std::string path = find_program(assembler.name);
        if (path.empty()) {
            std::printf("%s is not installed: not assembled with it\n", assembler.name);
            continue;
        }
        const Assembled result = assemble(assembler, path, source, folder.path);
        EXPECT_TRUE(result.ok) << assembler.name << ": " << result.messages;
        const std::string expected = as_text(bytes);
        const std::size_t at = first_difference(result.bytes, expected);
        EXPECT_EQ(at, expected.size() > result.bytes.size() ? expected.size() : result.bytes.size())
            << assembler.name << " differs at offset " << at << ", "
            << line_listing(source, start + at);
        EXPECT_EQ(result.bytes.size(), expected.size()) << assembler.name;
    }
}

bool any_assembler() {
    for (const Assembler& assembler : assemblers()) {
        if (!find_program(assembler.name).empty()) {
            return true;
        }
    }
    return false;
}

// The instruction space: every byte after each prefix, with operand bytes
// after it that the test varies (a displacement, negative in half the rows,
// and an immediate value or address).
struct PrefixGroup {
    const char* name;
    Bytes prefix;
    bool displacement_first;  // DD CB d op: the displacement before the opcode
};

const std::array<PrefixGroup, 7> prefix_groups = {{
    {"none", {}, false},
    {"CB", {0xCB}, false},
    {"DD", {0xDD}, false},
    {"ED", {0xED}, false},
    {"FD", {0xFD}, false},
    {"DD CB", {0xDD, 0xCB}, true},
    {"FD CB", {0xFD, 0xCB}, true},
}};

// Every instruction of the group one after the other, each as its own line
// (the map marks each one's start), at 0x8000.
void check_group(const PrefixGroup& group) {
    constexpr std::uint16_t start = 0x8000;
    Bytes bytes;
    CodeMap map;
    map.start = start;
    // Each opcode twice: with a positive displacement (or immediate byte, or
    // relative jump) and with a negative one; then an address outside the
    // code.
    for (unsigned row_number = 0; row_number < 512; ++row_number) {
        const auto value = static_cast<std::uint8_t>(row_number >> 1U);
        const std::uint8_t operand = (row_number & 1U) != 0 ? 0x85 : 0x12;
        Bytes row = group.prefix;
        if (group.displacement_first) {
            row.push_back(operand);
            row.push_back(value);
        } else {
            row.push_back(value);
            row.push_back(operand);
            row.push_back(0x34);
            row.push_back(0x12);
        }
        const Instruction instruction = decode_instruction(
            row.data(), row.size(), static_cast<std::uint16_t>(start + bytes.size()));
        row.resize(instruction.length);
        map.marks.push_back(instruction_start);
        map.marks.resize(map.marks.size() + row.size() - 1, instruction_inside);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    // The targets of relative jumps lie in the code: labelled as traced.
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        if ((map.marks[pos] & instruction_start) == 0) {
            continue;
        }
        const Instruction instruction = decode_instruction(bytes.data() + pos, bytes.size() - pos,
                                                           static_cast<std::uint16_t>(start + pos));
        if (instruction.has_target && in_image(map, instruction.target)) {
            map.marks[instruction.target - start] |= jump_target;
        }
    }
    MachineCode code;
    code.start = start;
    code.data = bytes.data();
    code.size = bytes.size();
    std::string source;
    append_assembly(code, map, source);
    SCOPED_TRACE(std::string("prefix ") + group.name);
    expect_both_assemble(source, bytes, start);
}

TEST(AssembledListing, EveryOpcodeAfterEveryPrefix) {
    if (!any_assembler()) {
        GTEST_SKIP() << "neither z80asm nor pasmo is installed";
    }
    for (const PrefixGroup& group : prefix_groups) {
        check_group(group);
    }
}

// Lists code through the whole lister, as kelmlist lists an image, and
// assembles the listing with both assemblers.
void expect_listing_assembles(const Bytes& bytes, std::uint16_t start) {
    MachineCode code;
    code.start = start;
    code.data = bytes.data();
    code.size = bytes.size();
    std::string source;
    append_assembly(code, source);
    expect_both_assemble(source, bytes, start);
}

TEST(AssembledListing, EveryByteValueAsData) {
    if (!any_assembler()) {
        GTEST_SKIP() << "neither z80asm nor pasmo is installed";
    }
    // RET, then every byte value in order, then the printable ones in runs
    // of growing length with quotes among them.
    Bytes bytes = {0xC9};
    for (unsigned value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    for (unsigned length = 1; length < 20; ++length) {
        for (unsigned k = 0; k < length; ++k) {
            bytes.push_back(static_cast<std::uint8_t>(0x20 + (length * 7 + k * 13) % 95));
        }
        bytes.push_back(length % 2 == 0 ? '"' : '\'');
    }
    expect_listing_assembles(bytes, 0x8000);
}

TEST(AssembledListing, RandomImagesAssembleBack) {
    if (!any_assembler()) {
        GTEST_SKIP() << "neither z80asm nor pasmo is installed";
    }
    // Random bytes traced from their start: code and data mixed as the
    // tracer finds them, labels inside instructions, cut-off ends.
    std::uint32_t state = 27;
    const auto next = [&state]() {
        state = state * 1664525U + 1013904223U;
        return static_cast<std::uint8_t>(state >> 24);
    };
    const std::array<std::uint16_t, 4> starts = {0x7800, 0x7B00, 0x8000, 0xF000};
    for (int round = 0; round < 24; ++round) {
        const std::uint16_t start = starts[static_cast<std::size_t>(round) % starts.size()];
        Bytes bytes(1024 + static_cast<std::size_t>(round) * 97);
        for (std::uint8_t& byte : bytes) {
            byte = next();
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expect_listing_assembles(bytes, start);
    }
    // Up to the top of memory.
    Bytes top(0xFFFF - 0xFF00);
    for (std::uint8_t& byte : top) {
        byte = next();
    }
    expect_listing_assembles(top, 0xFF00);
}

// Small programs as a user writes them, in the syntax both assemblers take.
struct SmallProgram {
    const char* name;
    std::uint16_t start;
    const char* source;
    // Lines the listing holds: the data between the code paths.
    std::vector<std::string> data_lines;
};

const std::vector<SmallProgram> small_programs = {
    {"hello",
     0x8000,
     "\tORG 0x8000\n"
     "START:\tLD HL,MSG\n"
     "\tCALL PRINT\n"
     "\tLD B,10\n"
     "WAIT:\tDJNZ WAIT\n"
     "\tJR NEXT\n"
     "MSG:\tDEFM \"HELLO, WORLD\"\n"
     "\tDEFB 0x0D,0x00\n"
     "NEXT:\tLD IX,TABLE\n"
     "\tLD A,(IX+2)\n"
     "\tLD (IX-1),A\n"
     "\tSET 3,(IX+1)\n"
     "\tRES 7,(IY-128)\n"
     "\tRST 0x10\n"
     "\tJP NZ,START\n"
     "\tRET\n"
     "PRINT:\tLD A,(HL)\n"
     "\tOR A\n"
     "\tRET Z\n"
     "\tCALL 0x033A\n"
     "\tINC HL\n"
     "\tJR PRINT\n"
     "TABLE:\tDEFB 1,2,3,4,0xFF\n",
     {"\tDEFM \"HELLO, WORLD\"", "\tDEFB 0x0D,0x00", "\tDEFB 0x01,0x02,0x03,0x04,0xFF"}},
    {"blocks",
     0x7B00,
     "\tORG 0x7B00\n"
     "\tDI\n"
     "\tIM 1\n"
     "\tLD HL,0x7000\n"
     "\tLD DE,0x7001\n"
     "\tLD BC,511\n"
     "\tLD (HL),0x20\n"
     "\tLDIR\n"
     "\tEX AF,AF'\n"
     "\tEXX\n"
     "\tLD IY,0x7800\n"
     "\tLD (IY+0),0x41\n"
     "\tBIT 0,(IY+5)\n"
     "\tJR Z,SKIP\n"
     "\tCALL FILL\n"
     "SKIP:\tIN A,(0xFE)\n"
     "\tOUT (C),A\n"
     "\tSBC HL,DE\n"
     "\tLD (0x7A00),SP\n"
     "\tEI\n"
     "\tJP (HL)\n"
     "\tDEFM \"IT'S \"\n"
     "\tDEFB 0x22,0x5C,0x22\n"
     "FILL:\tPUSH IX\n"
     "\tLD IXH,B\n"
     "\tLD C,IXL\n"
     "\tPOP IX\n"
     "\tRLD\n"
     "\tRETN\n",
     {"\tDEFM \"IT'S \"", "\tDEFB 0x22,0x5C,0x22"}},
};

TEST(AssembledListing, SmallProgramsGoRoundThroughTheCommands) {
    if (!any_assembler()) {
        GTEST_SKIP() << "neither z80asm nor pasmo is installed";
    }
    for (const SmallProgram& program : small_programs) {
        SCOPED_TRACE(program.name);
        ScratchFolder folder;
        for (const Assembler& assembler : assemblers()) {
            const std::string path = find_program(assembler.name);
            if (path.empty()) {
                continue;
            }
            SCOPED_TRACE(assembler.name);
            // Assembled, wrapped and listed; the listing assembled again by
            // each assembler gives the same bytes.
            const Assembled binary = assemble(assembler, path, program.source, folder.path);
            ASSERT_TRUE(binary.ok) << binary.messages;
            write_file(folder.path / "prog.bin", binary.bytes);
            char start[8];
            std::snprintf(start, sizeof start, "0x%04X", program.start);
            ASSERT_EQ(run_tool(KELMBIN_BINARY, {"prog.bin", start}, folder.path).status, 0);
            const std::string image = read_file(folder.path / "prog.vz");
            EXPECT_EQ(image.substr(24), binary.bytes);
            const ToolRun listed = run_tool(KELMLIST_BINARY, {"prog.vz", "prog.asm"}, folder.path);
            ASSERT_EQ(listed.status, 0) << listed.errors;
            const std::string listing = read_file(folder.path / "prog.asm");
            for (const std::string& data : program.data_lines) {
                EXPECT_NE(listing.find(data + " "), std::string::npos) << data << "\n" << listing;
            }
            expect_both_assemble(listing, Bytes(binary.bytes.begin(), binary.bytes.end()),
                                 program.start);
        }
    }
}

}  // namespace

}  // namespace kelm
