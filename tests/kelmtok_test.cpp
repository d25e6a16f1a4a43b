// The kelmtok command as a user runs it: arguments, messages, exit status,
// and the files it creates or leaves alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "image_invariants.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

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
    {"further arguments ignored",
     {"prog.txt"},
     {"prog.txt", "out.bin", "more"},
     0,
     "",
     {"out.bin", "prog.txt"}},
    {"hidden name", {".hidden"}, {".hidden"}, 0, "", {".hidden", ".vz"}},
    {"name with a space", {"my prog.bas"}, {"my prog.bas"}, 0, "", {"my prog.bas", "my prog.vz"}},
    {"input is a folder", {"d.bas/"}, {"d.bas"}, 1, "d.bas not found\n", {"d.bas/"}},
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
    write_file(folder.path / "prog.vz", std::string(1000, 'x'));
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

TEST(Kelmtok, NullDeviceTakesTheImage) {
    // A device is written directly: nothing could be renamed over it.
    ScratchFolder folder;
    write_file(folder.path / "prog.bas", program);
    const ToolRun run = kelmtok({"prog.bas", on_windows ? "NUL" : "/dev/null"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{"prog.bas"});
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

// Inputs no listing should hold. Each converts, and the image keeps to the
// format; where the bytes are given, they are worked out by hand.
struct HostileInput {
    const char* what;
    std::string listing;
    std::size_t image_size;
    std::string records;  // everything between header and end marker, if given
};

std::string every_byte_value() {
    std::string bytes;
    for (int c = 0; c < 256; ++c) {
        bytes += static_cast<char>(c);
    }
    return bytes;
}

std::string every_byte_value_records() {
    // CR (13) ends the first line, Ctrl-Z (26) the second; the double quote
    // (34) opens a quoted run that no further byte closes, and the end of the
    // input ends it. The TAB at length 9 gives 7 spaces, squeezed to one; LF
    // stores nothing.
    std::string first = std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08 \x0B\x0C\x00", 13);
    std::string second;
    for (int c = 14; c < 26; ++c) {
        second += static_cast<char>(c);
    }
    second += '\0';
    std::string third;
    for (int c = 27; c < 256; ++c) {
        third += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    third += '\0';
    return std::string("\xFA\x7A\x01\x00", 4) + first +   // 0x7AE9 + 4 + 13
           std::string("\x0B\x7B\x02\x00", 4) + second +  // 0x7AFA + 4 + 13
           std::string("\xF5\x7B\x03\x00", 4) + third;    // 0x7B0B + 4 + 230
}

const HostileInput hostile_inputs[] = {
    {"only zero bytes", std::string(1000, '\0'), 24 + 6 + 2,
     std::string("\xEF\x7A\x01\x00\x93\x00", 6)},  // one blank line: REM
    {"every byte value", every_byte_value(), 24 + 17 + 17 + 234 + 2, every_byte_value_records()},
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

}  // namespace
