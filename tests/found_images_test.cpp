/*
 * Checks how a name read from tape becomes a file name, and how an image gets stored under it.
 * safe_stem turns the tape name into a stem, take_image_name adds a number and an ending that
 * depends on the fault, and store_image writes the bytes or finds them already there. The
 * ImageFolder passed to the calls carries the names already given out, so calls within a test
 * depend on the ones before them, while each ScratchFolder test starts with a folder and an
 * ImageFolder of its own.
 */
#include "found/found_images.h"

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

struct StemCase {
    const char* what;
    std::string tape_name;
    std::string stem;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StemCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StemCase& c, std::ostream* os) {
    *os << c.what;
}

// The expected stems fix an order: spaces at the ends go first, the other rules see what is left.
// "COM1  " becomes COM1 and then COM1_, and " -x" becomes -x and then _-x. Bytes are replaced one
// for one, so "../x" gives three underscores and an x, and a name with nothing left becomes TAPE.
const StemCase stem_cases[] = {
    {"plain name", "HELLO", "HELLO"},
    {"letters digits space dash underscore", "Ab 1-_z", "Ab 1-_z"},
    {"parent folder", "../x", "___x"},
    {"absolute path", "/etc/passwd", "_etc_passwd"},
    {"backslash and colon", "C:\\X", "C__X"},
    {"seventeen dots", ".................", "_________________"},
    {"control and high bytes", std::string("A\x01\n\x7F\x80\xFF", 6), "A_____"},
    {"empty", "", "TAPE"},
    {"reserved device", "CON", "CON_"},
    {"reserved in lower case", "nul", "nul_"},
    {"reserved with trailing spaces", "COM1  ", "COM1_"},
    {"spaces at the ends dropped", "  GAME 2  ", "GAME 2"},
    {"only spaces", "   ", "TAPE"},
    {"a leading dash is no option", "-rf", "_-rf"},
    {"a dash after spaces", " -x", "_-x"},
    {"reserved printer port", "LPT9", "LPT9_"},
    {"reserved name as a prefix is fine", "CONSOLE", "CONSOLE"},
};

class SafeStem : public testing::TestWithParam<StemCase> {};

TEST_P(SafeStem, KeepsTheNameInsideTheFolder) {
    EXPECT_EQ(safe_stem(GetParam().tape_name), GetParam().stem);
}

INSTANTIATE_TEST_SUITE_P(Names, SafeStem, testing::ValuesIn(stem_cases), CaseName());

// Only the name and the fault are set, because store_image gets the image bytes as an argument of
// its own.
FoundFile named(const std::string& name, TapeFault fault = TapeFault::none) {
    FoundFile found;
    found.file.name = name;
    found.fault = fault;
    return found;
}

TEST(StoreImage, NeverOverwritesAndNumbersRepeats) {
    ScratchFolder folder;
    write_file(folder.path / "GAME.vz", "mine");
    // A dangling link is a name taken too (Windows: a file in its place).
    if (on_windows) {
        write_file(folder.path / "GAME-2.vz", "mine");
    } else {
        // The target does not exist, so a check that follows links would take GAME-2.vz for a free
        // name.
        fs::create_symlink("/nonexistent/target", folder.path / "GAME-2.vz");
    }
    ImageFolder images{folder.path.string(), {}};
    const std::vector<std::uint8_t> image = {'V', 'Z'};
    std::string path;
    ASSERT_EQ(store_image(images, named("GAME"), image, path), Stored::written);
    EXPECT_EQ(path, folder.path.string() + "/GAME-3.vz");
    // Case is ignored when names are compared: game.vz, game-2.vz and game-3.vz all count as
    // taken, which leaves 4. The bytes equal those of GAME-3.vz, yet the result is written and not
    // same, since that file came from this same ImageFolder.
    ASSERT_EQ(store_image(images, named("game"), image, path), Stored::written);
    EXPECT_EQ(path, folder.path.string() + "/game-4.vz");
    ASSERT_EQ(store_image(images, named("GAME", TapeFault::checksum_error), image, path),
              Stored::written);
    // The .bad.vz ending makes a different name, so the numbering starts again with the plain
    // stem.
    EXPECT_EQ(path, folder.path.string() + "/GAME.bad.vz");
    EXPECT_EQ(read_file(folder.path / "GAME.vz"), "mine");
    EXPECT_TRUE(on_windows || fs::is_symlink(folder.path / "GAME-2.vz"));
    EXPECT_EQ(read_file(folder.path / "GAME-3.vz"), "VZ");
    // The listing is in byte order: the dash sorts before the dot, and capitals before small
    // letters.
    EXPECT_EQ(folder_listing(folder.path),
              (std::vector<std::string>{"GAME-2.vz", "GAME-3.vz", "GAME.bad.vz", "GAME.vz",
                                        "game-4.vz"}));
}

