// Following a program from its start: which bytes are code, which are
// targets.

#include "disasm/code_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

namespace {

constexpr std::uint8_t S = instruction_start;
constexpr std::uint8_t I = instruction_inside;
constexpr std::uint8_t T = jump_target;
constexpr std::uint8_t D = 0;  // data: no path reaches it

struct TraceCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint16_t start;
    std::vector<std::uint8_t> marks;
};

const std::vector<TraceCase> trace_cases = {
    {"a jump over data",  // JR 0x8004; two bytes; NOP; RET
     {0x18, 0x02, 0xAA, 0xBB, 0x00, 0xC9},
     0x8000,
     {S | T, I, D, D, S | T, S}},
    {"a conditional branch goes both ways",  // JR Z,0x8003; RET; NOP; RET
     {0x28, 0x01, 0xC9, 0x00, 0xC9},
     0x8000,
     {S | T, I, S, S | T, S}},
    {"a call returns to the next",  // CALL 0x8005; RET; data; RET
     {0xCD, 0x05, 0x80, 0xC9, 0x55, 0xC9},
     0x8000,
     {S | T, I, I, S, D, S | T}},
    {"a conditional return goes on",  // RET NC; JP (HL); data
     {0xD0, 0xE9, 0x11},
     0x8000,
     {S | T, S, D}},
    {"HALT ends the path",  // HALT; data
     {0x76, 0x3E},
     0x8000,
     {S | T, D}},
    {"RST calls the ROM and comes back",  // RST 0x10; RET
     {0xD7, 0xC9},
     0x8000,
     {S | T, S}},
    {"JR backwards across the start is not followed",  // JR 0x7FFE; data
     {0x18, 0xFC, 0x01},
     0x8000,
     {S | T, I, D}},
    {"DJNZ forwards across the end is not followed",  // NOP; DJNZ 0x800A
     {0x00, 0x10, 0x07},
     0x8000,
     {S | T, S, I}},
    {"DJNZ backwards within the image",  // NOP; DJNZ 0x8000; RET
     {0x00, 0x10, 0xFD, 0xC9},
     0x8000,
     {S | T, S, I, S}},
    {"a jump into an instruction is not taken",  // LD HL,0xC900; JP 0x8002
     {0x21, 0x00, 0xC9, 0xC3, 0x02, 0x80},
     0x8000,
     {S | T, I, I | T, S, I, I}},
    {"an instruction cut off by the end",  // NOP; JP cut after its low byte
     {0x00, 0xC3, 0x00},
     0x8000,
     {S | T, S, I}},
    {"a prefix without effect and the instruction after it",  // DD; RET
     {0xDD, 0xC9},
     0x8000,
     {S | T, S}},
    {"calls to outside the image are not followed",  // CALL 0x01C9; JP 0x9000
     {0xCD, 0xC9, 0x01, 0xC3, 0x00, 0x90},
     0x7B00,
     {S | T, I, I, S, I, I}},
};

TEST(CodeTrace, FollowsTheProgram) {
    for (const TraceCase& c : trace_cases) {
        SCOPED_TRACE(c.what);
        const CodeMap map = trace_code(c.bytes.data(), c.bytes.size(), c.start);
        EXPECT_EQ(map.start, c.start);
        EXPECT_EQ(map.marks, c.marks);
    }
}

TEST(CodeTrace, AnEmptyImageHasNoCode) {
    EXPECT_TRUE(trace_code(nullptr, 0, 0x8000).marks.empty());
}

TEST(CodeTrace, ALongProgramIsFollowedToItsEnd) {
    // 30000 NOPs, then a jump back to the start: one path through it all,
    // and the jump's target is the start.
    std::vector<std::uint8_t> bytes(30000, 0x00);
    bytes.insert(bytes.end(), {0xC3, 0x00, 0x80});
    const CodeMap map = trace_code(bytes.data(), bytes.size(), 0x8000);
    for (std::size_t i = 1; i < 30000; ++i) {
        ASSERT_EQ(map.marks[i], S) << i;
    }
    EXPECT_EQ(map.marks[0], S | T);
    EXPECT_EQ(map.marks[30000], S);
}

TEST(CodeTrace, InImage) {
    const std::vector<std::uint8_t> bytes(4);
    const CodeMap map = trace_code(bytes.data(), bytes.size(), 0xFFF0);
    EXPECT_TRUE(in_image(map, 0xFFF0));
    EXPECT_TRUE(in_image(map, 0xFFF3));
    EXPECT_FALSE(in_image(map, 0xFFF4));
    EXPECT_FALSE(in_image(map, 0xFFEF));
}

}  // namespace

}  // namespace kelm
