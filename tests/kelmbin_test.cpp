// The kelmbin command as a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// LD A,0x41; RET
const std::string code("\x3E\x41\xC9", 3);

// The whole file expected for a machine-code image. The start is passed as its two raw bytes, low
// byte first, so that the tests spell out the stored order themselves.
std::string image_of(const std::string& name, const std::string& start, const std::string& bytes) {
    std::string header = "VZF0" + name;
    // The 4 bytes of magic and 17 of name end at offset 21. With the type and the start the header
    // takes 24 bytes, so the three bytes of code make a file of 27.
    header.resize(21, '\0');
    return header + "\xF1" + start + bytes;
}

ToolRun kelmbin(const std::vector<std::string>& arguments, const fs::path& folder) {
    ToolRun run = run_tool(KELMBIN_BINARY, arguments, folder);
    // Standard output is a text stream on Windows: its lines end in CR LF.
    if (on_windows) {
        // Only standard output is changed; the error text is compared just as it was received.
        run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    }
    return run;
}

// One successful command: what names the case, image_file is the file the command must write, and
// image is everything that file must hold.
struct WrapCase {
    const char* what;
    std::vector<std::string> arguments;
    const char* image_file;
    std::string image;
};

// GoogleTest finds this overload by the argument's type and prints the case's name when a test
// fails, instead of the bytes of the struct.
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.what;
}

// A start with a zero byte needs its length given, or the string would stop at the zero. Decimal
// 31488 is 0x7B00, stored as 00 7B. The last case is the highest start three bytes can have:
// 0xFFFC + 3 = 0xFFFF. Without --name the image's name is the binary's in capitals, without its
// extension.
const WrapCase wrap_cases[] = {
    {"hex start, name and image from the binary",
     {"game.bin", "0x8000"},
     "game.vz",
     image_of("GAME", std::string("\x00\x80", 2), code)},
    {"decimal start",
     {"game.bin", "31488"},
     "game.vz",
     image_of("GAME", std::string("\x00\x7B", 2), code)},
    {"hex with h",
     {"game.bin", "7B00h"},
     "game.vz",
     image_of("GAME", std::string("\x00\x7B", 2), code)},
    {"image named",
     {"game.bin", "0x8000", "out"},
     "out.vz",
     image_of("GAME", std::string("\x00\x80", 2), code)},
    {"name given as it stands",
     {"game.bin", "0x8000", "--name", "Hi.2"},
     "game.vz",
     image_of("Hi.2", std::string("\x00\x80", 2), code)},
    {"the RAM's first address",
     {"game.bin", "0x7800"},
     "game.vz",
     image_of("GAME", std::string("\x00\x78", 2), code)},
    {"ending at 0xFFFF", {"game.bin", "0xFFFC"}, "game.vz", image_of("GAME", "\xFC\xFF", code)},
};

class KelmbinWraps : public testing::TestWithParam<WrapCase> {};

