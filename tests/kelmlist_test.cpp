// The kelmlist command as a user runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// 10 PRINT "HI", 20 END: links 0x7AE9 + 4 + 7 = 0x7AF4, then + 6 = 0x7AFA.
const std::string header("VZF0GAME\0\0\0\0\0\0\0\0\0\0\0\0\0\xF0\xE9\x7A", 24);
// Two records, each a link to the next, the line number, the text and a zero, with numbers low
// byte first. 0xB2 is PRINT and 0x80 is END. The length 17 (11 + 6) is given because the bytes
// contain zeros, at which a plain literal would end.
const std::string records("\xF4\x7A\x0A\x00\xB2 \"HI\"\x00\xFA\x7A\x14\x00\x80\x00", 17);
// The two zeros are the end marker, where the last link, 0x7AFA, points. Tests that need an image
// cut short use header + records without them.
const std::string image = header + records + std::string(2, '\0');
const std::string listing = "10 PRINT \"HI\"\r\n20 END\r\n";

// Carriage returns are left in the output, since the listing's line ends are \r\n and are compared
// too.
ToolRun kelmlist(const std::vector<std::string>& arguments, const fs::path& folder) {
    return run_tool(KELMLIST_BINARY, arguments, folder);
}

TEST(Kelmlist, ListsToStandardOutput) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    const ToolRun run = kelmlist({"game.vz"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, listing);
}

TEST(Kelmlist, DashAsTheListingIsStandardOutput) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    const ToolRun run = kelmlist({"game.vz", "-"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, listing);
    // No file named - may appear beside the image.
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{"game.vz"});
}

// As a collection holds one: saved under "VCF0", otherwise a BASIC image's
// header (type 0xF0, start 0x7AE9); listed as its bytes, with a word of it.
TEST(Kelmlist, UnknownMagicIsListedAsMachineCode) {
    ScratchFolder folder;
    // substr(4) drops the old magic and keeps everything after it, so the magic is all that
    // differs from a good image.
    write_file(folder.path / "odd.vz", "VCF0" + image.substr(4));
    const ToolRun run = kelmlist({"odd.vz"}, folder.path);
    EXPECT_EQ(run.status, 0);
    // This is a remark and no failure: the status stays 0 while the text goes to standard error.
    EXPECT_EQ(run.errors, "odd.vz: unknown magic \"VCF0\"; listed as a machine-code image\n");
    EXPECT_NE(run.output.find("\tORG 0x7AE9\n"), std::string::npos) << run.output;
    // The literal is split because a \x escape takes every hex digit after it, and C, F and 0 are
    // hex digits. In the message the unprintable byte shows as \x01.
    write_file(folder.path / "bad.vz",
               "\x01"
               "CF0" +
                   image.substr(4));
    const ToolRun odd = kelmlist({"bad.vz"}, folder.path);
    EXPECT_EQ(odd.errors, "bad.vz: unknown magic \"\\x01CF0\"; listed as a machine-code image\n");
}

