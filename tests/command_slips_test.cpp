// The slips a user makes at the command line (a glob that matches several
// files, two names swapped, an image given where a listing is asked for,
// folders with dots in their names, a listing saved as UTF-16) and the
// switches kelmlist takes: each case runs in a fresh folder and checks that
// no file changes but the one asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// 10 PRINT "HI", 20 END. Records: PRINT is token 0xB2, END 0x80; links
// 0x7AE9 + 4 + 7 = 0x7AF4, then + 6 = 0x7AFA.
const std::string listing = "10 PRINT \"HI\"\r\n20 END\r\n";
const std::string records("\xF4\x7A\x0A\x00\xB2 \"HI\"\x00\xFA\x7A\x14\x00\x80\x00\x00\x00", 19);

// The same with a byte above 0x7F: an e with an acute accent, 0xE9 in
// Latin-1, which upper-casing leaves alone.
const std::string accented_listing = "10 PRINT \"H\xE9\"\r\n20 END\r\n";
const std::string accented_records(
    "\xF4\x7A\x0A\x00\xB2 \"H\xE9\"\x00\xFA\x7A\x14\x00\x80\x00\x00\x00", 19);

std::string header(const std::string& name) {
    return "VZF0" + name + std::string(17 - name.size(), '\0') + "\xF0\xE9\x7A";
}

std::string image_named(const std::string& name) {
    return header(name) + records;
}

// Text as UTF-16 with its byte-order mark; each character given as its
// code (below 0x10000).
std::string utf16(const std::vector<unsigned>& characters, bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const unsigned c : characters) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::vector<unsigned> characters_of(const std::string& latin1) {
    std::vector<unsigned> characters;
    for (const char c : latin1) {
        characters.push_back(static_cast<unsigned char>(c));
    }
    return characters;
}

// Line 2 holds a euro sign, U+20AC.
std::vector<unsigned> with_euro_in_line(int line, const std::string& line_end) {
    std::string text;
    for (int i = 1; i < line; ++i) {
        text += std::to_string(i * 10) + " REM" + line_end;
    }
    std::vector<unsigned> characters = characters_of(text + "99 PRINT \"");
    characters.push_back(0x20AC);
    const std::vector<unsigned> rest = characters_of("\"" + line_end);
    characters.insert(characters.end(), rest.begin(), rest.end());
    return characters;
}

const char* const kelmtok = KELMTOK_BINARY;
const char* const kelmlist = KELMLIST_BINARY;

using Files = std::map<std::string, std::string>;  // name: bytes; a name ending in / a folder

// What standard output shows: the bytes of a listing, or text (its lines
// end in CR LF on Windows, and are compared as on POSIX systems), whole or
// only how it begins.
enum class Shown { bytes, text, text_start };

struct SlipCase {
    const char* what;
    const char* binary;
    std::vector<std::string> arguments;
    std::string errors;
    std::string output;  // on standard output
    std::string input;   // a file of the folder given on standard input, if any
    Files files;         // the folder before the run
    Files made;          // the files the run writes, and nothing else changes
    int status;
    Shown shown;
};

// A case, in the order the table reads: what the folder holds, the run,
// what it says and makes.
SlipCase slip(const char* what, const char* binary, Files files, std::vector<std::string> arguments,
              int status, std::string errors, Files made, std::string output = "",
              Shown shown = Shown::bytes, std::string input = "") {
    return {what,
            binary,
            std::move(arguments),
            std::move(errors),
            std::move(output),
            std::move(input),
            std::move(files),
            std::move(made),
            status,
            shown};
}