// Success must be silent on both streams, and the image must match byte for byte, so a wrong
// header or a stray byte at the end fails as well.
TEST_P(KelmbinWraps, WritesTheImage) {
    const WrapCase& c = GetParam();
    ScratchFolder folder;
    write_file(folder.path / "game.bin", code);
    const ToolRun run = kelmbin(c.arguments, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(read_file(folder.path / c.image_file), c.image);
}

INSTANTIATE_TEST_SUITE_P(Commands, KelmbinWraps, testing::ValuesIn(wrap_cases), CaseName());

// The earlier file starts with an image's magic, which lets the command replace it. It differs in
// name, start and code, so anything left over from it would show in the comparison.
TEST(Kelmbin, ReplacesAnEarlierImage) {
    ScratchFolder folder;
    write_file(folder.path / "game.bin", code);
    write_file(folder.path / "game.vz",
               image_of("OLD", std::string("\x00\x90", 2), std::string(2, '\0')));
    EXPECT_EQ(kelmbin({"game.bin", "0x8000"}, folder.path).status, 0);
    EXPECT_EQ(read_file(folder.path / "game.vz"),
              image_of("GAME", std::string("\x00\x80", 2), code));
    // An empty file is no other kind of file either.
    write_file(folder.path / "empty.vz", "");
    EXPECT_EQ(kelmbin({"game.bin", "0x8000", "empty.vz"}, folder.path).status, 0);
    // 24 bytes of header and 3 of code.
    EXPECT_EQ(read_file(folder.path / "empty.vz").size(), 27u);
}

TEST(Kelmbin, HelpAndVersion) {
    ScratchFolder folder;
    const ToolRun help = kelmbin({"--help"}, folder.path);
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // text begins and leaves the rest of the help free to change.
    EXPECT_EQ(help.output.rfind("usage: kelmbin BINARY START [IMAGE] [--name NAME]\n", 0), 0u);
    const ToolRun version = kelmbin({"--version"}, folder.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("kelmbin ", 0), 0u);
}

// One refused command. Status 2 goes with arguments that cannot be understood, 1 with a file or an
// address that cannot be used.
struct RefusedCase {
    const char* what;
    // When empty, no game.bin is written at all, which the missing binary case relies on.
    std::string binary;  // written as game.bin
    std::vector<std::string> arguments;
    int status;
    std::string errors;
    std::string existing;  // written as game.vz first unless empty
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

// Stands above the table because the table's strings are built from it, and objects in one file
// are initialised in the order they are defined.
const std::string see_help = " (kelmbin --help shows how to use it)\n";

// The limits are tried one step too far: 0xFFFD + 3 and 0x7800 + 0x8800 both give 0x10000. The
// 70000 bytes catch a length cut to 16 bits, which would be 4464 and seem to fit from 0x8000. The
// files written over are a listing and two bytes that begin like a magic but are too short to be
// one.
const RefusedCase refused_cases[] = {
    {"no arguments",
     code,
     {},
     2,
     "kelmbin: a binary and its start address are needed" + see_help,
     ""},
    {"start no number",
     code,
     {"game.bin", "80x0"},
     2,
     "kelmbin: the start address 80x0 is no address (decimal, 0x8000 or 8000h, up to 0xFFFF)" +
         see_help,
     ""},
    {"below the RAM",
     code,
     {"game.bin", "0x77FF"},
     1,
     "game.bin: start 0x77FF lies below the RAM, which begins at 0x7800\n",
     ""},
    {"past 0xFFFF",
     code,
     {"game.bin", "0xFFFD"},
     1,
     "game.bin: 3 bytes from 0xFFFD pass address 0xFFFF (start plus length must fit in 16 "
     "bits)\n",
     ""},
    {"too long for memory",
     std::string(0x8800, '\0'),
     {"game.bin", "0x7800"},
     1,
     "game.bin: 34816 bytes from 0x7800 pass address 0xFFFF (start plus length must fit in 16 "
     "bits)\n",
     ""},
    // Named by its own length, however much longer than memory it is.
    {"far too long for memory",
     std::string(70000, '\0'),
     {"game.bin", "0x8000"},
     1,
     "game.bin: 70000 bytes from 0x8000 pass address 0xFFFF (start plus length must fit in 16 "
     "bits)\n",
     ""},
    {"a program image",
     std::string("VZF0GAME\0\0\0\0\0\0\0\0\0\0\0\0\0\xF0\xE9\x7A\0\0", 26),
     {"game.bin", "0x8000"},
     1,
     "game.bin is a program image, not a binary (kelmlist lists it)\n",
     ""},
    {"missing binary", "", {"none.bin", "0x8000"}, 1, "none.bin not found\n", ""},
    {"image over the binary",
     code,
     {"game.bin", "0x8000", "./game.bin"},
     1,
     "could not create ./game.bin: it is the input file\n",
     ""},
    {"over a file of another kind",
     code,
     {"game.bin", "0x8000"},
     1,
     "game.vz is not a program image; not replaced\n",
     "10 PRINT\r\n"},
    {"over a file shorter than a magic",
     code,
     {"game.bin", "0x8000"},
     1,
     "game.vz is not a program image; not replaced\n",
     "VZ"},
    {"image in a missing folder",
     code,
     {"game.bin", "0x8000", "no/game.vz"},
     1,
     "could not create no/game.vz\n",
     ""},
};

class KelmbinRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(KelmbinRefuses, OneMessageAndNothingWritten) {
    const RefusedCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> before;
    if (!c.binary.empty()) {
        write_file(folder.path / "game.bin", c.binary);
    }
    if (!c.existing.empty()) {
        write_file(folder.path / "game.vz", c.existing);
    }
    // Taken after the case's own files are in place and before the command runs, so any difference
    // later is the command's doing.
    before = folder_listing(folder.path);
    const ToolRun run = kelmbin(c.arguments, folder.path);
    EXPECT_EQ(run.status, c.status);
    // The whole error text is compared, so a second message would fail the test.
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder_listing(folder.path), before);
    if (!c.existing.empty()) {
        // The listing is not relied on for contents: a file that was refused as a target must
        // still hold its old bytes.
        EXPECT_EQ(read_file(folder.path / "game.vz"), c.existing);
    }
    if (!c.binary.empty()) {
        // This matters most where the image is named ./game.bin, the input itself under another
        // spelling.
        EXPECT_EQ(read_file(folder.path / "game.bin"), c.binary);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, KelmbinRefuses, testing::ValuesIn(refused_cases), CaseName());

}  // namespace

}  // namespace kelm
