// The kelmtok command as a user runs it: arguments, messages, exit status,
// and the files it creates or leaves alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "image_invariants.h"
#include "tape_signal.h"
#include "tool_runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace kelm {

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string program = "10 END\r\n";

// The image of program: the header with the given name, one record, the
// end marker.
std::string image_named(const std::string& name) {
    std::string image = "VZF0" + name + std::string(17 - name.size(), '\0');
    image += "\xF0\xE9\x7A";                              // type, load address
    image += std::string("\xEF\x7A\x0A\x00\x80\x00", 6);  // link, line 10, END
    image += std::string(2, '\0');                        // end marker
    return image;
}

ToolRun kelmtok(const std::vector<std::string>& arguments, const fs::path& folder) {
    return run_tool(KELMTOK_BINARY, arguments, folder);
}

struct CliCase {
    const char* what;
    std::vector<std::string> files;  // holding the program; a trailing / makes a folder
    std::vector<std::string> arguments;
    int status;
    std::string errors;
    std::vector<std::string> after;  // what the folder holds afterwards
};

const CliCase cli_cases[] = {
    {"no argument",
     {},
     {},
     1,
     "usage: kelmtok input_filename [output_filename[.vz]]\n"
     "\tconvert text file to basic image (extension .vz)\n",
     {}},
    {"missing input", {}, {"missing.txt"}, 1, "missing.txt not found\n", {}},
    {"a name holding a message's marks", {}, {"50%u%s.txt"}, 1, "50%u%s.txt not found\n", {}},
    {"extension replaced", {"prog.txt"}, {"prog.txt"}, 0, "", {"prog.txt", "prog.vz"}},
    {"extension added", {"prog"}, {"prog"}, 0, "", {"prog", "prog.vz"}},
    {"last dot replaced", {"a.b.txt"}, {"a.b.txt"}, 0, "", {"a.b.txt", "a.b.vz"}},
    {"output named", {"prog.txt"}, {"prog.txt", "out"}, 0, "", {"out.vz", "prog.txt"}},
    {"output named with extension",
     {"prog.txt"},
     {"prog.txt", "out.bin"},
     0,
     "",
     {"out.bin", "prog.txt"}},
    {"further arguments refused",
     {"prog.txt"},
     {"prog.txt", "out.bin", "more"},
     1,
     "too many file names: kelmtok takes one listing and an optional output name; run it once "
     "for each file\n",
     {"prog.txt"}},
    {"hidden name", {".hidden"}, {".hidden"}, 0, "", {".hidden", ".vz"}},
    {"name with a space", {"my prog.bas"}, {"my prog.bas"}, 0, "", {"my prog.bas", "my prog.vz"}},
    {"input is a folder", {"d.bas/"}, {"d.bas"}, 1, "d.bas is a folder\n", {"d.bas/"}},
    {"a file named --help", {"--help"}, {"./--help"}, 0, "", {"--help", "--help.vz"}},
    {"empty argument", {}, {""}, 1, " not found\n", {}},
    {"output in a missing folder",
     {"prog.txt"},
     {"prog.txt", "nodir/x.vz"},
     1,
     "could not create nodir/x.vz\n",
     {"prog.txt"}},
    {"output is a folder",
     {"prog.txt", "out.d/"},
     {"prog.txt", "out.d"},
     1,
     "could not create out.d\n",
     {"out.d/", "prog.txt"}},
    {"derived output is the input",
     {"prog.vz"},
     {"prog.vz"},
     1,
     "could not create prog.vz: it is the input file\n",
     {"prog.vz"}},
    {"same name twice",
     {"a.bas"},
     {"a.bas", "a.bas"},
     1,
     "could not create a.bas: it is the input file\n",
     {"a.bas"}},
    {"same file spelled differently",
     {"a.bas"},
     {"./a.bas", "a.bas"},
     1,
     "could not create a.bas: it is the input file\n",
     {"a.bas"}},
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.what;
}

class CliTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliTest, StatusMessageAndFiles) {
    const CliCase& c = GetParam();
    ScratchFolder folder;
    for (const std::string& name : c.files) {
        if (name.back() == '/') {
            fs::create_directory(folder.path / name);
        } else {
            write_file(folder.path / name, program);
        }
    }
    const ToolRun run = kelmtok(c.arguments, folder.path);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder_listing(folder.path), c.after);
    for (const std::string& name : c.files) {
        if (name.back() != '/') {
            EXPECT_EQ(read_file(folder.path / name), program) << name << " was changed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CliTest, testing::ValuesIn(cli_cases), CaseName());

struct NameCase {
    std::string input;   // created in a folder "sub"; the command runs in "sub"
    std::string output;  // where the image is expected, from "sub"
    std::string name;    // the header's name field, without its padding
};

TEST(Kelmtok, ImageAndNameField) {
    const NameCase cases[] = {
        {"prog.txt", "prog.vz", "PROG"},
        {"a.b.txt", "a.b.vz", "A"},
        {".hidden", ".vz", ""},
        {"../prog.txt", "../prog.vz", ""},
        {"Game.Bas", "Game.vz", "GAME"},
        {"abcdefghijklmnopqrst.bas", "abcdefghijklmnopqrst.vz", "ABCDEFGHIJKLMNOPQ"},
        {"caf\xC3\xA9.bas", "caf\xC3\xA9.vz", "CAF\xC3\xA9"},
        {"../sub/x.bas", "../sub/x.vz", ""},
    };
    for (const NameCase& c : cases) {
        ScratchFolder folder;
        fs::create_directory(folder.path / "sub");
        write_file(folder.path / "sub" / fs::u8path(c.input), program);
        const ToolRun run = kelmtok({c.input}, folder.path / "sub");
        EXPECT_EQ(run.status, 0) << c.input;
        EXPECT_EQ(run.errors, "") << c.input;
        EXPECT_EQ(read_file(folder.path / "sub" / fs::u8path(c.output)), image_named(c.name))
            << c.input;
    }
}

TEST(Kelmtok, DirectoryPartIsInTheName) {
    ScratchFolder folder;
    fs::create_directory(folder.path / "src");
    write_file(folder.path / "src/game.bas", program);
    EXPECT_EQ(kelmtok({"src/game.bas"}, folder.path).status, 0);
    EXPECT_EQ(read_file(folder.path / "src/game.vz"), image_named("SRC/GAME"));
}

TEST(Kelmtok, ExistingOutputIsReplaced) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    write_file(folder.path / "prog.vz", "VZF0" + std::string(1000, 'x'));
    EXPECT_EQ(kelmtok({"prog.bas"}, folder.path).status, 0);
    EXPECT_EQ(read_file(folder.path / "prog.vz"), image_named("PROG"));
}

TEST(Kelmtok, InputIsNeverWrittenOver) {
    ScratchFolder folder;
    write_file(folder.path / "a.bas", program);
    fs::create_hard_link(folder.path / "a.bas", folder.path / "hard.vz");
    std::vector<std::string> outputs = {"hard.vz"};
    if (!on_windows) {
        fs::create_symlink("a.bas", folder.path / "soft.vz");
        outputs.emplace_back("soft.vz");
    }
    for (const std::string& output : outputs) {
        const ToolRun run = kelmtok({"a.bas", output}, folder.path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "could not create " + output + ": it is the input file\n");
        EXPECT_EQ(read_file(folder.path / "a.bas"), program);
    }
    if (on_windows) {
        GTEST_SKIP() << "symbolic links: Windows lets only administrators make them";
    }
    // The same through a link given as the input.
    const ToolRun run = kelmtok({"soft.vz"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(folder.path / "a.bas"), program);
}

TEST(Kelmtok, OtherSpellingsOfTheInputAreRefused) {
    ScratchFolder folder;
    fs::create_directory(folder.path / "sub");
    write_file(folder.path / "a.bas", program);
    std::vector<std::string> spellings = {(folder.path / "a.bas").u8string(), "sub/../a.bas"};
    if (on_windows) {
        // Windows's file names ignore case and take either slash.
        spellings.insert(spellings.end(), {".\\A.BAS", "A.bas", "sub\\..\\A.Bas"});
    }
    for (const std::string& output : spellings) {
        const ToolRun run = kelmtok({"a.bas", output}, folder.path);
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(run.errors, "could not create " + output + ": it is the input file\n");
        EXPECT_EQ(read_file(folder.path / "a.bas"), program) << output;
    }
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"a.bas", "sub/"}));
}