// Windows gives these names to devices in every folder, whatever follows a
// dot, and drops dots and spaces at the end of a name: a file written under
// any of them would go to the device, or under another name.
TEST(StoreImage, WindowsDevicesAndTrailingDotsOrSpacesGetFilesOfTheirOwn) {
    std::vector<std::string> names = {"CONIN$", "CONOUT$", "CLOCK$", "GAME.",   "GAME ", "GAME. .",
                                      "  ",     "..",      "CON.",   "nul.txt", "AUX  "};
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        names.emplace_back(device);
    }
    // Each port name goes in bare and with a space after it, 2 * 13 * 2 = 52 names. With the 11
    // above and the 4 devices that makes 67, each stored once whole and once damaged: 134 files.
    for (const char* port : {"COM", "LPT"}) {
        for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9",
                                  "\xC2\xB2", "\xC2\xB3"}) {
            names.push_back(std::string(port) + digit);
            names.push_back(std::string(port) + digit + " ");
        }
    }
    ScratchFolder folder;
    ImageFolder images{folder.path.string(), {}};
    std::vector<std::string> written;
    for (const std::string& name : names) {
        for (const TapeFault fault : {TapeFault::none, TapeFault::checksum_error}) {
            std::string path;
            ASSERT_EQ(store_image(images, named(name, fault), {'V', 'Z'}, path), Stored::written)
                << name;
            // u8path and u8string keep the name in UTF-8 on every system, so the bytes beyond
            // ASCII compare equal to those in the folder listing.
            const std::string file = fs::u8path(path).filename().u8string();
            ASSERT_NE(file.back(), '.') << name;
            ASSERT_NE(file.back(), ' ') << name;
            written.push_back(file);
            // A regular file of that very name, holding the image.
            EXPECT_TRUE(fs::is_regular_file(fs::u8path(path))) << name;
            EXPECT_EQ(read_file(fs::u8path(path)), "VZ") << name;
        }
    }
    std::sort(written.begin(), written.end());
    // Two calls that ended in the same file would leave fewer entries in the folder than in
    // written, so this also shows that each call got its own file.
    EXPECT_EQ(folder_listing(folder.path), written);
}

TEST(StoreImage, FailsInAMissingFolder) {
    ScratchFolder folder;
    ImageFolder images{folder.path.string() + "/none", {}};
    std::string path;
    EXPECT_EQ(store_image(images, named("GAME"), {1}, path), Stored::failed);
    // The path is filled in on failure too, and names the file that could not be written.
    EXPECT_EQ(path, folder.path.string() + "/none/GAME.vz");
}

}  // namespace

namespace {

TEST(StoreImage, AnImageAlreadyThereIsTheSame) {
    ScratchFolder folder;
    write_file(folder.path / "GAME.vz", "other");
    write_file(folder.path / "GAME-2.vz", "VZ");
    ImageFolder images{folder.path.string(), {}};
    std::string path;
    // GAME.vz holds other bytes, so the search goes on to GAME-2.vz, finds the image there and
    // writes nothing.
    EXPECT_EQ(store_image(images, named("GAME"), {'V', 'Z'}, path), Stored::same);
    EXPECT_EQ(path, folder.path.string() + "/GAME-2.vz");
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"GAME-2.vz", "GAME.vz"}));
}

TEST(ImageName, ChosenWithoutWriting) {
    ImageFolder images;
    // The number is set back to 1 before each call so that each search begins with the unnumbered
    // name. What moves "game" on to 2 is the name GAME.vz remembered in images.
    unsigned long number = 1;
    EXPECT_EQ(take_image_name(images, named("GAME"), number), "GAME.vz");
    number = 1;
    EXPECT_EQ(take_image_name(images, named("game"), number), "game-2.vz");
    number = 1;
    EXPECT_EQ(take_image_name(images, named("X", TapeFault::signal_lost), number), "X.bad.vz");
    number = 1;
    EXPECT_EQ(take_image_name(images, named("", TapeFault::fragment), number), "FRAGMENT.raw");
    number = 1;
    EXPECT_EQ(take_image_name(images, named("", TapeFault::fragment), number), "FRAGMENT-2.raw");
}

}  // namespace

}  // namespace kelm
