// Listings of machine code assembled again by z80asm and pasmo (Debian),
// which must give back the very bytes listed. Skipped, with a message, where
// an assembler is not installed.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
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
    return std::string(bytes.begin(), bytes.end());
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
    for (unsigned op = 0; op < 256; ++op) {
        const auto value = static_cast<std::uint8_t>(op);
        // Operand bytes: displacements alternate in sign; an address that
        // lies outside the code.
        const std::uint8_t operand = (op & 1U) != 0 ? 0x85 : 0x12;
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

}  // namespace

}  // namespace kelm