TEST(Kelmtok, HelpAndVersionGoToStandardOutput) {
    ScratchFolder folder;
    for (const std::string option : {"-h", "--help"}) {
        const ToolRun run = kelmtok({option}, folder.path);
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.errors, "") << option;
        EXPECT_EQ(run.output.rfind("usage: kelmtok input_filename [output_filename[.vz]]\n"
                                   "\tconvert text file to basic image (extension .vz)\n",
                                   0),
                  0u)
            << run.output;
        EXPECT_NE(run.output.find("--version"), std::string::npos) << option;
    }
    const ToolRun version = kelmtok({"--version"}, folder.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("kelmtok ", 0), 0u) << version.output;
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{});
}

// Listings whose image would not be the program written: each refused with
// the line it concerns, nothing written, an earlier image kept.
struct RefusedListing {
    const char* what;
    std::string listing;
    std::string errors;
};

const RefusedListing refused_listings[] = {
    {"a line of 300 characters", "10 PRINT\r\n11 A$=\"" + std::string(300, 'X') + "\"\r\n",
     "prog.bas: line 11 (line 2 of the file) does not fit one line record (306 bytes; 254 at "
     "most); split it\n"},
    {"64 KiB without a line end", std::string(std::size_t{70} * 1024, 'X'),
     "prog.bas: line 1 (line 1 of the file) does not fit one line record (over 65536 bytes; "
     "254 at most); split it\n"},
    {"a line number above 65535", "10 PRINT\n70000 END\n",
     "prog.bas: line number 70000 (line 2 of the file) is above 65535\n"},
    {"an unnumbered line after 65535", "65535 PRINT\r\nEND\r\n",
     "prog.bas: line 2 of the file would be line 65536\n"},
    {"a stray zero byte", "10 PRINT\r\n20 PRINT \"A\0\"\r\n"s,
     "prog.bas: line 20 (line 2 of the file) holds a zero byte (UTF-16 without a byte-order "
     "mark?)\n"},
    {"UTF-16 without a byte-order mark",
     "1\0"
     "0\0 \0E\0N\0D\0\r\0\n\0"s,
     "prog.bas: line 1 (line 1 of the file) holds a zero byte (UTF-16 without a byte-order "
     "mark?)\n"},
};

TEST(Kelmtok, RefusedListingsKeepTheEarlierImage) {
    for (const RefusedListing& c : refused_listings) {
        ScratchFolder folder;
        write_file(folder.path / "prog.bas", c.listing);
        write_file(folder.path / "prog.vz", image_named("EARLIER"));
        const ToolRun run = kelmtok({"prog.bas"}, folder.path);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
        EXPECT_EQ(read_file(folder.path / "prog.vz"), image_named("EARLIER")) << c.what;
        EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"prog.bas", "prog.vz"}))
            << c.what;
    }
}

