// The kelmcheck command as a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// Writes small listings into a scratch folder, runs the kelmcheck program there and compares its
// exit status and both output streams with the text expected. Findings come on standard output; an
// unread listing or a wrong command line is told on standard error. The status is the worst
// outcome of the run: 0 for no finding or warnings alone, 1 for an error in a listing, 2 for an
// unread listing or a usage problem. The last tests go over the shipped examples and the shared
// listings.
ToolRun kelmcheck(const std::vector<std::string>& arguments, const fs::path& folder) {
    return run_tool(KELMCHECK_BINARY, arguments, folder);
}

const std::string clean = "10 PRINT \"HI\"\r\n20 GOTO 10\r\n";
const std::string warned = "10 PRINT MEM\r\n";  // runs from the image
const std::string wrong = "10 GOTO 30\r\n";     // no line 30

TEST(Kelmcheck, SilentAndZeroForACleanListing) {
    ScratchFolder folder;
    write_file(folder.path / "clean.bas", clean);
    const ToolRun run = kelmcheck({"clean.bas"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

TEST(Kelmcheck, WarningsAloneLeaveZero) {
    ScratchFolder folder;
    write_file(folder.path / "warned.bas", warned);
    const ToolRun run = kelmcheck({"warned.bas"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "warned.bas:1: warning: line 10: MEM runs from this image, but the machine cannot "
              "list or edit this line, and typed it is a syntax error\n");
    EXPECT_EQ(run.errors, "");
}

TEST(Kelmcheck, AnErrorInAnyListingGivesOne) {
    ScratchFolder folder;
    write_file(folder.path / "clean.bas", clean);
    write_file(folder.path / "wrong.bas", "\r\n" + wrong);
    // The faulty listing comes first: its status 1 must outlast the faultless one read after it.
    const ToolRun run = kelmcheck({"wrong.bas", "clean.bas"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "wrong.bas:2: error: line 10: GOTO 30: there is no line 30, and the machine stops "
              "with ?UNDEF'D STATEMENT ERROR; jump to a line the program has\n");
    EXPECT_EQ(run.errors, "");
}

TEST(Kelmcheck, AListingNotReadIsTwoAndTheOthersAreStillChecked) {
    ScratchFolder folder;
    write_file(folder.path / "wrong.bas", wrong);
    fs::create_directory(folder.path / "folder.bas");
    // The readable listing stands between the two others, so stopping at the first failure would
    // lose its finding.
    const ToolRun run = kelmcheck({"none.bas", "wrong.bas", "folder.bas"}, folder.path);
    // wrong.bas alone would give 1; the unread listings raise that to 2.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "none.bas not found\nfolder.bas is a folder\n");
    EXPECT_NE(run.output.find("wrong.bas:1: error:"), std::string::npos);
}

// Read as kelmtok reads them: an image given by mistake is no listing, and
// a UTF-16 listing is checked as its 8-bit twin (GOTO 30 in line 1).
TEST(Kelmcheck, ReadsListingsAsKelmtokReadsThem) {
    ScratchFolder folder;
    write_file(folder.path / "prog.vz", std::string("VZF0") + std::string(20, '\0'));
    // FF FE is the little-endian UTF-16 byte order mark. Each character follows low byte first
    // with a zero high byte, which is right because the listing is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    for (const char c : wrong) {
        utf16 += c;
        utf16 += '\0';
    }
    write_file(folder.path / "wide.bas", utf16);
    const ToolRun run = kelmcheck({"prog.vz", "wide.bas"}, folder.path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "prog.vz is a program image, not a listing (kelmlist lists it)\n");
    // rfind from position 0 can match at the start alone, so this asks whether the output begins
    // with the text.
    EXPECT_EQ(run.output.rfind("wide.bas:1: error: line 10: GOTO 30: there is no line 30", 0), 0U)
        << run.output;
}

TEST(Kelmcheck, UsageProblemsAreTwo) {
    ScratchFolder folder;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--frobnicate"}}) {
        const ToolRun run = kelmcheck(arguments, folder.path);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors.rfind("usage: kelmcheck listing...\n", 0), 0U) << run.errors;
    }
}

// Each line kelmtok refuses is an error in kelmtok's words, and the
// reading goes on: the lines after it are checked too.
TEST(Kelmcheck, LinesKelmtokRefusesAreErrors) {
    ScratchFolder folder;
    write_file(folder.path / "prog.bas",
               "10 PRINT\n20 A$=\"" + std::string(300, 'X') + "\"\n70000 END\n30 GOTO 40\n");
    const ToolRun run = kelmcheck({"prog.bas"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    const std::string refusals =
        "prog.bas:2: error: line 20 (line 2 of the file) does not fit one line record (306 "
        "bytes; 254 at most); split it\n"
        "prog.bas:3: error: line number 70000 (line 3 of the file) is above 65535\n";
    EXPECT_EQ(run.output.substr(0, refusals.size()), refusals);
    EXPECT_EQ(run.output.find("prog.bas:4: error: line 30: GOTO 40: there is no line 40"),
              refusals.size())
        << run.output;
}

TEST(Kelmcheck, HelpAndVersionOnStandardOutput) {
    ScratchFolder folder;
    for (const std::string option : {"-h", "--help"}) {
        const ToolRun help = kelmcheck({option}, folder.path);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind("usage: kelmcheck listing...\n", 0), 0U);
        EXPECT_EQ(help.errors, "");
    }
    const ToolRun version = kelmcheck({"--version"}, folder.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "kelmcheck " KELMTOK_VERSION "\n");
}

// What the project ships runs on the machine as it means: kelmcheck finds
// nothing to say about it.
TEST(Kelmcheck, ExamplesHaveNoFinding) {
    std::vector<std::string> examples;
    for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() == ".bas") {
            // u8string returns a std::string up to C++17; from C++20 on it returns another type
            // and this line would not compile.
            examples.push_back(entry.path().u8string());
        }
    }
    // With no example the command would run without arguments and end as a usage problem, which
    // would hide the cause.
    ASSERT_FALSE(examples.empty());
    ScratchFolder folder;
    const ToolRun run = kelmcheck(examples, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

// The shared listings are checked without a crash, each within a sane count
// of findings: at most a few for each of its lines.
TEST(SharedListings, KelmcheckRunsOverEach) {
    const fs::path listings = LISTINGS_DIR;
    if (!fs::is_directory(listings)) {
        GTEST_SKIP() << "no shared listings beside the tree";
    }
    ScratchFolder folder;
    std::size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(listings)) {
        if (entry.path().extension() != ".bas") {
            continue;
        }
        const ToolRun run = kelmcheck({entry.path().string()}, folder.path);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << entry.path();
        EXPECT_EQ(run.errors, "") << entry.path();
        const std::string text = read_file(entry.path());
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const auto findings =
            static_cast<std::size_t>(std::count(run.output.begin(), run.output.end(), '\n'));
        // Ten line ends allow 44 findings. The extra 4 leave room for a last line without a line
        // end, which the count misses.
        EXPECT_LE(findings, 4 * lines + 4) << entry.path();
        ++checked;
    }
    EXPECT_GT(checked, 0U);
}

}  // namespace

}  // namespace kelm