TEST(Kelmlist, ListsToAFile) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    write_file(folder.path / "game.bas", "old contents");
    const ToolRun run = kelmlist({"game.vz", "game.bas"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(read_file(folder.path / "game.bas"), listing);
}

TEST(Kelmlist, ListsMachineCodeAsAssembly) {
    // JP 0x8000 at 0x8000, to a file.
    ScratchFolder folder;
    // 24 bytes of header and 3 of code: C3 is JP, then its target 0x8000, low byte first.
    write_file(folder.path / "loop.vz",
               std::string("VZF0LOOP\0\0\0\0\0\0\0\0\0\0\0\0\0\xF1\x00\x80\xC3\x00\x80", 27));
    const ToolRun run = kelmlist({"loop.vz", "loop.asm"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    const std::string listing = read_file(folder.path / "loop.asm");
    EXPECT_EQ(listing.substr(0, 7), "; LOOP\n");
    // The jump goes to its own address, so that address gets a label, and the operand names the
    // label instead of the number. What follows the operand on the line is not compared.
    EXPECT_NE(listing.find("\tORG 0x8000\n\nL8000:\n\tJP L8000 "), std::string::npos) << listing;
}

TEST(Kelmlist, RoundTripThroughBothCommands) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    EXPECT_EQ(kelmlist({"game.vz", "game.bas"}, folder.path).status, 0);
    EXPECT_EQ(run_tool(KELMTOK_BINARY, {"game.bas", "again.vz"}, folder.path).status, 0);
    // Whole files are compared, header included: the name must be GAME again although this image
    // is called again.vz.
    EXPECT_EQ(read_file(folder.path / "again.vz"), image);
}

struct FailureCase {
    const char* what;
    std::string image;  // written as game.vz unless empty
    std::vector<std::string> arguments;
    std::string errors;
    // What was already listed when the fault was met. It stays on standard output, but with a
    // listing file named nothing is printed.
    std::string output;
    // The names in the folder after the run; a listing that failed must not be among them.
    std::vector<std::string> after;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

// The broken chain has 0x7A00 as its second link, which points back below the start; that record
// begins at offset 24 + 11 = 35. The code image starts at 0xFFF0 with 16 bytes, and the sum
// 0x10000 is one more than 16 bits hold. The cut header has 23 of its 24 bytes. ./game.vz is
// another spelling of the input's name, so comparing the two names as text would not find the
// clash.
const FailureCase failure_cases[] = {
    {"no argument",
     "",
     {},
     "usage: kelmlist image_filename [listing_filename]\n\tlist basic image as text file\n",
     "",
     {}},
    {"missing image", "", {"none.vz"}, "none.vz not found\n", "", {}},
    {"not an image", "VZF1", {"game.vz"}, "game.vz is not a basic image\n", "", {"game.vz"}},
    {"broken chain",
     header + records.substr(0, 11) + std::string("\x00\x7A\x14\x00\x80\x00", 6),
     {"game.vz"},
     "game.vz: broken line chain at offset 35\n",
     "10 PRINT \"HI\"\r\n",
     {"game.vz"}},
    {"no end marker",
     header + records,
     {"game.vz"},
     "game.vz: image ends before its end marker\n",
     listing,
     {"game.vz"}},
    {"broken image leaves no listing file",
     header + records,
     {"game.vz", "out.bas"},
     "game.vz: image ends before its end marker\n",
     "",
     {"game.vz"}},
    {"machine code past 0xFFFF",
     std::string("VZF0CODE\0\0\0\0\0\0\0\0\0\0\0\0\0\xF1\xF0\xFF", 24) + std::string(16, '\0'),
     {"game.vz"},
     "game.vz: machine code passes address 0xFFFF (start plus length must fit in 16 bits)\n",
     "",
     {"game.vz"}},
    {"machine code past 0xFFFF leaves no listing file",
     std::string("VZF0CODE\0\0\0\0\0\0\0\0\0\0\0\0\0\xF1\xF0\xFF", 24) + std::string(16, '\0'),
     {"game.vz", "game.asm"},
     "game.vz: machine code passes address 0xFFFF (start plus length must fit in 16 bits)\n",
     "",
     {"game.vz"}},
    {"machine code header cut short",
     std::string("VZF0CODE\0\0\0\0\0\0\0\0\0\0\0\0\0\xF1\x00", 23),
     {"game.vz", "game.asm"},
     "game.vz is not a basic image\n",
     "",
     {"game.vz"}},
    {"listing over the image",
     image,
     {"game.vz", "./game.vz"},
     "could not create ./game.vz: it is the input file\n",
     "",
     {"game.vz"}},
    {"listing in a missing folder",
     image,
     {"game.vz", "no/out.bas"},
     "could not create no/out.bas\n",
     "",
     {"game.vz"}},
};

class KelmlistFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(KelmlistFailure, OneMessageAndStatusOne) {
    const FailureCase& c = GetParam();
    ScratchFolder folder;
    if (!c.image.empty()) {
        write_file(folder.path / "game.vz", c.image);
    }
    const ToolRun run = kelmlist(c.arguments, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(folder_listing(folder.path), c.after);
    if (!c.image.empty()) {
        // Matters most where the listing was aimed at the image itself: the refusal has to come
        // before the file is opened for writing.
        EXPECT_EQ(read_file(folder.path / "game.vz"), c.image);
    }
}

// CaseName() supplies the test names in place of numbers; GoogleTest needs them to differ from
// case to case.
INSTANTIATE_TEST_SUITE_P(Commands, KelmlistFailure, testing::ValuesIn(failure_cases), CaseName());

TEST(Kelmlist, FullDeviceIsAFailure) {
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    // /dev/full opens like any file and fails on writing with no space left, so this reaches the
    // failure that comes after a successful open.
    fs::create_symlink("/dev/full", folder.path / "full.bas");
    const ToolRun run = kelmlist({"game.vz", "full.bas"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not write full.bas\n");
    // The link must be neither removed in the tidying after a failure nor replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(folder.path / "full.bas"));
}

TEST(Kelmlist, BrokenImageKeepsAnEarlierListing) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", header + records);  // no end marker
    write_file(folder.path / "game.bas", "10 REM THE EARLIER LISTING\r\n");
    const ToolRun run = kelmlist({"game.vz", "game.bas"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "game.vz: image ends before its end marker\n");
    EXPECT_EQ(read_file(folder.path / "game.bas"), "10 REM THE EARLIER LISTING\r\n");
    // Nothing new may stay in the folder, such as a part-written listing under another name.
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"game.bas", "game.vz"}));
}

#ifndef _WIN32
// In a folder that takes no new file the earlier listing is written over
// only once the new one is whole.
TEST(Kelmlist, ClosedFolderKeepsTheEarlierListingOnFailure) {
    // An empty answer means the command can be run this way; otherwise the text is the reason
    // shown for skipping.
    const std::string unreachable = why_nobody_cannot_run(KELMLIST_BINARY);
    if (!unreachable.empty()) {
        GTEST_SKIP() << unreachable;
    }
    ScratchFolder folder;
    write_file(folder.path / "broken.vz", header + records);  // no end marker
    write_file(folder.path / "game.vz", image);
    // Longer than the 23 bytes of the new listing, so a file written over without being shortened
    // would show a leftover tail.
    const std::string earlier = "10 REM THE EARLIER LISTING, LONGER THAN THE NEW ONE\r\n";
    write_file(folder.path / "game.bas", earlier);
    const ToolRun failed = run_in_closed_folder(KELMLIST_BINARY " broken.vz game.bas", folder.path);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.errors, "broken.vz: image ends before its end marker\n");
    EXPECT_EQ(read_file(folder.path / "game.bas"), earlier);

    // The same folder and target as before, now with a whole image. Success here shows that the
    // earlier listing could be written, so the first run kept it by choice.
    const ToolRun run = run_in_closed_folder(KELMLIST_BINARY " game.vz game.bas", folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_file(folder.path / "game.bas"), listing);
}
#endif

// An image whose link runs past the top of memory: the text length is not
// taken modulo 65536, so the chain is broken where the link is.
TEST(Kelmlist, LinkPastTheTopIsABrokenChain) {
    // Bytes 22 and 23 are the start address, low byte first, which becomes 0xFFFC.
    std::string high = header;
    high[22] = '\xFC';
    high[23] = '\xFF';
    ScratchFolder folder;
    // The record is 6 bytes long, so the next would be at 0xFFFC + 6 = 0x10002. Its link says
    // 0x0002, which agrees only when the sum wraps round. The literal is split before A because A
    // is a hex digit and would join the escape.
    write_file(folder.path / "high.vz", high + std::string("\x02\x00\x07\x00"
                                                           "A\x00\x00\x00",
                                                           8));
    const ToolRun run = kelmlist({"high.vz"}, folder.path);
    EXPECT_EQ(run.status, 1);
    // Offset 24 is the first record, right after the header, so no line is listed before the
    // fault.
    EXPECT_EQ(run.errors, "high.vz: broken line chain at offset 24\n");
    EXPECT_EQ(run.output, "");
}

}  // namespace

}  // namespace kelm