TEST(Kelmtok, FullDeviceIsAFailure) {
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    fs::create_symlink("/dev/full", folder.path / "full.vz");
    const ToolRun run = kelmtok({"prog.bas", "full.vz"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not write full.vz\n");
    EXPECT_TRUE(fs::is_symlink(folder.path / "full.vz"));  // the link is left alone
}

TEST(Kelmtok, UnreadableInputLeavesNoOutput) {
    // Reading a process's own memory from offset 0 fails after the open.
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /proc/self/mem";
    }
    ScratchFolder folder;
    const ToolRun run = kelmtok({"/proc/self/mem", "out.vz"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not read /proc/self/mem\n");
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{});
}

TEST(Kelmtok, LastLineWithoutLineEndIsKept) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", "10 END");
    EXPECT_EQ(kelmtok({"prog.bas"}, folder.path).status, 0);
    EXPECT_EQ(read_file(folder.path / "prog.vz"), image_named("PROG"));
}

// Inputs no listing should hold, and listings once misread. Each converts,
// and the image keeps to the format; where the bytes are given, they are
// worked out by hand.
struct HostileInput {
    const char* what;
    std::string listing;
    std::size_t image_size;
    std::string records;  // everything between header and end marker, if given
};

// Every byte value but zero, which is refused (see RefusedListings).
std::string every_byte_value() {
    std::string bytes;
    for (int c = 1; c < 256; ++c) {
        bytes += static_cast<char>(c);
    }
    return bytes;
}

std::string every_byte_value_records() {
    // LF (10) ends the first line, CR (13) the second, Ctrl-Z (26) the
    // third; the double quote (34) opens a quoted run that no further byte
    // closes, and the end of the input ends it. The TAB at length 8 gives 8
    // spaces, squeezed to one.
    std::string first = std::string("\x01\x02\x03\x04\x05\x06\x07\x08 \x00", 10);
    std::string second = std::string("\x0B\x0C\x00", 3);
    std::string third;
    for (int c = 14; c < 26; ++c) {
        third += static_cast<char>(c);
    }
    third += '\0';
    std::string fourth;
    for (int c = 27; c < 256; ++c) {
        fourth += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    fourth += '\0';
    return std::string("\xF7\x7A\x01\x00", 4) + first +   // 0x7AE9 + 4 + 10
           std::string("\xFE\x7A\x02\x00", 4) + second +  // 0x7AF7 + 4 + 3
           std::string("\x0F\x7B\x03\x00", 4) + third +   // 0x7AFE + 4 + 13
           std::string("\xF9\x7B\x04\x00", 4) + fourth;   // 0x7B0F + 4 + 230
}

const HostileInput hostile_inputs[] = {
    // Padding: zero bytes where no line has begun, to the end.
    {"only zero bytes", std::string(1000, '\0'), 24 + 2, ""},
    {"every byte value", every_byte_value(), 24 + 14 + 7 + 17 + 234 + 2,
     every_byte_value_records()},
    // Listings whose image was once another program: each now gives the
    // program as written. A Windows listing with lines added on Linux:
    // every line end counts.
    {"mixed line ends", read_file(fs::path(FIXTURES_DIR) / "mixed_line_ends.bas"),
     24 + 10 * 3 + 8 * 2 + 6 + 2,
     // 10 PRINT "A": 0xB2, a space, "A" and the zero, 6 bytes.
     std::string("\xF3\x7A\x0A\x00\xB2 \"A\"\0", 10) +      // 0x7AE9 + 10, line 10
         std::string("\xFD\x7A\x14\x00\xB2 \"B\"\0", 10) +  // 0x7AF3 + 10, line 20
         std::string("\x07\x7B\x1E\x00\xB2 \"C\"\0", 10) +  // 0x7AFD + 10, line 30
         std::string("\x0F\x7B\x28\x00X\xD5"
                     "1\0",
                     8) +  // 0x7B07 + 8, line 40: X, the token of =, 1
         std::string("\x17\x7B\x29\x00Y\xD5"
                     "2\0",
                     8) +                            // 0x7B0F + 8, line 41: Y=2
         std::string("\x1D\x7B\x32\x00\x80\0", 6)},  // 0x7B17 + 6, line 50: END
    // An indented listing, as pasted from a web page: the blanks before a
    // number go.
    {"indented", "  10 PRINT \"A\"\r\n\t20 END\r\n", 24 + 10 + 6 + 2,
     std::string("\xF3\x7A\x0A\x00\xB2 \"A\"\0", 10) +
         std::string("\xF9\x7A\x14\x00\x80\0", 6)},  // 0x7AF3 + 6, line 20
};

TEST(Kelmtok, HostileInputsGiveValidImages) {
    for (const HostileInput& c : hostile_inputs) {
        ScratchFolder folder;
        write_file(folder.path / "input.bin", c.listing);
        const ToolRun run = kelmtok({"input.bin"}, folder.path);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.errors, "") << c.what;
        const std::string image = read_file(folder.path / "input.vz");
        EXPECT_EQ(image.size(), c.image_size) << c.what;
        std::size_t records = 0;
        EXPECT_EQ(image_problem(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(),
                                {'I', 'N', 'P', 'U', 'T'}, records),
                  "")
            << c.what;
        if (!c.records.empty() && image.size() > 26) {
            EXPECT_EQ(image.substr(24, image.size() - 26), c.records) << c.what;
        }
    }
}

TEST(Kelmtok, LongNames) {
    ScratchFolder folder;
    // 300 characters: four folders of 59 and a file name of 60.
    const std::string folders = std::string(59, 'd') + "/" + std::string(59, 'd') + "/" +
                                std::string(59, 'd') + "/" + std::string(59, 'd') + "/";
    const std::string name = folders + std::string(56, 'f') + ".bas";
    ASSERT_EQ(name.size(), 300u);
    fs::create_directories(folder.path / folders);
    write_file(folder.path / name, program);
    ToolRun run = kelmtok({name}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_file(folder.path / (folders + std::string(56, 'f') + ".vz")),
              image_named(std::string(17, 'D')));

    // 5000 characters are more than any path may hold here.
    const std::string too_long = std::string(4996, 'n') + ".bas";
    run = kelmtok({too_long}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, too_long + " not found\n");
    run = kelmtok({name, too_long}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not create " + too_long + "\n");
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{std::string(59, 'd') + "/"});
}

// An earlier image under the output name, as a user keeps one: a failed run
// must leave it byte for byte, mode included.
const std::string earlier_image = "VZF0 earlier image, kept";

void keep_earlier_image(const fs::path& path) {
    write_file(path, earlier_image);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

fs::perms mode_of(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

constexpr fs::perms mode_0640 =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// 132 lines of 252 X, records of 4 + 253 bytes up to 0xFF6D; a last line of
// 141 X would need 4 + 142, and its end marker would end at 0x10000.
std::string too_large_listing() {
    std::string listing;
    for (int i = 0; i < 132; ++i) {
        listing += std::string(252, 'X') + "\r\n";
    }
    return listing + std::string(141, 'X') + "\r\n";
}

TEST(Kelmtok, ProgramPastTheTopOfMemoryIsRefused) {
    ScratchFolder folder;
    write_file(folder.path / "big.bas", too_large_listing());
    const ToolRun run = kelmtok({"big.bas"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "big.bas: program too large, line 133 passes address 0xFFFF\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{"big.bas"});

    // Ten MiB without a line end: one line, refused as one before the
    // program is measured, after 64 KiB of it.
    write_file(folder.path / "flood.bin", std::string(std::size_t{10} << 20, 'X'));
    const ToolRun flood = kelmtok({"flood.bin"}, folder.path);
    EXPECT_EQ(flood.status, 1);
    EXPECT_EQ(flood.errors,
              "flood.bin: line 1 (line 1 of the file) does not fit one line record (over 65536 "
              "bytes; 254 at most); split it\n");
    EXPECT_FALSE(fs::exists(folder.path / "flood.vz"));
}

TEST(Kelmtok, DevicesAreWrittenDirectly) {
    // Nothing could be renamed over a device, nor is .vz added to its name,
    // nor anything made beside it. Windows's NUL is a device whatever folder
    // it is named in.
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    const std::string device = on_windows ? "NUL" : "/dev/null";
    // An earlier build made /dev/null.vz: whatever is there stays untouched.
    std::error_code error;
    const fs::path beside = fs::u8path(device + ".vz");
    const auto written_before = fs::last_write_time(beside, error);
    const bool there_before = !error;
    const ToolRun run = kelmtok({"prog.bas", device}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{"prog.bas"});
    EXPECT_EQ(fs::exists(beside), there_before);
    if (there_before) {
        EXPECT_EQ(fs::last_write_time(beside, error), written_before);
    }
}

#ifndef _WIN32
// /dev/stdout is a link to whatever standard output is: here a file of the
// test's (the runner's capture), which gets the image, as named.
TEST(Kelmtok, StandardOutputAsADevice) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    const ToolRun run = kelmtok({"prog.bas", "/dev/stdout"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, image_named("PROG"));
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{"prog.bas"});
    EXPECT_FALSE(fs::exists("/dev/stdout.vz"));
}
#endif

struct FailureKind {
    const char* what;
    std::string command;  // run by the shell in the folder
    std::string errors;
};

#ifndef _WIN32
TEST(Kelmtok, EarlierImageSurvivesEveryFailure) {
    const std::string kelmtok_binary = KELMTOK_BINARY;
    // A listing of 200 lines makes an image of a few kilobytes; a file size
    // limit of one 512-byte block stops its writing. SIGXFSZ ignored makes
    // the write fail instead of killing the process.
    std::string listing;
    for (int i = 0; i < 200; ++i) {
        listing += std::to_string(i) + " PRINT \"A LINE OF THE PROGRAM\"\r\n";
    }
    const FailureKind kinds[] = {
        {"too large",
         {kelmtok_binary + " big.bas out.vz"},
         "big.bas: program too large, line 133 passes address 0xFFFF\n"},
        {"read error",
         {kelmtok_binary + " /proc/self/mem out.vz"},
         "could not read /proc/self/mem\n"},
        {"write error", "ulimit -f 1; trap '' XFSZ; exec " + kelmtok_binary + " prog.bas out.vz",
         "could not write out.vz\n"},
    };
    for (const FailureKind& kind : kinds) {
        ScratchFolder folder;
        write_file(folder.path / "big.bas", too_large_listing());
        write_file(folder.path / "prog.bas", listing);
        keep_earlier_image(folder.path / "out.vz");
        const ToolRun run = run_tool("/bin/sh", {"-c", kind.command}, folder.path);
        EXPECT_EQ(run.status, 1) << kind.what;
        EXPECT_EQ(run.errors, kind.errors) << kind.what;
        EXPECT_EQ(read_file(folder.path / "out.vz"), earlier_image) << kind.what;
        EXPECT_EQ(mode_of(folder.path / "out.vz"), mode_0640) << kind.what;
        EXPECT_EQ(folder_listing(folder.path),
                  (std::vector<std::string>{"big.bas", "out.vz", "prog.bas"}))
            << kind.what << ": no temporary file may be left";
    }
}

// A folder that takes no new file, where the earlier image may still be
// written: the image is built whole before the earlier one is touched.
TEST(Kelmtok, ClosedFolderKeepsTheEarlierImageOnFailure) {
    const std::string unreachable = why_nobody_cannot_run(KELMTOK_BINARY);
    if (!unreachable.empty()) {
        GTEST_SKIP() << unreachable;
    }
    ScratchFolder folder;
    write_file(folder.path / "big.bas", too_large_listing());
    write_file(folder.path / "prog.bas", program);
    const std::string longer_earlier_image = earlier_image + std::string(100, '.');
    write_file(folder.path / "out.vz", longer_earlier_image);
    const ToolRun failed = run_in_closed_folder(KELMTOK_BINARY " big.bas out.vz", folder.path);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.errors, "big.bas: program too large, line 133 passes address 0xFFFF\n");
    EXPECT_EQ(read_file(folder.path / "out.vz"), longer_earlier_image);

    // A run that succeeds writes over it, to the new image's length.
    const ToolRun run = run_in_closed_folder(KELMTOK_BINARY " prog.bas out.vz", folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_file(folder.path / "out.vz"), image_named("PROG"));
    EXPECT_EQ(folder_listing(folder.path),
              (std::vector<std::string>{"big.bas", "out.vz", "prog.bas"}));
}

TEST(Kelmtok, ReplacedImageKeepsItsMode) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    keep_earlier_image(folder.path / "prog.vz");
    const ToolRun run = kelmtok({"prog.bas"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(folder.path / "prog.vz"), image_named("PROG"));
    EXPECT_EQ(mode_of(folder.path / "prog.vz"), mode_0640);
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"prog.bas", "prog.vz"}));
}

