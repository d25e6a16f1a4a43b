// The kelmtok command as a user runs it: arguments, messages, exit status,
// and the files it creates or leaves alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(Commands, CliTest, testing::ValuesIn(cli_cases),
                         [](const testing::TestParamInfo<CliCase>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != 0; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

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
        write_file(folder.path / "sub" / c.input, program);
        const ToolRun run = kelmtok({c.input}, folder.path / "sub");
        EXPECT_EQ(run.status, 0) << c.input;
        EXPECT_EQ(run.errors, "") << c.input;
        EXPECT_EQ(read_file(folder.path / "sub" / c.output), image_named(c.name)) << c.input;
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
    fs::create_symlink("a.bas", folder.path / "soft.vz");
    for (const char* output : {"hard.vz", "soft.vz"}) {
        const ToolRun run = kelmtok({"a.bas", output}, folder.path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors,
                  "could not create " + std::string(output) + ": it is the input file\n");
        EXPECT_EQ(read_file(folder.path / "a.bas"), program);
    }
    // The same through a link given as the input.
    const ToolRun run = kelmtok({"soft.vz"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(folder.path / "a.bas"), program);
}

TEST(Kelmtok, FullDeviceIsAFailure) {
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

}  // namespace