void PrintTo(const SlipCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string too_many_kelmtok =
    "too many file names: kelmtok takes one listing and an optional output name; run it once for "
    "each file\n";
const std::string too_many_kelmlist =
    "too many file names: kelmlist takes one image and an optional listing name; run it once for "
    "each file\n";

const SlipCase slip_cases[] = {
    // Globs.
    slip("kelmtok glob of two listings", kelmtok, {{"a.bas", listing}, {"b.bas", listing}},
         {"a.bas", "b.bas"}, 1, "b.bas is not a program image; not replaced\n", {}),
    slip("kelmtok glob of three listings", kelmtok,
         {{"a.bas", listing}, {"b.bas", listing}, {"c.bas", listing}}, {"a.bas", "b.bas", "c.bas"},
         1, too_many_kelmtok, {}),
    slip("kelmlist glob of two images", kelmlist,
         {{"a.vz", image_named("A")}, {"b.vz", image_named("B")}}, {"a.vz", "b.vz"}, 1,
         "b.vz is a program image; not replaced\n", {}),
    slip("kelmlist glob of three images", kelmlist,
         {{"a.vz", image_named("A")}, {"b.vz", image_named("B")}, {"c.vz", image_named("C")}},
         {"a.vz", "b.vz", "c.vz"}, 1, too_many_kelmlist, {}),
    slip("kelmlist glob of two images with the other magics", kelmlist,
         {{"a.vz", image_named("A")}, {"b.vz", "VZFO" + image_named("B").substr(4)}},
         {"a.vz", "b.vz"}, 1, "b.vz is a program image; not replaced\n", {}),
    // Swapped arguments, and an image alone.
    slip("kelmtok swapped arguments", kelmtok,
         {{"prog.bas", listing}, {"prog.vz", image_named("PROG")}}, {"prog.vz", "prog.bas"}, 1,
         "prog.vz is a program image, not a listing (kelmlist lists it)\n", {}),
    slip(
        "kelmtok swapped arguments, the image an old one", kelmtok,
        {{"prog.bas", listing}, {"prog.vz", std::string("  \0\0", 4) + image_named("P").substr(4)}},
        {"prog.vz", "prog.bas"}, 1,
        "prog.vz is a program image, not a listing (kelmlist lists it)\n", {}),
    slip("kelmtok an image alone", kelmtok, {{"prog.vz", image_named("PROG")}}, {"prog.vz"}, 1,
         "prog.vz is a program image, not a listing (kelmlist lists it)\n", {}),
    slip("kelmlist swapped arguments", kelmlist,
         {{"prog.bas", listing}, {"prog.vz", image_named("PROG")}}, {"prog.bas", "prog.vz"}, 1,
         "prog.vz is a program image; not replaced\n", {}),
    slip("kelmtok output over a file of another kind", kelmtok,
         {{"prog.bas", listing}, {"notes.txt", "my notes"}}, {"prog.bas", "notes.txt"}, 1,
         "notes.txt is not a program image; not replaced\n", {}),
    // What may be replaced.
    slip("kelmtok replaces an image", kelmtok,
         {{"prog.bas", listing}, {"prog.vz", image_named("OLD") + "more"}}, {"prog.bas"}, 0, "",
         {{"prog.vz", image_named("PROG")}}),
    slip("kelmtok replaces an empty file", kelmtok, {{"prog.bas", listing}, {"out.bin", ""}},
         {"prog.bas", "out.bin"}, 0, "", {{"out.bin", image_named("PROG")}}),
    slip("kelmlist replaces a listing", kelmlist,
         {{"prog.vz", image_named("PROG")}, {"prog.bas", "10 REM OLD\r\n"}},
         {"prog.vz", "prog.bas"}, 0, "", {{"prog.bas", listing}}),
    // Folder names with dots.
    slip("kelmtok folder name with a dot", kelmtok,
         {{"my.games/", ""}, {"my.games/pacman", listing}, {"my.vz", image_named("OTHER")}},
         {"my.games/pacman"}, 0, "", {{"my.games/pacman.vz", image_named("MY")}}),
    slip("kelmtok dots in two folder names", kelmtok,
         {{"a.b/", ""}, {"a.b/c.d/", ""}, {"a.b/c.d/game.bas", listing}}, {"a.b/c.d/game.bas"}, 0,
         "", {{"a.b/c.d/game.vz", image_named("A")}}),
    slip("kelmtok output in a folder with a dot", kelmtok,
         {{"p.bas", listing}, {"dir.d/", ""}, {"dir.vz", image_named("OTHER")}},
         {"p.bas", "dir.d/out"}, 0, "", {{"dir.d/out.vz", image_named("P")}}),
    slip("kelmtok dot slash name", kelmtok, {{"pacman", listing}}, {"./pacman"}, 0, "",
         {{"pacman.vz", image_named("")}}),
    slip("kelmtok dot slash output", kelmtok, {{"p.bas", listing}}, {"p.bas", "./out"}, 0, "",
         {{"out.vz", image_named("P")}}),
    // An output that ends in a slash names a folder.
    slip("kelmtok output ending in a slash", kelmtok, {{"p.bas", listing}, {"out/", ""}},
         {"p.bas", "out/"}, 0, "", {{"out/p.vz", image_named("P")}}),
    slip("kelmtok output folder with a dot, input in a folder", kelmtok,
         {{"src.d/", ""}, {"src.d/p.bas", listing}, {"out.d/", ""}}, {"src.d/p.bas", "out.d/"}, 0,
         "", {{"out.d/p.vz", image_named("SRC")}}),
    slip("kelmtok output folder named without a slash", kelmtok, {{"p.bas", listing}, {"out/", ""}},
         {"p.bas", "out"}, 0, "", {{"out.vz", image_named("P")}}),
    slip("kelmtok output ending in a slash, no such folder", kelmtok, {{"p.bas", listing}},
         {"p.bas", "none/"}, 1, "could not create none/p.vz\n", {}),
    // UTF-16 listings.
    slip("kelmtok UTF-16 little-endian", kelmtok,
         {{"prog.bas", utf16(characters_of(accented_listing), false)}}, {"prog.bas"}, 0, "",
         {{"prog.vz", header("PROG") + accented_records}}),
    slip("kelmtok UTF-16 big-endian", kelmtok,
         {{"prog.bas", utf16(characters_of(accented_listing), true)}}, {"prog.bas"}, 0, "",
         {{"prog.vz", header("PROG") + accented_records}}),
    slip(
        "kelmtok UTF-16 little-endian beyond 0xFF", kelmtok,
        {{"prog.bas", utf16(with_euro_in_line(2, "\r\n"), false)}, {"prog.vz", image_named("OLD")}},
        {"prog.bas"}, 1, "prog.bas is UTF-16 text with a character beyond 0xFF in line 2\n", {}),
    slip("kelmtok UTF-16 big-endian beyond 0xFF, lines ended by LF", kelmtok,
         {{"prog.bas", utf16(with_euro_in_line(3, "\n"), true)}}, {"prog.bas"}, 1,
         "prog.bas is UTF-16 text with a character beyond 0xFF in line 3\n", {}),
    slip("kelmtok UTF-16 big-endian beyond 0xFF, lines ended by CR", kelmtok,
         {{"prog.bas", utf16(with_euro_in_line(4, "\r"), true)}}, {"prog.bas"}, 1,
         "prog.bas is UTF-16 text with a character beyond 0xFF in line 4\n", {}),
    // kelmlist's switches.
    slip("kelmlist standard input", kelmlist, {{"game.vz", image_named("GAME")}}, {"-"}, 0, "", {},
         listing, Shown::bytes, "game.vz"),
    slip("kelmlist standard input to a file", kelmlist, {{"game.vz", image_named("GAME")}},
         {"-", "game.bas"}, 0, "", {{"game.bas", listing}}, "", Shown::bytes, "game.vz"),
    slip("kelmlist standard input not an image", kelmlist, {{"game.bas", listing}}, {"-"}, 1,
         "standard input is not a basic image\n", {}, "", Shown::bytes, "game.bas"),
    slip("kelmlist help", kelmlist, {{"game.vz", image_named("GAME")}},
         {"--help", "game.vz", "game.bas"}, 0, "", {},
         "usage: kelmlist image_filename [listing_filename]\n\tlist basic image as text file\n",
         Shown::text_start),
    slip("kelmlist h", kelmlist, {}, {"-h"}, 0, "", {},
         "usage: kelmlist image_filename [listing_filename]\n\tlist basic image as text file\n",
         Shown::text_start),
    slip("kelmlist version", kelmlist, {}, {"--version"}, 0, "", {},
         "kelmlist " KELMTOK_VERSION "\n", Shown::text),
    slip("kelmlist unknown option", kelmlist, {{"game.vz", image_named("GAME")}},
         {"--list", "game.vz"}, 1,
         "kelmlist: unknown option --list (kelmlist --help shows how to use it)\n", {}),
    slip("kelmlist name after the end of options", kelmlist, {{"-game.vz", image_named("GAME")}},
         {"--", "-game.vz"}, 0, "", {}, listing),
    slip("kelmlist no argument after the end of options", kelmlist, {}, {"--"}, 1,
         "usage: kelmlist image_filename [listing_filename]\n\tlist basic image as text file\n",
         {}),
    // A folder as input.
    slip("kelmlist folder as input", kelmlist, {{"game.vz/", ""}}, {"game.vz"}, 1,
         "game.vz is a folder\n", {}),
    slip("kelmtok folder as input", kelmtok, {{"game.bas/", ""}, {"game.vz", image_named("OLD")}},
         {"game.bas"}, 1, "game.bas is a folder\n", {}),
};

// Every file and folder below root, by its name from root, with its bytes.
Files snapshot(const fs::path& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_u8string();
        if (entry.is_directory()) {
            files[name + "/"] = "";
        } else {
            files[name] = read_file(entry.path());
        }
    }
    return files;
}

class SlipTest : public testing::TestWithParam<SlipCase> {};

TEST_P(SlipTest, OnlyTheFileAskedForChanges) {
    const SlipCase& c = GetParam();
    ScratchFolder folder;
    for (const auto& [name, bytes] : c.files) {
        if (name.back() == '/') {
            fs::create_directories(folder.path / fs::u8path(name));
        } else {
            write_file(folder.path / fs::u8path(name), bytes);
        }
    }
    const fs::path input = c.input.empty() ? fs::path() : folder.path / fs::u8path(c.input);
    const ToolRun run = run_tool(c.binary, c.arguments, folder.path, input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.errors);
    std::string output = run.output;
    if (on_windows && c.shown != Shown::bytes) {
        output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    }
    if (c.shown == Shown::text_start) {
        output = output.substr(0, c.output.size());
    }
    EXPECT_EQ(output, c.output);
    Files expected = c.files;
    for (const auto& [name, bytes] : c.made) {
        expected[name] = bytes;
    }
    EXPECT_EQ(snapshot(folder.path), expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, SlipTest, testing::ValuesIn(slip_cases), CaseName());

}  // namespace

}  // namespace kelm