TEST(Kelmtok, NewImageGetsTheUsualMode) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    // 0666 less a umask of 027.
    const ToolRun run =
        run_tool("/bin/sh", {"-c", "umask 027; exec " KELMTOK_BINARY " prog.bas"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(mode_of(folder.path / "prog.vz"), mode_0640);
}

TEST(Kelmtok, SymbolicLinkOutputStaysALink) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    fs::create_directory(folder.path / "images");
    keep_earlier_image(folder.path / "images/real.vz");
    fs::create_symlink("images/real.vz", folder.path / "link.vz");
    const ToolRun run = kelmtok({"prog.bas", "link.vz"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(fs::is_symlink(folder.path / "link.vz"));
    EXPECT_EQ(read_file(folder.path / "images/real.vz"), image_named("PROG"));
    EXPECT_EQ(mode_of(folder.path / "images/real.vz"), mode_0640);
    EXPECT_EQ(folder_listing(folder.path / "images"), std::vector<std::string>{"real.vz"});

    // A link to a file not there yet: the file is made where it points.
    fs::create_symlink("images/new.vz", folder.path / "dangling.vz");
    EXPECT_EQ(kelmtok({"prog.bas", "dangling.vz"}, folder.path).status, 0);
    EXPECT_TRUE(fs::is_symlink(folder.path / "dangling.vz"));
    EXPECT_EQ(read_file(folder.path / "images/new.vz"), image_named("PROG"));
}

TEST(Kelmtok, ReadOnlyImageIsRefused) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    write_file(folder.path / "prog.vz", earlier_image);
    fs::permissions(folder.path / "prog.vz",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root may write any file: the command then runs as nobody, in a folder
    // open to all, as a user whose file this is not.
    std::string command = KELMTOK_BINARY " prog.bas";
    if (geteuid() == 0) {
        const std::string unreachable = why_nobody_cannot_run(KELMTOK_BINARY);
        if (!unreachable.empty()) {
            GTEST_SKIP() << unreachable;
        }
        fs::permissions(folder.path, fs::perms::all);
        command = "exec setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
    }
    const ToolRun run = run_tool("/bin/sh", {"-c", command}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not create prog.vz\n");
    EXPECT_EQ(read_file(folder.path / "prog.vz"), earlier_image);
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"prog.bas", "prog.vz"}));
}

