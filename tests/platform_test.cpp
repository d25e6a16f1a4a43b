#include "os/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_system.h"
#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// What an output name designates decides how it is written: a regular file
// through a temporary file, nothing yet likewise, anything else directly
// (where a name no file can have then fails as "could not create").
TEST(KindOfFile, TellsWhatANameDesignates) {
    ScratchFolder folder;
    write_file(folder.path / "prog.vz", "image");
    fs::create_directory(folder.path / "images");
    const struct {
        fs::path path;
        FileKind kind;
    } cases[] = {
        {folder.path / "prog.vz", FileKind::regular},
        {folder.path / "new.vz", FileKind::none},
        {folder.path / "images", FileKind::other},
        {on_windows ? fs::path("NUL") : fs::path("/dev/null"), FileKind::device},
        {folder.path / (std::string(300, 'n') + ".vz"), FileKind::other},
        {folder.path / fs::u8path("caf\xC3\xA9.vz"), FileKind::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kind_of_file(c.path), c.kind) << c.path;
    }
}

TEST(MakeTempFile, MakesANewFileBesideTheOutput) {
    ScratchFolder folder;
    std::string first;
    std::string second;
    std::FILE* a = make_temp_file(folder.path / "out.vz", false, first);
    std::FILE* b = make_temp_file(folder.path / "out.vz", false, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::u8path(first).parent_path(), folder.path);
    EXPECT_EQ(fs::u8path(first).filename().u8string().rfind(".kelm-", 0), 0u) << first;
    EXPECT_GE(std::fputs("bytes", a), 0);
    std::fclose(a);
    std::fclose(b);
    EXPECT_EQ(fs::file_size(fs::u8path(first)), 5u);
    // No folder, no file.
    std::string none;
    EXPECT_EQ(make_temp_file(folder.path / "missing" / "out.vz", false, none), nullptr);
    EXPECT_EQ(none, "");
}

// A new file is made only where no file stands yet; taken tells that a name
// was the reason, so that a caller looking for a free name tries another.
TEST(CreateNewFile, OnlyWhereNothingStands) {
    ScratchFolder folder;
    bool taken = true;
    std::FILE* made = create_new_file(folder.path / "new.vz", taken);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(taken);
    EXPECT_GE(std::fputs("bytes", made), 0);
    std::fclose(made);
    EXPECT_EQ(read_file(folder.path / "new.vz"), "bytes");

    EXPECT_EQ(create_new_file(folder.path / "new.vz", taken), nullptr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(read_file(folder.path / "new.vz"), "bytes");

    EXPECT_EQ(create_new_file(folder.path / "missing" / "new.vz", taken), nullptr);
    EXPECT_FALSE(taken);
}

TEST(CreateNewFile, NotThroughADanglingLink) {
    if (on_windows) {
        GTEST_SKIP() << "symbolic links: Windows lets only administrators make them";
    }
    ScratchFolder folder;
    fs::create_symlink(folder.path / "target.vz", folder.path / "link.vz");
    bool taken = false;
    EXPECT_EQ(create_new_file(folder.path / "link.vz", taken), nullptr);
    EXPECT_TRUE(taken);
    EXPECT_FALSE(fs::exists(folder.path / "target.vz"));
}

TEST(IsWritable, AnExistingFileItsOwnerLeftOpen) {
    ScratchFolder folder;
    write_file(folder.path / "prog.vz", "image");
    EXPECT_TRUE(is_writable(folder.path / "prog.vz"));
    EXPECT_EQ(read_file(folder.path / "prog.vz"), "image");  // only looked at
    EXPECT_FALSE(is_writable(folder.path / "missing.vz"));
}

}  // namespace

}  // namespace kelm
