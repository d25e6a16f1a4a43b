// The kelmdisk command as a user runs it, on disks built by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "hand_disk.h"
#include "host_system.h"
#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// Builds disk images sector by sector, runs the kelmdisk program on them in a scratch folder and
// compares status, messages and the files left behind. Most tests start from fixture_disk, change
// a copy of it, write it with write_disk and run one command; the expected bytes of program images
// come from image_of. Listing lines are shared constants because extract prints the same line as
// dir and adds its result. Two tables drive the parameterized tests, one for the faults dir
// reports and one for commands that must leave the disk as it was.
ToolRun kelmdisk(const std::vector<std::string>& arguments, const fs::path& folder) {
    ToolRun run = run_tool(KELMDISK_BINARY, arguments, folder);
    // Standard output is a text stream on Windows, but for -d -.
    if (on_windows && (arguments.size() < 2 || arguments.back() != "-")) {
        // With -d - the output is the file itself, where a 0x0D may be data, so it is left alone.
        // The size is tested before back() is called, as one case runs with no arguments and
        // back() on an empty vector is undefined.
        run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    }
    run.errors.erase(std::remove(run.errors.begin(), run.errors.end(), '\r'), run.errors.end());
    return run;
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

void write_disk(const fs::path& path, const HandDisk& disk, const HandLayout& layout = {}) {
    write_file(path, text(hand_image(disk, layout)));
}

// A program image: magic, name padded with zeros to 17, type, start, data.
std::string image_of(const std::string& name, std::uint8_t type, std::uint16_t start,
                     const std::vector<std::uint8_t>& data) {
    std::string image = "VZF0" + name;
    // Magic 4 plus name 17 make 21, so the type lands at offset 21, the start address at 22 and
    // the data at 24. A name longer than 17 would be cut here.
    image.resize(21, '\0');
    image += static_cast<char>(type);
    // Low byte first: 0x7AE9 is written as E9 7A.
    image += static_cast<char>(start & 0xFF);
    image += static_cast<char>(start >> 8);
    return image + text(data);
}

// The second address is the one after the last byte: 0x7AE9 + 200 = 0x7BB1. A sector holds 126
// bytes of a file, so 200 bytes take two, with 74 in the second.
const std::string game_line = "BASIC    \"GAME\"      0x7AE9 0x7BB1     200 bytes    2 sectors";
// 126 bytes fill one sector exactly, the edge where a wrong rounding would ask for a second.
const std::string code_line = "binary   \"CODE\"      0x8000 0x807E     126 bytes    1 sector";
const std::string old_line = "deleted  \"OLD\"       0x7AE9 0x7AF3      10 bytes    1 sector";
const std::string label_line = "label    \"*:*DISK*\"";
// Tracks 1 to 39 have 16 sectors each, 624 in all; GAME takes 2 and CODE 1, which leaves 621, and
// 621 * 126 = 78246. The deleted file's sector counts as free.
const std::string free_line = "621 sectors free (78246 bytes)\n";

TEST(KelmdiskDir, ListsTheFilesAndTheFreeSectors) {
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", fixture_disk());
    const ToolRun run = kelmdisk({"dir", "d.dsk"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, game_line + "\n" + code_line + "\n" + free_line);
    const ToolRun all = kelmdisk({"dir", "d.dsk", "--all"}, folder.path);
    EXPECT_EQ(all.status, 0);
    // Directory order: OLD keeps its place between the two live files, and the label has an entry
    // of its own that plain dir leaves out.
    EXPECT_EQ(all.output, game_line + "\n" + old_line + "\n" + code_line + "\n" + label_line +
                              "\n" + free_line);
}

TEST(KelmdiskDir, SaysADeletedFilesSectorsAreReused) {
    HandDisk disk = fixture_disk();
    // Entry 1 is the deleted file. Its chain now starts at track 2 sector 15, which is CODE's
    // sector, so its old contents belong to a live file.
    hand_entry(disk, 1, 0x01, "OLD", 2, 15, 0x7AE9, 0x7AE9 + 10);
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", disk);
    const ToolRun run = kelmdisk({"dir", "--all", "d.dsk"}, folder.path);
    EXPECT_NE(run.output.find("deleted  \"OLD\"       0x7AE9 0x7AF3      10 bytes    1 sector  "
                              "its sectors reused\n"),
              std::string::npos)
        << run.output;
}

struct DirFaultCase {
    const char* what;
    HandDisk disk;
    int status;
    std::string line;  // among the lines before the free sectors'
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case is shown as raw bytes.
void PrintTo(const DirFaultCase& c, std::ostream* os) {
    *os << c.what;
}

// Gives each case its own changed copy of the fixture, so no case sees another's damage. The
// parameter is a plain function pointer: a lambda passed here cannot capture anything.
HandDisk changed(void (*change)(HandDisk&)) {
    HandDisk disk = fixture_disk();
    change(disk);
    return disk;
}

// The lengths are chosen against 126 bytes a sector: 0x8000 to 0x8100 is 256 bytes and needs 3
// sectors where the chain has 1; 0x7AE9 to 0x7B00 is 23 bytes and needs 1 where the chain has 2.
// TWO starts in GAME's second sector, TWIN in its first, so they cross at one sector and at two.
// The map has two bytes a track from track 1 on, so byte 4 belongs to track 3. Faults end with
// status 1; a sector left marked is a note and keeps 0.
const DirFaultCase dir_fault_cases[] = {
    {"a bad data sum", changed([](HandDisk& disk) { disk.bad_data_sum[hand_index(2, 15)] = true; }),
     1, "fault: track 2 sector 15: data sum wrong\n"},
    {"a bad ID sum", changed([](HandDisk& disk) { disk.bad_id_sum[hand_index(9, 9)] = true; }), 1,
     "fault: track 9 sector 9: ID sum wrong\n"},
    {"a short chain",
     changed([](HandDisk& disk) { hand_entry(disk, 2, 'B', "CODE", 2, 15, 0x8000, 0x8100); }), 1,
     "fault: \"CODE\": chain ends at track 2 sector 15 after 1 sector; its length needs 3\n"},
    {"a long chain",
     changed([](HandDisk& disk) { hand_entry(disk, 0, 'T', "GAME", 3, 5, 0x7AE9, 0x7B00); }), 1,
     "fault: \"GAME\": chain runs on at track 1 sector 0 past the 1 sector its length needs (2 "
     "in all)\n"},
    {"a crossing chain",
     changed([](HandDisk& disk) { hand_entry(disk, 4, 'B', "TWO", 1, 0, 0x9000, 0x9000 + 74); }), 1,
     "fault: \"TWO\": chain crosses \"GAME\" at track 1 sector 0\n"},
    {"two files sharing their sectors",
     changed([](HandDisk& disk) { hand_entry(disk, 4, 'T', "TWIN", 3, 5, 0x7AE9, 0x7AE9 + 200); }),
     1, "fault: \"TWIN\": chain crosses \"GAME\" at 2 sectors, the first track 3 sector 5\n"},
    {"a sector not marked", changed([](HandDisk& disk) { hand_sector(disk, 0, 15)[4] = 0; }), 1,
     "fault: \"GAME\": track 3 sector 5 not marked used in the map\n"},
    {"a file's sectors not marked",
     changed([](HandDisk& disk) { hand_sector(disk, 0, 15).fill(0); }), 1,
     "fault: \"GAME\": 2 sectors not marked used in the map, the first at track 3 sector 5\n"},
    {"a deleted file's sector still marked", changed([](HandDisk& disk) { hand_mark(disk, 5, 0); }),
     0, "note: 1 sector marked used hold no file (left by deleted files)\n"},
};

class KelmdiskDirFaults : public testing::TestWithParam<DirFaultCase> {};

TEST_P(KelmdiskDirFaults, SaysEachFault) {
    const DirFaultCase& c = GetParam();
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", c.disk);
    const ToolRun run = kelmdisk({"dir", "d.dsk"}, folder.path);
    EXPECT_EQ(run.status, c.status);
    // The newline in front makes the text start a line of its own. There is one to match, since
    // the files' lines come first.
    EXPECT_NE(run.output.find("\n" + c.line), std::string::npos) << run.output;
}

// No name generator is given, so the tests are numbered and the text from PrintTo tells which case
// failed.
INSTANTIATE_TEST_SUITE_P(Faults, KelmdiskDirFaults, testing::ValuesIn(dir_fault_cases));

TEST(KelmdiskDir, ReadsWhatACutShortDiskHolds) {
    ScratchFolder folder;
    std::string image = text(hand_image(fixture_disk()));
    // A sector takes 154 bytes in the image. The file holds a track's sectors in an order other
    // than by number, so the cut takes 10 and 5, while the message sorts them.
    image.resize(image.size() - std::size_t{2} * 154);  // track 39's sectors 10 and 5
    write_file(folder.path / "d.dsk", image);
    const ToolRun run = kelmdisk({"dir", "d.dsk"}, folder.path);
    EXPECT_EQ(run.status, 1);
    // The files are still listed and the free count is unchanged, because the directory and the
    // map lie on track 0, far from the cut.
    EXPECT_EQ(run.output, game_line + "\n" + code_line + "\n" +
                              "fault: d.dsk is cut short: 2 sectors missing\n"
                              "fault: track 39 sectors 5, 10 missing\n" +
                              free_line);
}

TEST(KelmdiskDir, SaysAWholeTrackIsMissingOnOneLine) {
    ScratchFolder folder;
    std::string image = text(hand_image(fixture_disk()));
    // Track 39, its padding, and the last byte of track 38's last sector (5).
    image.resize(image.size() - std::size_t{16} * 154 - 16 - 1);
    write_file(folder.path / "d.dsk", image);
    const ToolRun run = kelmdisk({"dir", "d.dsk"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("fault: d.dsk is cut short: 17 sectors missing\n"
                              "fault: track 38 sector 5 missing\n"
                              "fault: track 39 missing (all its sectors)\n"),
              std::string::npos)
        << run.output;
}

TEST(KelmdiskDir, RefusesWhatIsNoDisk) {
    ScratchFolder folder;
    write_file(folder.path / "g.vz", image_of("G", 0xF0, 0x7AE9, {0, 0}));
    write_file(folder.path / "t.txt", "10 PRINT\r\n");
    // A file that is no disk gives status 1, not 2, which this command keeps for a wrong command
    // line.
    const ToolRun image = kelmdisk({"dir", "g.vz"}, folder.path);
    EXPECT_EQ(image.status, 1);
    EXPECT_EQ(image.errors, "g.vz is a program image, not a disk image (kelmlist lists it)\n");
    const ToolRun other = kelmdisk({"dir", "t.txt"}, folder.path);
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.errors, "t.txt is not a disk image\n");
    const ToolRun missing = kelmdisk({"dir", "none.dsk"}, folder.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "none.dsk not found\n");
}

TEST(KelmdiskExtract, WritesEveryFileAsAnImage) {
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", fixture_disk(), {false, true, false, false});
    fs::create_directory(folder.path / "out");
    const ToolRun run = kelmdisk({"extract", "d.dsk", "-d", "out"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, game_line + "  ok  out/GAME.vz\n" + code_line + "  ok  out/CODE.vz\n");
    // What is written is a whole image with its header: a BASIC file gets type 0xF0, a binary one
    // 0xF1.
    EXPECT_EQ(read_file(folder.path / "out/GAME.vz"), image_of("GAME", 0xF0, 0x7AE9, game_bytes()));
    EXPECT_EQ(read_file(folder.path / "out/CODE.vz"), image_of("CODE", 0xF1, 0x8000, code_bytes()));
    // Again: the same files are there already; a different one is kept.
    write_file(folder.path / "out/CODE.vz", "mine");
    // The slash at the end must not be doubled in the names printed. GAME.vz has the same contents
    // and is not written again; CODE.vz differs, so the new copy takes the next name.
    const ToolRun again = kelmdisk({"extract", "d.dsk", "-d", "out/"}, folder.path);
    EXPECT_EQ(again.output,
              game_line + "  ok  same as out/GAME.vz\n" + code_line + "  ok  out/CODE-2.vz\n");
    EXPECT_EQ(read_file(folder.path / "out/CODE.vz"), "mine");
    EXPECT_EQ(folder_listing(folder.path / "out"),
              (std::vector<std::string>{"CODE-2.vz", "CODE.vz", "GAME.vz"}));
}

TEST(KelmdiskExtract, WritesTheFilesNamedAndDeletedOnes) {
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", fixture_disk());
    // Names are matched without regard to case, and --all may stand between them. The output
    // follows the order of the arguments: OLD comes before CODE in the directory, but after it
    // here.
    const ToolRun run = kelmdisk({"extract", "d.dsk", "code", "--all", "old"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, code_line + "  ok  CODE.vz\n" + old_line + "  ok  OLD.deleted.bin\n");
    // The deleted file comes out as its 10 bare bytes, with no image header.
    EXPECT_EQ(read_file(folder.path / "OLD.deleted.bin"), std::string(10, 0x55));
    const ToolRun missing = kelmdisk({"extract", "d.dsk", "NONE"}, folder.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "d.dsk: no file \"NONE\" on the disk\n");
}

TEST(KelmdiskExtract, WritesADataFilesBytes) {
    HandDisk disk;
    // Start and end are both 0 for this data file, so its length cannot come from the entry. It
    // comes from the chain: 2 sectors * 126 = 252 bytes.
    hand_entry(disk, 0, 'D', "SCORES", 4, 4, 0, 0);
    hand_file(disk, std::vector<std::uint8_t>(130, 0x33), {{4, 4}, {4, 2}});
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", disk);
    const ToolRun run = kelmdisk({"extract", "d.dsk"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "data     \"SCORES\"    0x0000 0x0000     252 bytes    2 sectors  ok  SCORES.bin\n");
    // The 130 bytes fill the first sector and 4 bytes of the second; the other 122 bytes of that
    // sector are written too, as zeros.
    EXPECT_EQ(read_file(folder.path / "SCORES.bin"),
              std::string(130, 0x33) + std::string(122, '\0'));
}

TEST(KelmdiskExtract, KeepsWhatADamagedFileHolds) {
    HandDisk disk = fixture_disk();
    // Track 1 sector 0 is GAME's second sector. It holds the file from byte 126 on, thus the 74
    // bytes at 0x7AE9 + 126 = 0x7B67.
    disk.bad_data_sum[hand_index(1, 0)] = true;
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", disk);
    const ToolRun run = kelmdisk({"extract", "d.dsk", "GAME"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              game_line + "  damaged at track 1 sector 0 (74 bytes at 0x7B67)  GAME.bad.vz\n");
    // Just the sum was spoilt, so the bytes are all there. The name with .bad in it keeps the copy
    // apart from a sound one.
    EXPECT_EQ(read_file(folder.path / "GAME.bad.vz"), image_of("GAME", 0xF0, 0x7AE9, game_bytes()));
}

TEST(KelmdiskExtract, WritesOneFileToStandardOutput) {
    ScratchFolder folder;
    write_disk(folder.path / "d.dsk", fixture_disk());
    // The dash has to be the last argument, as the wrapper looks there to decide whether the
    // output is binary.
    const ToolRun run = kelmdisk({"extract", "d.dsk", "GAME", "-d", "-"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    // The image alone is on standard output; the usual line about the file would corrupt it.
    EXPECT_EQ(run.output, image_of("GAME", 0xF0, 0x7AE9, game_bytes()));
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"d.dsk"}));
    const ToolRun two = kelmdisk({"extract", "d.dsk", "GAME", "CODE", "-d", "-"}, folder.path);
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.errors,
              "kelmdisk: -d - writes one file to standard output: name one (kelmdisk --help "
              "shows how to use it)\n");
}

TEST(KelmdiskNewAndAdd, ReadBackTheSameImages) {
    ScratchFolder folder;
    // The name has small letters and a space and is 8 characters long, the most --name takes. The
    // disk keeps it in capitals, so this image does not come back byte for byte, while CODE does.
    const std::string game = image_of("Guess me", 0xF0, 0x7AE9, game_bytes());
    const std::string code = image_of("CODE", 0xF1, 0x8000, code_bytes());
    write_file(folder.path / "g.vz", game);
    write_file(folder.path / "c.vz", code);
    EXPECT_EQ(kelmdisk({"new", "d.dsk"}, folder.path).status, 0);
    // 40 tracks of 16 sectors at 154 bytes are 98560, and 16 bytes of padding between tracks, 39
    // times, add 624.
    EXPECT_EQ(fs::file_size(folder.path / "d.dsk"), 99184U);
    const ToolRun add = kelmdisk({"add", "d.dsk", "g.vz", "c.vz"}, folder.path);
    EXPECT_EQ(add.status, 0);
    EXPECT_EQ(add.errors, "");
    const ToolRun dir = kelmdisk({"dir", "d.dsk"}, folder.path);
    EXPECT_EQ(dir.status, 0);
    EXPECT_EQ(dir.output, "BASIC    \"GUESS ME\"  0x7AE9 0x7BB1     200 bytes    2 sectors\n" +
                              code_line + "\n621 sectors free (78246 bytes)\n");
    fs::create_directory(folder.path / "out");
    EXPECT_EQ(kelmdisk({"extract", "d.dsk", "-d", "out"}, folder.path).status, 0);
    EXPECT_EQ(read_file(folder.path / "out/GUESS ME.vz"),
              image_of("GUESS ME", 0xF0, 0x7AE9, game_bytes()));
    EXPECT_EQ(read_file(folder.path / "out/CODE.vz"), code);
    // Named otherwise, then removed: its sectors are free again.
    EXPECT_EQ(kelmdisk({"add", "d.dsk", "c.vz", "--name", "code2"}, folder.path).status, 0);
    EXPECT_EQ(kelmdisk({"remove", "d.dsk", "CODE2"}, folder.path).status, 0);
    const ToolRun after = kelmdisk({"dir", "d.dsk", "--all"}, folder.path);
    EXPECT_EQ(after.status, 0);
    // Removing keeps the entry and its addresses but frees the sector: the count is back at 621.
    EXPECT_NE(after.output.find("deleted  \"CODE2\"     0x8000 0x807E     126 bytes    1 sector\n"
                                "621 sectors free"),
              std::string::npos)
        << after.output;
}

struct RefusedCase {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string errors;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

// Stands above the table because the table's messages are built from it, and globals of one file
// are initialized from top to bottom.
const std::string see_help = " (kelmdisk --help shows how to use it)\n";

// Status 1 means the disk or an image was refused, 2 that the command line was wrong. With two
// images the first would fit, yet the clash of the second must keep both off the disk. OLD is on
// the disk as a deleted file, and remove treats it as not there. NINECHARS is one character over
// the limit of 8. The file names here must match those the test writes.
const RefusedCase refused_cases[] = {
    {"a name already there",
     {"add", "d.dsk", "game.vz"},
     1,
     "d.dsk: \"GAME\" is already on the disk; not added\n"},
    {"two images, the second's name there",
     {"add", "d.dsk", "new.vz", "game.vz"},
     1,
     "d.dsk: \"GAME\" is already on the disk; not added\n"},
    {"no program image", {"add", "d.dsk", "notes.txt"}, 1, "notes.txt is not a program image\n"},
    {"an image of another type",
     {"add", "d.dsk", "f2.vz"},
     1,
     "f2.vz: image type 0xF2 does not go on a disk (only 0xF0 and 0xF1)\n"},
    {"a full disk",
     {"add", "d.dsk", "big.vz"},
     1,
     "d.dsk: not enough free sectors for \"BIG\"; not added\n"},
    {"removing what is not there",
     {"remove", "d.dsk", "OLD"},
     1,
     "d.dsk: no file \"OLD\" on the disk\n"},
    {"a new disk over a disk", {"new", "d.dsk"}, 1, "d.dsk exists; not replaced\n"},
    {"adding to no disk",
     {"add", "game.vz", "new.vz"},
     1,
     "game.vz is a program image, not a disk image (kelmlist lists it)\n"},
    {"--name with two images",
     {"add", "d.dsk", "new.vz", "game.vz", "--name", "X"},
     2,
     "kelmdisk: --name names one image" + see_help},
    {"--name too long",
     {"add", "d.dsk", "new.vz", "--name", "NINECHARS"},
     2,
     "kelmdisk: --name takes a name of 1 to 8 characters" + see_help},
    {"no command",
     {},
     2,
     "kelmdisk: a command is needed (dir, extract, add, remove or new)" + see_help},
    {"an unknown command",
     {"list", "d.dsk"},
     2,
     "kelmdisk: unknown command list (dir, extract, add, remove or new)" + see_help},
    {"remove without a name",
     {"remove", "d.dsk"},
     2,
     "kelmdisk: the name of the file to remove is needed" + see_help},
};

class KelmdiskRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(KelmdiskRefuses, ChangesNothing) {
    const RefusedCase& c = GetParam();
    ScratchFolder folder;
    // Tracks 20 to 39 marked used: 301 sectors free, 37926 bytes.
    HandDisk fuller = fixture_disk();
    for (std::size_t track = 20; track < 40; ++track) {
        // Two bytes a track, a bit for each of its 16 sectors, starting with track 1: track 20 is
        // at bytes 38 and 39, track 39 at 76 and 77.
        hand_sector(fuller, 0, 15)[2 * (track - 1)] = 0xFF;
        hand_sector(fuller, 0, 15)[2 * (track - 1) + 1] = 0xFF;
    }
    const std::string disk = text(hand_image(fuller));
    write_file(folder.path / "d.dsk", disk);
    // The name in small letters must still clash with GAME on the disk.
    write_file(folder.path / "game.vz", image_of("game", 0xF0, 0x7AE9, {0, 0}));
    write_file(folder.path / "new.vz", image_of("NEW", 0xF0, 0x7AE9, {0, 0}));
    write_file(folder.path / "f2.vz", image_of("F2", 0xF2, 0x7AE9, {0, 0}));
    // One byte more than the 301 free sectors hold: 301 * 126 = 37926, so it needs a 302nd.
    // Starting at 0x0000 it stays below 0xFFFF, which leaves its size as the sole reason to refuse
    // it.
    write_file(folder.path / "big.vz",
               image_of("BIG", 0xF1, 0x0000, std::vector<std::uint8_t>(37927, 1)));
    write_file(folder.path / "notes.txt", "10 PRINT\r\n");
    const ToolRun run = kelmdisk(c.arguments, folder.path);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(read_file(folder.path / "d.dsk"), disk);
    // The exact list of names also shows that no half-written or temporary file is left.
    EXPECT_EQ(
        folder_listing(folder.path),
        (std::vector<std::string>{"big.vz", "d.dsk", "f2.vz", "game.vz", "new.vz", "notes.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, KelmdiskRefuses, testing::ValuesIn(refused_cases));

TEST(Kelmdisk, HelpAndVersion) {
    ScratchFolder folder;
    for (const char* option : {"-h", "--help"}) {
        const ToolRun help = kelmdisk({option}, folder.path);
        EXPECT_EQ(help.status, 0);
        // Just the first line of the help is compared, so the rest can be reworded freely.
        EXPECT_EQ(help.output.rfind("usage: kelmdisk dir DISK [--all]\n", 0), 0U);
    }
    const ToolRun version = kelmdisk({"--version"}, folder.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("kelmdisk ") + KELMTOK_VERSION + "\n");
}

}  // namespace

}  // namespace kelm
