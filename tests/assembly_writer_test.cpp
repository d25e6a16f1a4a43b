// The assembly listing's lines, written out by hand.

#include "disasm/assembly_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string listing_of(const Bytes& bytes, std::uint16_t start, const char* name = "GAME") {
    MachineCode code;
    for (std::size_t i = 0; name[i] != 0; ++i) {
        code.name[i] = static_cast<std::uint8_t>(name[i]);
    }
    code.start = start;
    code.data = bytes.data();
    code.size = bytes.size();
    std::string out;
    append_assembly(code, out);
    return out;
}

// A line: the source, then the comment from column 32 (a tab counts eight).
std::string line(const std::string& source, const std::string& comment) {
    const std::size_t column = 8 + source.size() - 1;
    return source + std::string(column < 32 ? 32 - column : 1, ' ') + "; " + comment + "\n";
}

TEST(AssemblyWriter, ListsCodeAndData) {
    const Bytes bytes = {
        0xCD, 0x09, 0x80,  // CALL 0x8009
        0xC3, 0x00, 0x90,  // JP 0x9000, outside the image
        0x48, 0x49, 0x21,  // HI!
        0x21, 0x34, 0x12,  // LD HL,0x1234
        0x18, 0xFB,        // JR 0x8009
    };
    const std::string expected =
        "; GAME\n"
        "; type 0xF1 (machine code), start 0x8000, length 14 bytes, up to 0x800E\n"
        "\n"
        "\tORG 0x8000\n"
        "\n"
        "L8000:\n" +
        line("\tCALL L8009", "8000  CD 09 80") + line("\tJP 0x9000", "8003  C3 00 90") +
        line("\tDEFB 0x48,0x49,0x21", "8006  48 49 21  HI!") + "L8009:\n" +
        line("\tLD HL,0x1234", "8009  21 34 12") + line("\tJR L8009", "800C  18 FB");
    EXPECT_EQ(listing_of(bytes, 0x8000), expected);
}

TEST(AssemblyWriter, DataRowsHoldSixteenBytes) {
    Bytes bytes = {0xC9};
    bytes.resize(1 + 16 + 16 + 3, 0x01);
    const std::string listing = listing_of(bytes, 0x7B00);
    const std::string sixteen =
        "\tDEFB 0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01";
    const std::string bytes16 =
        " 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01  ................";
    EXPECT_NE(listing.find("\tRET                     ; 7B00  C9\n" + sixteen + " ; 7B01 " +
                           bytes16 + "\n" + sixteen + " ; 7B11 " + bytes16 + "\n" +
                           line("\tDEFB 0x01,0x01,0x01", "7B21  01 01 01  ...")),
              std::string::npos)
        << listing;
}

TEST(AssemblyWriter, PrintableRunsAreText) {
    // A string takes one kind of quote: SAY "HI"IT runs up to the single
    // quote, which starts a run of three (too short, a byte of its own); the
    // next run stops at the backslash, which is no text to either assembler.
    const std::string text = R"(SAY "HI"IT'S "X"A\B)";
    Bytes bytes = {0xC9};
    bytes.insert(bytes.end(), text.begin(), text.end());
    const std::string listing = listing_of(bytes, 0x8000);
    const std::string expected =
        line("\tRET", "8000  C9") +
        line("\tDEFM 'SAY \"HI\"IT'", "8001  53 41 59 20 22 48 49 22 49 54") +
        line("\tDEFB 0x27", "800B  27  '") + line("\tDEFM 'S \"X\"A'", "800C  53 20 22 58 22 41") +
        line("\tDEFB 0x5C,0x42", "8012  5C 42  .B");
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
}

TEST(AssemblyWriter, ALabelSplitsTheData) {
    // Code at 0x8000 only; a target marked at 0x8003, in the data.
    const Bytes bytes = {0xC9, 0x01, 0x02, 0x03, 0x04};
    CodeMap map;
    map.start = 0x8000;
    map.marks = {instruction_start | jump_target, 0, 0, jump_target, 0};
    MachineCode code;
    code.start = 0x8000;
    code.data = bytes.data();
    code.size = bytes.size();
    std::string listing;
    append_assembly(code, map, listing);
    const std::string expected = "L8000:\n" + line("\tRET", "8000  C9") +
                                 line("\tDEFB 0x01,0x02", "8001  01 02  ..") + "L8003:\n" +
                                 line("\tDEFB 0x03,0x04", "8003  03 04  ..");
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
}

TEST(AssemblyWriter, ATargetInsideAnInstructionIsAValue) {
    // LD HL,0xC900; JP 0x8002, into the LD's operand.
    const Bytes bytes = {0x21, 0x00, 0xC9, 0xC3, 0x02, 0x80};
    const std::string listing = listing_of(bytes, 0x8000);
    EXPECT_NE(listing.find("\tORG 0x8000\nL8002:\tEQU 0x8002\t; inside an instruction\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(line("\tJP L8002", "8003  C3 02 80")), std::string::npos) << listing;
}

TEST(AssemblyWriter, UnspelledInstructionsAreBytes) {
    // SLL B; IN F,(C); a DD without effect and the NOP after it; a JP cut off.
    const Bytes bytes = {0xCB, 0x30, 0xED, 0x70, 0xDD, 0x00, 0xC3, 0x00};
    const std::string listing = listing_of(bytes, 0x8000);
    const std::string expected = line("\tDEFB 0xCB,0x30", "8000  CB 30  SLL B") +
                                 line("\tDEFB 0xED,0x70", "8002  ED 70  IN F,(C)") +
                                 line("\tDEFB 0xDD", "8004  DD  DD: prefix without effect") +
                                 line("\tNOP", "8005  00") +
                                 line("\tDEFB 0xC3,0x00", "8006  C3 00  cut off: JP");
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
}

TEST(AssemblyWriter, TheNameIsShownAsText) {
    // A name field byte that is no text is shown as a dot.
    const Bytes bytes = {0xC9};
    EXPECT_EQ(listing_of(bytes, 0x8000, "A\nB").substr(0, 6), "; A.B\n");
}

}  // namespace

}  // namespace kelm