// A run stopped while it waits for more of its input (here a FIFO whose
// writer stays silent) removes its temporary file and ends by the signal.
TEST(Kelmtok, SignalLeavesTheEarlierImage) {
    ScratchFolder folder;
    const fs::path fifo = folder.path / "slow.bas";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    keep_earlier_image(folder.path / "out.vz");
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.path.c_str()) == 0) {
            execl(KELMTOK_BINARY, KELMTOK_BINARY, "slow.bas", "out.vz", nullptr);
        }
        _exit(127);
    }
    // Opening the write end waits for the command to open the read end.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string first_line = "10 PRINT\r\n";
    ASSERT_EQ(write(writer, first_line.data(), first_line.size()),
              static_cast<ssize_t>(first_line.size()));
    // The temporary file appears once the command has opened its output.
    bool temp_seen = false;
    for (int wait = 0; wait < 500 && !temp_seen; ++wait) {
        for (const std::string& name : folder_listing(folder.path)) {
            temp_seen = temp_seen || name.rfind(".kelm-", 0) == 0;
        }
        if (!temp_seen) {
            usleep(10000);
        }
    }
    EXPECT_TRUE(temp_seen);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(read_file(folder.path / "out.vz"), earlier_image);
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"out.vz", "slow.bas"}));
}
#else
// These need POSIX permission bits, a POSIX shell, /proc, symbolic links,
// FIFOs or signals sent to another process: on Windows they skip.
TEST(Kelmtok, EarlierImageSurvivesEveryFailure) {
    GTEST_SKIP() << "the failures are made with /proc/self/mem, ulimit and a POSIX shell";
}

