#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace kelm {

namespace {

struct OutputNameCase {
    const char* input;
    const char* output;  // the second argument, or null
    const char* derived;
};

const OutputNameCase output_name_cases[] = {
    {"prog.txt", nullptr, "prog.vz"},
    {"prog", nullptr, "prog.vz"},
    {"a.b.txt", nullptr, "a.b.vz"},
    {"prog.vz", nullptr, "prog.vz"},
    {".hidden", nullptr, ".vz"},
    {"../prog.txt", nullptr, "../prog.vz"},
    {"../prog", nullptr, "../prog.vz"},  // a dot in a folder's name never counts
    {"dir.d/prog", nullptr, "dir.d/prog.vz"},
    {"my.games/pacman", nullptr, "my.games/pacman.vz"},
    {"./pacman", nullptr, "./pacman.vz"},
    {"a.b/c.d/e.bas", nullptr, "a.b/c.d/e.vz"},
    {"dir/.hidden", nullptr, "dir/.vz"},
    {"Prog.TXT", nullptr, "Prog.vz"},
    {"", nullptr, ".vz"},
    {"prog.txt", "out", "out.vz"},
    {"prog.txt", "out.bin", "out.bin"},
    {"prog.txt", "./out", "./out.vz"},
    {"prog.txt", "dir.d/out", "dir.d/out.vz"},
    {"prog.txt", "dir.d/out.bin", "dir.d/out.bin"},
    // A name ending in a folder separator names the folder the image goes in.
    {"prog.txt", "out/", "out/prog.vz"},
    {"src.d/game.bas", "out.d/", "out.d/game.vz"},
    {"my.games/pacman", "/tmp/", "/tmp/pacman.vz"},
    {"prog.txt", "/", "/prog.vz"},
    {"prog.txt", "", ".vz"},
};

TEST(DeriveOutputName, FollowsTheNamingRules) {
    for (const OutputNameCase& c : output_name_cases) {
        EXPECT_EQ(derive_output_name(c.input, c.output), c.derived)
            << c.input << " " << (c.output ? c.output : "(none)");
    }
}

// Windows separates folders with a backslash as with a slash; elsewhere a
// backslash is part of a file's name.
TEST(DeriveOutputName, BackslashSeparatesFoldersOnWindowsOnly) {
#ifdef _WIN32
    EXPECT_EQ(derive_output_name("my.games\\pacman", nullptr), "my.games\\pacman.vz");
    EXPECT_EQ(derive_output_name("prog.bas", "out.d\\"), "out.d\\prog.vz");
    EXPECT_EQ(derive_output_name("a.b\\prog.bas", "dir.d\\out"), "dir.d\\out.vz");
    EXPECT_EQ(derive_output_name("x/y.z\\prog", "o\\"), "o\\prog.vz");
#else
    // The last dot is the one in my.games, so everything after it, backslash included, is dropped
    // as the extension.
    EXPECT_EQ(derive_output_name("my.games\\pacman", nullptr), "my.vz");
    // No folder is seen here: the name already has a dot, so it is kept whole.
    EXPECT_EQ(derive_output_name("prog.bas", "out.d\\"), "out.d\\");
    EXPECT_EQ(derive_output_name("a.b/pro\\g", nullptr), "a.b/pro\\g.vz");
#endif
}

// A device is written as named: nothing could be made beside it. Under
// /dev every name counts as one, whatever it is (/dev/stdout may link to a
// regular file), and a name that does not exist there yet too.
TEST(DeriveOutputName, DeviceIsWrittenAsNamed) {
#ifdef _WIN32
    EXPECT_EQ(derive_output_name("prog.txt", "NUL"), "NUL");
#else
    for (const char* device : {"/dev/full", "/dev/stdout", "/dev/null", "/dev/no-such-device"}) {
        EXPECT_EQ(derive_output_name("prog.txt", device), device);
    }
    EXPECT_EQ(derive_output_name("prog.txt", "/devices/out"), "/devices/out.vz");
#endif
}

TEST(DeriveOutputName, LongNamesAreKeptWhole) {
    const std::string base(5000, 'n');
    EXPECT_EQ(derive_output_name(base + ".bas", nullptr), base + ".vz");
}

// Builds the expected field, zero-filled first so that short text comes out padded. The text must
// not be longer than the field, as the loop does not check.
NameField field_of(std::string_view text) {
    NameField field{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        field[i] = static_cast<std::uint8_t>(text[i]);
    }
    return field;
}

struct NameFieldCase {
    const char* input;
    const char* field;  // up to 17 bytes, the rest zero
};

// For a.b.txt the field holds A, though the output file is a.b.vz; ../prog.txt starts with a dot,
// so its field is empty.
const NameFieldCase name_field_cases[] = {
    {"prog.txt", "PROG"},
    {"a.b.txt", "A"},
    {".hidden", ""},
    {"../prog.txt", ""},
    {"src/game.bas", "SRC/GAME"},
    {"my prog.bas", "MY PROG"},
    {"abcdefghijklmnopqrst.bas", "ABCDEFGHIJKLMNOPQ"},  // 17 bytes, no zero
    {"caf\xC3\xA9.bas", "CAF\xC3\xA9"},                 // only a-z change
    {"x_9-Z", "X_9-Z"},
};

TEST(MakeNameField, UpperCasedBaseNamePadded) {
    for (const NameFieldCase& c : name_field_cases) {
        EXPECT_EQ(make_name_field(c.input), field_of(c.field)) << c.input;
    }
}

}  // namespace

}  // namespace kelm
