// kelmbin's command line.

#include "commands/bin_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelm {

namespace {

// Addresses are decimal, hex after 0x or 0X, or hex before h or H, with digits in either case,
// from 0 to 0xFFFF.
TEST(BinCommandLine, ReadsAddresses) {
    const std::vector<std::pair<std::string, std::uint32_t>> good = {
        {"32768", 0x8000}, {"0x8000", 0x8000}, {"0X7b00", 0x7B00},
        {"8000h", 0x8000}, {"7B00H", 0x7B00},  {"0", 0},
        {"65535", 0xFFFF}, {"0xFFFF", 0xFFFF}, {"ffffh", 0xFFFF},
    };
    for (const auto& [text, value] : good) {
        // Starts at 1, which no row expects, so the row for "0" passes only if read_address really
        // stores its result.
        std::uint32_t address = 1;
        EXPECT_TRUE(read_address(text, address)) << text;
        EXPECT_EQ(address, value) << text;
    }
    // Near misses: a prefix or suffix without digits, one past 0xFFFF in each notation, both hex
    // marks at once, signs, spaces and foreign notations. Only the false result is checked, not
    // what address then holds.
    for (const std::string text : {"", "0x", "h", "65536", "0x10000", "10000h", "12a", "0x8000h",
                                   "-1", "+5", " 5", "8000 ", "$8000", "#8000", "0b101"}) {
        std::uint32_t address = 0;
        EXPECT_FALSE(read_address(text, address)) << text;
    }
}

struct LineCase {
    std::vector<std::string> arguments;
    std::string error;  // empty: parsed
    BinOptions expected;
};

// Ends every error in the table. Messages are compared whole, so the final newline counts too.
const std::string see_help = " (kelmbin --help shows how to use it)\n";

TEST(BinCommandLine, Arguments) {
    // An image name left out comes from the binary's, with only the last extension replaced:
    // a.b.bin gives a.b.vz. A given name without extension gains .vz. Options may stand before or
    // after the file names. The long name has 18 letters, one over the limit.
    const std::vector<LineCase> cases = {
        {{"game.bin", "0x8000"}, "", {BinCommand::wrap, "game.bin", 0x8000, "game.vz", false, ""}},
        {{"game", "8000h", "out.vz"}, "", {BinCommand::wrap, "game", 0x8000, "out.vz", false, ""}},
        {{"game", "32768"}, "", {BinCommand::wrap, "game", 0x8000, "game.vz", false, ""}},
        {{"a.b.bin", "0x7B00", "--name", "HELLO"},
         "",
         {BinCommand::wrap, "a.b.bin", 0x7B00, "a.b.vz", true, "HELLO"}},
        {{"--name=X", "g.bin", "0x8000", "out"},
         "",
         {BinCommand::wrap, "g.bin", 0x8000, "out.vz", true, "X"}},
        {{"--help"}, "", {BinCommand::help, "", 0, "", false, ""}},
        {{"g.bin", "--version"}, "", {BinCommand::version, "", 0, "", false, ""}},
        {{}, "kelmbin: a binary and its start address are needed" + see_help, {}},
        {{"g.bin"}, "kelmbin: a binary and its start address are needed" + see_help, {}},
        {{"g.bin", "1", "2", "3"}, "kelmbin: too many arguments" + see_help, {}},
        {{"g.bin", "0x10000"},
         "kelmbin: the start address 0x10000 is no address (decimal, 0x8000 or 8000h, up to "
         "0xFFFF)" +
             see_help,
         {}},
        {{"g.bin", "0x8000", "--name"}, "kelmbin: --name needs a name" + see_help, {}},
        {{"g.bin", "0x8000", "--name", "ABCDEFGHIJKLMNOPQR"},
         "kelmbin: --name takes a name of 1 to 17 bytes" + see_help,
         {}},
        {{"g.bin", "0x8000", "--fast"}, "kelmbin: unknown option --fast" + see_help, {}},
    };
    for (const LineCase& c : cases) {
        std::string joined;
        for (const std::string& word : c.arguments) {
            joined += word + " ";
        }
        SCOPED_TRACE(joined);
        // Made anew for each case, so no field set by an earlier row can satisfy a later one.
        BinOptions options;
        EXPECT_EQ(parse_bin_command_line(c.arguments, options), c.error);
        // After an error the options are left unchecked, so the empty expected value in those rows
        // claims nothing.
        if (c.error.empty()) {
            EXPECT_EQ(options.command, c.expected.command);
            // For help and version only the command counts: "g.bin --version" also names a binary,
            // and the test leaves open whether it is kept.
            if (c.expected.command == BinCommand::wrap) {
                EXPECT_EQ(options.binary, c.expected.binary);
                EXPECT_EQ(options.start, c.expected.start);
                EXPECT_EQ(options.image, c.expected.image);
                EXPECT_EQ(options.named, c.expected.named);
                EXPECT_EQ(options.name, c.expected.name);
            }
        }
    }
}

}  // namespace

}  // namespace kelm