TEST(Kelmtok, ReplacedImageKeepsItsMode) {
    GTEST_SKIP() << "Windows has no POSIX permission bits";
}

TEST(Kelmtok, NewImageGetsTheUsualMode) {
    GTEST_SKIP() << "Windows has no umask";
}

TEST(Kelmtok, SymbolicLinkOutputStaysALink) {
    GTEST_SKIP() << "symbolic links: Windows lets only administrators make them";
}

TEST(Kelmtok, ReadOnlyImageIsRefused) {
    // Windows keeps "read-only" as the file's attribute, which is all that
    // std::filesystem changes there.
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    keep_earlier_image(folder.path / "prog.vz");
    fs::permissions(folder.path / "prog.vz", fs::perms::owner_write, fs::perm_options::remove);
    const ToolRun run = kelmtok({"prog.bas"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not create prog.vz\n");
    EXPECT_EQ(read_file(folder.path / "prog.vz"), earlier_image);
    EXPECT_EQ(mode_of(folder.path / "prog.vz") & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"prog.bas", "prog.vz"}));
    fs::permissions(folder.path / "prog.vz", fs::perms::owner_write, fs::perm_options::add);
}

TEST(Kelmtok, SignalLeavesTheEarlierImage) {
    GTEST_SKIP() << "Windows has no FIFOs and no SIGTERM from another process";
}
#endif

// The project's listings as a user converts them: silently, and the listing
// kelmlist makes of each image converts to the same records.
TEST(Kelmtok, FixturesConvertAndListBack) {
    for (const ListingText& listing : listing_texts(ListingSet::fixtures)) {
        ScratchFolder folder;
        write_file(folder.path / "prog.bas", listing.text);
        const ToolRun run = kelmtok({"prog.bas"}, folder.path);
        EXPECT_EQ(run.status, 0) << listing.name;
        EXPECT_EQ(run.errors, "") << listing.name;
        const ToolRun list = run_tool(KELMLIST_BINARY, {"prog.vz", "listed.bas"}, folder.path);
        EXPECT_EQ(list.status, 0) << listing.name << list.errors;
        EXPECT_EQ(kelmtok({"listed.bas", "again.vz"}, folder.path).status, 0) << listing.name;
        // The headers differ in the name only.
        EXPECT_EQ(read_file(folder.path / "again.vz").substr(header_size),
                  read_file(folder.path / "prog.vz").substr(header_size))
            << listing.name;
    }
}

}  // namespace

}  // namespace kelm
