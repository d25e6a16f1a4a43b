/*
 * Parses lists of words with parse_disk_command_line and checks both the DiskOptions it fills and
 * the text it returns. An empty text means the words were accepted; otherwise it is the whole
 * message, with prefix, usage hint and newline. Each parse gets its own DiskOptions, so nothing
 * set by one command can satisfy a check on another.
 */
#include "commands/disk_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelm {

namespace {

TEST(DiskCommandLine, ReadsEachCommandsWords) {
    DiskOptions dir;
    EXPECT_EQ(parse_disk_command_line({"dir", "--all", "d.dsk"}, dir), "");
    EXPECT_EQ(dir.command, DiskCommand::dir);
    EXPECT_EQ(dir.disk, "d.dsk");
    EXPECT_TRUE(dir.all);

    DiskOptions extract;
    // The option and its folder stand between two names: "out" must go to folder and not into
    // names, and A and B must keep their order.
    EXPECT_EQ(parse_disk_command_line({"extract", "d.dsk", "A", "-d", "out", "B"}, extract), "");
    EXPECT_EQ(extract.names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(extract.folder, "out");

    DiskOptions joined;
    EXPECT_EQ(parse_disk_command_line({"extract", "--folder=out", "d.dsk", "--", "-X"}, joined),
              "");
    EXPECT_EQ(joined.folder, "out");
    EXPECT_EQ(joined.names, (std::vector<std::string>{"-X"}));

    DiskOptions add;
    EXPECT_EQ(parse_disk_command_line({"add", "d.dsk", "g.vz", "--name=Game"}, add), "");
    EXPECT_EQ(add.command, DiskCommand::add);
    EXPECT_EQ(add.names, (std::vector<std::string>{"g.vz"}));
    EXPECT_TRUE(add.named);
    EXPECT_EQ(add.name, "Game");

    DiskOptions help;
    // Without -h a lone "dir" is an error, as it lacks a disk image; with it the command becomes
    // help and no image is asked for.
    EXPECT_EQ(parse_disk_command_line({"dir", "-h"}, help), "");
    EXPECT_EQ(help.command, DiskCommand::help);
}

struct UsageCase {
    std::vector<std::string> arguments;
    const char* error;  // before " (kelmdisk --help shows how to use it)"
};

TEST(DiskCommandLine, SaysWhatIsWrong) {
    const UsageCase cases[] = {
        {{"dir"}, "a disk image is needed"},
        {{"dir", "d.dsk", "x"}, "too many arguments"},
        {{"new", "d.dsk", "--all"}, "--all goes with dir and extract"},
        {{"dir", "d.dsk", "-d", "out"}, "-d goes with extract"},
        {{"extract", "d.dsk", "-d"}, "-d needs a folder"},
        {{"extract", "d.dsk", "-d", "-"}, "-d - writes one file to standard output: name one"},
        {{"remove", "d.dsk", "A", "B"}, "remove takes one name"},
        {{"add", "d.dsk"}, "an image to add is needed"},
        {{"add", "d.dsk", "g.vz", "--name", ""}, "--name takes a name of 1 to 8 characters"},
        {{"dir", "d.dsk", "--list"}, "unknown option --list"},
    };
    for (const UsageCase& c : cases) {
        DiskOptions options;
        // The last word labels a failure, so a case needs at least one word: back() on an empty
        // vector is undefined.
        EXPECT_EQ(parse_disk_command_line(c.arguments, options),
                  std::string("kelmdisk: ") + c.error + " (kelmdisk --help shows how to use it)\n")
            << c.arguments.back();
    }
}

}  // namespace

}  // namespace kelm
