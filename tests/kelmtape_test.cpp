// The kelmtape command as a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "loader_model.h"
#include "sound/sound_file.h"
#include "sound_bytes.h"
#include "tape_signal.h"
#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

ToolRun kelmtape(const std::vector<std::string>& arguments, const fs::path& folder) {
    ToolRun run = run_tool(KELMTAPE_BINARY, arguments, folder);
    // Standard output is a text stream on Windows: each line ends in CR LF
    // there, as on its console. The lines are compared as on POSIX systems.
    if (on_windows) {
        run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    }
    return run;
}

// 10 PRINT "HI", 20 END, as kelmtok converts it, named GAME.
const std::string header("VZF0GAME\0\0\0\0\0\0\0\0\0\0\0\0\0\xF0\xE9\x7A", 24);
const std::string program("\xF4\x7A\x0A\x00\xB2 \"HI\"\x00\xFA\x7A\x14\x00\x80\x00\x00\x00", 19);
const std::string image = header + program;

// Samples a second at the rate the tests' recordings have, as an offset.
constexpr std::ptrdiff_t per_second = 44100;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TapeFile program_named(const std::string& name, std::size_t size = 200) {
    TapeFile file;
    file.type = 0xF0;
    file.name = name;
    file.start = 0x7AE9;
    for (std::size_t i = 0; i < size; ++i) {
        file.data.push_back(static_cast<std::uint8_t>(i * 7));
    }
    return file;
}

Samples tape_of(const std::vector<TapeFile>& files) {
    Samples all;
    for (const TapeFile& file : files) {
        const Samples part = render(file);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

SF_INFO sound_info(const fs::path& path) {
    SoundReader reader;
    EXPECT_TRUE(open_sound(path.u8string(), reader));
    const SF_INFO info = reader.info;
    close_sound(reader);
    return info;
}

TEST(Kelmtape, SaveThenLoadGivesTheImageBack) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    const ToolRun save = kelmtape({"save", "game.vz"}, folder.path);
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(save.errors, "");
    EXPECT_EQ(save.output, "");
    const SF_INFO info = sound_info(folder.path / "game.wav");
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    fs::create_directory(folder.path / "out");
    const ToolRun load = kelmtape({"load", "game.wav", "-d", "out"}, folder.path);
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(load.errors, "");
    EXPECT_EQ(load.output, "0:01.0  BASIC  \"GAME\"  19 bytes  ok  out/GAME.vz\n");
    EXPECT_EQ(read_file(folder.path / "out" / "GAME.vz"), image);
}

// The first image, the largest and the last, saved and loaded again.
void expect_through_both_commands(const std::vector<ListingImage>& images) {
    ScratchFolder folder;
    const ListingImage* largest = &images[0];
    for (const ListingImage& listing : images) {
        if (listing.image.size() > largest->image.size()) {
            largest = &listing;
        }
    }
    fs::create_directory(folder.path / "got");
    for (const ListingImage* listing : {&images.front(), largest, &images.back()}) {
        write_file(folder.path / "in.vz",
                   std::string(listing->image.begin(), listing->image.end()));
        ASSERT_EQ(kelmtape({"save", "in.vz", "tape.flac"}, folder.path).status, 0);
        const ToolRun load = kelmtape({"load", "tape.flac", "--folder=got"}, folder.path);
        EXPECT_EQ(load.status, 0) << listing->name << load.errors;
        ASSERT_EQ(folder_listing(folder.path / "got").size(), 1u);
        const fs::path written = folder.path / "got" / folder_listing(folder.path / "got")[0];
        const std::string bytes = read_file(written);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), listing->image)
            << listing->name;
        fs::remove(written);
    }
}

TEST(Kelmtape, FixturesThroughBothCommands) {
    const std::vector<ListingImage> images = listing_images(ListingSet::fixtures);
    ASSERT_FALSE(images.empty());
    expect_through_both_commands(images);
}

TEST(Kelmtape, SharedListingsThroughBothCommands) {
    const std::vector<ListingImage> images = listing_images(ListingSet::shared);
    if (images.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    expect_through_both_commands(images);
}

TEST(Kelmtape, SaveOptions) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    ASSERT_EQ(kelmtape({"save", "--rate", "8000", "game.vz", "slow.flac", "--speed=90", "--invert"},
                       folder.path)
                  .status,
              0);
    const SF_INFO info = sound_info(folder.path / "slow.flac");
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    const ToolRun load = kelmtape({"load", "slow.flac", "-n"}, folder.path);
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(load.output, "0:01.1  BASIC  \"GAME\"  19 bytes  ok\n");
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"game.vz", "slow.flac"}));
}

TEST(Kelmtape, SaveReplacesAnEarlierRecording) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    write_file(folder.path / "game.wav", "old");
    EXPECT_EQ(kelmtape({"save", "game.vz"}, folder.path).status, 0);
    EXPECT_EQ(sound_info(folder.path / "game.wav").samplerate, 44100);
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"game.vz", "game.wav"}));
}

TEST(Kelmtape, HelpAndVersion) {
    ScratchFolder folder;
    const ToolRun help = kelmtape({"--help"}, folder.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: kelmtape save IMAGE [AUDIO]", 0), 0u);
    const ToolRun version = kelmtape({"--version"}, folder.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("kelmtape ") + KELMTOK_VERSION + "\n");
}

struct FailureCase {
    const char* what;
    std::string image;  // written as game.vz unless empty
    std::vector<std::string> arguments;
    int status;
    std::string errors;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string see_help = " (kelmtape --help shows how to use it)\n";

const FailureCase failure_cases[] = {
    {"no argument", "", {}, 2, "kelmtape: say save, load, play, record or devices" + see_help},
    {"unknown command",
     "",
     {"rewind"},
     2,
     "kelmtape: unknown command rewind, say save, load, play, record or devices" + see_help},
    {"unknown option",
     image,
     {"save", "game.vz", "-x"},
     2,
     "kelmtape: unknown option -x for save" + see_help},
    {"rate too low",
     image,
     {"save", "game.vz", "--rate", "7999"},
     2,
     "kelmtape: --rate takes a whole number of hertz from 8000 to 192000" + see_help},
    {"rate missing",
     image,
     {"save", "game.vz", "--rate"},
     2,
     "kelmtape: --rate takes a whole number of hertz from 8000 to 192000" + see_help},
    {"speed too high",
     image,
     {"save", "game.vz", "--speed=121"},
     2,
     "kelmtape: --speed takes a percentage from 80 to 120" + see_help},
    {"save without an image", "", {"save"}, 2, "kelmtape: save needs an image" + see_help},
    {"save with three names",
     image,
     {"save", "game.vz", "a.wav", "b.wav"},
     2,
     "kelmtape: save takes an image and one sound file" + see_help},
    {"unknown sound file type",
     image,
     {"save", "game.vz", "game.mp3"},
     2,
     "kelmtape: game.mp3: the sound file's name must end in .wav, .flac, .aif or .aiff\n"},
    {"load without a recording", "", {"load"}, 2, "kelmtape: load needs a recording" + see_help},
    {"load with two recordings",
     "",
     {"load", "a.wav", "b.wav"},
     2,
     "kelmtape: load takes one recording" + see_help},
    {"folder missing", "", {"load", "a.wav", "-d"}, 2, "kelmtape: -d needs a folder" + see_help},
    {"missing image", "", {"save", "none.vz"}, 1, "none.vz not found\n"},
    {"not an image",
     "VZF1" + image.substr(4),
     {"save", "game.vz"},
     1,
     "game.vz is not a program image\n"},
    {"shorter than a header",
     image.substr(0, 23),
     {"save", "game.vz"},
     1,
     "game.vz is not a program image\n"},
    {"unknown type",
     image.substr(0, 21) + "\xF2" + image.substr(22),
     {"save", "game.vz"},
     1,
     "game.vz: unknown image type 0xF2 (only 0xF0 and 0xF1 go on tape)\n"},
    {"past 0xFFFF",
     image.substr(0, 22) + std::string("\x00\xFF", 2) + std::string(256, 'x'),
     {"save", "game.vz"},
     1,
     "game.vz: program ends past 0xFFFF\n"},
    {"sound file in a missing folder",
     image,
     {"save", "game.vz", "no/game.wav"},
     1,
     "could not create no/game.wav\n"},
    {"missing recording", "", {"load", "none.wav"}, 1, "none.wav not found\n"},
    {"recording that is no sound file",
     image,
     {"load", "game.vz"},
     1,
     "game.vz is not a sound file\n"},
};

class KelmtapeFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(KelmtapeFailure, OneLineAndTheStatus) {
    const FailureCase& c = GetParam();
    ScratchFolder folder;
    if (!c.image.empty()) {
        write_file(folder.path / "game.vz", c.image);
    }
    const ToolRun run = kelmtape(c.arguments, folder.path);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
    // Nothing is left behind but the image.
    EXPECT_EQ(folder_listing(folder.path),
              c.image.empty() ? std::vector<std::string>{} : std::vector<std::string>{"game.vz"});
}

INSTANTIATE_TEST_SUITE_P(Commands, KelmtapeFailure, testing::ValuesIn(failure_cases), CaseName());

#ifndef _WIN32
// In a folder that takes no new file the earlier recording is written over
// only once the new one is whole: a failed save leaves it as it was. The
// failure is a file size limit of one 512-byte block, which the recording
// passes (SIGXFSZ ignored, so that the write fails instead).
TEST(Kelmtape, ClosedFolderKeepsTheEarlierRecordingOnFailure) {
    const std::string unreachable = why_nobody_cannot_run(KELMTAPE_BINARY);
    if (!unreachable.empty()) {
        GTEST_SKIP() << unreachable;
    }
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    const std::string earlier = "an earlier recording, kept";
    write_file(folder.path / "game.wav", earlier);
    const ToolRun failed = run_in_closed_folder(
        "ulimit -f 1; trap '' XFSZ; exec " KELMTAPE_BINARY " save game.vz", folder.path);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.errors, "could not write game.wav\n");
    EXPECT_EQ(read_file(folder.path / "game.wav"), earlier);

    const ToolRun run = run_in_closed_folder(KELMTAPE_BINARY " save game.vz", folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(sound_info(folder.path / "game.wav").samplerate, 44100);
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"game.vz", "game.wav"}));
}
#endif

// Images with the other magics in circulation go on tape; what comes back
// is written with the magic kelmtok writes.
TEST(Kelmtape, ImagesWithOtherMagicsGoOnTape) {
    for (const std::string& magic : {std::string("VZFO"), std::string("  \0\0", 4)}) {
        ScratchFolder folder;
        write_file(folder.path / "game.vz", magic + image.substr(4));
        const ToolRun save = kelmtape({"save", "game.vz"}, folder.path);
        EXPECT_EQ(save.status, 0) << save.errors;
        const ToolRun load = kelmtape({"load", "game.wav", "-n"}, folder.path);
        EXPECT_EQ(load.output, "0:01.0  BASIC  \"GAME\"  19 bytes  ok\n");
    }
}

TEST(Kelmtape, SaveOverItsImageIsRefused) {
    ScratchFolder folder;
    write_file(folder.path / "game.wav", image);
    const ToolRun run = kelmtape({"save", "game.wav", "./game.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not create ./game.wav: it is the input file\n");
    EXPECT_EQ(read_file(folder.path / "game.wav"), image);
}

TEST(Kelmtape, SaveToAFullDevice) {
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    fs::create_symlink("/dev/full", folder.path / "full.wav");
    const ToolRun run = kelmtape({"save", "game.vz", "full.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not write full.wav\n");
}

TEST(Kelmtape, ThreeProgramsGiveThreeImagesInOrder) {
    ScratchFolder folder;
    write_wav(folder.path / "tape.wav",
              tape_of({program_named("ONE"), program_named("TWO", 300), program_named("ONE", 5)}));
    write_file(folder.path / "TWO.vz", "kept");
    const ToolRun run = kelmtape({"load", "tape.wav"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    // Each file is its silences (2 s), the pause (3 ms) and its bytes, 12.96
    // ms each: ONE is 291 + 200 bytes, 8.366 s; TWO 291 + 300 bytes, 9.662 s.
    // A leader starts 1 s into its file.
    EXPECT_EQ(run.output,
              "0:01.0  BASIC  \"ONE\"  200 bytes  ok  ONE.vz\n"
              "0:09.4  BASIC  \"TWO\"  300 bytes  ok  TWO-2.vz\n"
              "0:19.0  BASIC  \"ONE\"  5 bytes  ok  ONE-2.vz\n");
    EXPECT_EQ(read_file(folder.path / "TWO.vz"), "kept");
    const std::vector<std::uint8_t> two = tape_file_to_image(program_named("TWO", 300));
    EXPECT_EQ(read_file(folder.path / "TWO-2.vz"), std::string(two.begin(), two.end()));
}

TEST(Kelmtape, DropoutGivesABadImageAndTheRestIntact) {
    ScratchFolder folder;
    Samples first = render(program_named("ONE", 1000));
    std::fill(first.begin() + per_second * 10, first.begin() + per_second * 11, 0.0F);
    const Samples rest = tape_of({program_named("TWO"), program_named("THREE")});
    first.insert(first.end(), rest.begin(), rest.end());
    write_wav(folder.path / "tape.wav", first);
    const ToolRun run = kelmtape({"load", "tape.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    // ONE's data starts after 1 s, 269 bytes and the pause, at 4.489 s; a byte
    // takes 12.96 ms: byte 425 (at 0x7AE9 + 425 = 0x7C92) holds 10.0 s and
    // byte 502 holds 11.0 s, so 78 bytes are damaged and the rest are read
    // after the dropout. ONE lasts 18.735 s, TWO 8.366 s.
    EXPECT_EQ(run.output,
              "0:01.0  BASIC  \"ONE\"  1000 bytes  damaged at 0:10.0 (78 bytes at 0x7C92)  "
              "ONE.bad.vz\n"
              "0:19.7  BASIC  \"TWO\"  200 bytes  ok  TWO.vz\n"
              "0:28.1  BASIC  \"THREE\"  200 bytes  ok  THREE.vz\n");
    EXPECT_EQ(folder_listing(folder.path),
              (std::vector<std::string>{"ONE.bad.vz", "THREE.vz", "TWO.vz", "tape.wav"}));
}

TEST(Kelmtape, SavedNameAndLoadingAgain) {
    ScratchFolder folder;
    write_file(folder.path / "game.vz", image);
    ASSERT_EQ(kelmtape({"save", "game.vz", "--name", "HI SCORE"}, folder.path).status, 0);
    const ToolRun first = kelmtape({"load", "game.wav"}, folder.path);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, "0:01.0  BASIC  \"HI SCORE\"  19 bytes  ok  HI SCORE.vz\n");
    // The same file again is the image already there.
    const ToolRun again = kelmtape({"load", "game.wav"}, folder.path);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "0:01.0  BASIC  \"HI SCORE\"  19 bytes  ok  same as HI SCORE.vz\n");
    EXPECT_EQ(folder_listing(folder.path),
              (std::vector<std::string>{"HI SCORE.vz", "game.vz", "game.wav"}));
}

TEST(Kelmtape, TwoDamagedCopiesMend) {
    ScratchFolder folder;
    const TapeFile file = program_named("ONE", 1000);
    Samples first = render(file);
    Samples second = first;
    // 0.1 s of silence in the data of each, in different places.
    std::fill(first.begin() + per_second * 8, first.begin() + per_second * 8 + 4410, 0.0F);
    std::fill(second.begin() + per_second * 14, second.begin() + per_second * 14 + 4410, 0.0F);
    first.insert(first.end(), second.begin(), second.end());
    write_wav(folder.path / "tape.wav", first);
    const ToolRun run = kelmtape({"load", "tape.wav"}, folder.path);
    // Mended, the program is whole in the end.
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = split_lines(run.output);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_NE(lines[0].find("damaged at 0:08.0"), std::string::npos) << lines[0];
    // The first copy lasts 18.735 s: the second is damaged at 18.735 + 14 s.
    EXPECT_NE(lines[1].find("damaged at 0:32.7"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "0:01.0  BASIC  \"ONE\"  1000 bytes  mended from 2 copies  ONE.vz");
    const std::vector<std::uint8_t> whole = tape_file_to_image(file);
    EXPECT_EQ(read_file(folder.path / "ONE.vz"), std::string(whole.begin(), whole.end()));
    EXPECT_EQ(folder_listing(folder.path),
              (std::vector<std::string>{"ONE-2.bad.vz", "ONE.bad.vz", "ONE.vz", "tape.wav"}));
}

// A BASIC program of 40 records of 25 bytes each (a link, the line number
// 10, 20, ..., 20 letters A and the zero that ends it) and the end marker:
// record k lies at 0x7AE9 + 25 k and links to the next, 25 bytes on.
TapeFile basic_program() {
    TapeFile file;
    file.type = 0xF0;
    file.name = "BAS";
    file.start = 0x7AE9;
    for (unsigned k = 0; k < 40; ++k) {
        const unsigned next = 0x7AE9 + 25 * (k + 1);
        const unsigned number = 10 * (k + 1);
        file.data.insert(
            file.data.end(),
            {static_cast<std::uint8_t>(next & 0xFF), static_cast<std::uint8_t>(next >> 8),
             static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>(number >> 8)});
        file.data.insert(file.data.end(), 20, 'A');
        file.data.push_back(0);
    }
    file.data.insert(file.data.end(), {0, 0});
    return file;
}

// A file's recording with the signal gone for seconds from at.
Samples with_dropout(const TapeFile& file, double at, double seconds) {
    Samples samples = render(file);
    const auto from = static_cast<std::ptrdiff_t>(at * per_second);
    std::fill(samples.begin() + from,
              samples.begin() + from + static_cast<std::ptrdiff_t>(seconds * per_second), 0.0F);
    return samples;
}

// The same bytes as machine code: no BASIC program's links to check a byte
// that the checksum gives against.
TapeFile code_named(const std::string& name, std::size_t size) {
    TapeFile file = program_named(name, size);
    file.type = 0xF1;
    return file;
}

// A name of three letters puts the data after a second, 269 bytes and the
// pause, at 4.489 s; a byte takes 12.96 ms, so that 10.0 s falls in byte
// 425, at 0x7AE9 + 425 = 0x7C92. In ONE (byte i is i * 7, as machine code) a
// dropout of 10 ms there takes that byte alone, and the checksum gives it
// back. In BAS,
// record 17 begins at offset 425: a dropout of 5 ms takes its link (0x7CAB,
// the address of record 18), which the chain gives back; one of 20 ms also
// the low byte of its line number (180), which the checksum then gives.
TEST(Kelmtape, LostBytesPutBackByTheFilesOwnArithmetic) {
    struct Case {
        TapeFile file;
        double at;
        double seconds;
        std::string line;
    };
    const Case cases[] = {
        {code_named("ONE", 1000), 10.0, 0.010,
         "0:01.0  machine code  \"ONE\"  1000 bytes  ok  repaired 1 byte at 0x7C92 (checksum)  "
         "ONE.vz"},
        {basic_program(), 10.004, 0.005,
         "0:01.0  BASIC  \"BAS\"  1002 bytes  ok  repaired 2 bytes at 0x7C92 (links)  BAS.vz"},
        {basic_program(), 10.004, 0.020,
         "0:01.0  BASIC  \"BAS\"  1002 bytes  ok  repaired 3 bytes at 0x7C92 (links and "
         "checksum)  BAS.vz"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        write_wav(folder.path / "tape.wav", with_dropout(c.file, c.at, c.seconds));
        const ToolRun run = kelmtape({"load", "tape.wav"}, folder.path);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, c.line + "\n");
        const std::vector<std::uint8_t> whole = tape_file_to_image(c.file);
        EXPECT_EQ(read_file(folder.path / (c.file.name + ".vz")),
                  std::string(whole.begin(), whole.end()));
        EXPECT_EQ(folder_listing(folder.path),
                  (std::vector<std::string>{c.file.name + ".vz", "tape.wav"}));
    }
}

// The exit status is 0 when every program found is whole in the end: read
// well, mended from its copies or repaired; a program that stays damaged
// gives 1, whether other programs or copies were read well or not.
TEST(Kelmtape, ExitStatusOfWholePrograms) {
    const TapeFile one = program_named("ONE", 1000);
    // Dropouts of 0.1 s and 1 s take 8 and 78 bytes: more than the
    // checksum gives back.
    const Samples lost_8 = with_dropout(one, 8.0, 0.1);
    const Samples lost_8_elsewhere = with_dropout(one, 14.0, 0.1);
    const Samples lost_78 = with_dropout(one, 10.0, 1.0);
    const Samples repairable = with_dropout(code_named("ONE", 1000), 10.0, 0.010);
    const Samples good = render(one);
    const Samples two = render(program_named("TWO"));
    struct Case {
        const char* what;
        std::vector<const Samples*> parts;
        int status;
    };
    const Case cases[] = {
        {"all read well", {&good, &two}, 0},
        {"mended from copies", {&lost_8, &lost_8_elsewhere}, 0},
        {"repaired", {&repairable, &two}, 0},
        {"a damaged copy, then one read well", {&lost_78, &good}, 0},
        {"a copy read well, then a damaged one", {&good, &lost_78}, 0},
        {"damaged", {&lost_78, &two}, 1},
        {"copies damaged in the same place", {&lost_8, &lost_8}, 1},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        Samples tape;
        for (const Samples* part : c.parts) {
            tape.insert(tape.end(), part->begin(), part->end());
        }
        write_wav(folder.path / "tape.wav", tape);
        const ToolRun run = kelmtape({"load", "tape.wav", "-n"}, folder.path);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
    }
}

TEST(Kelmtape, RecordingStartingInsideAProgram) {
    ScratchFolder folder;
    Samples samples = render(program_named("ONE", 1000));
    samples.erase(samples.begin(), samples.begin() + per_second * 8);
    const Samples rest = render(program_named("TWO"));
    samples.insert(samples.end(), rest.begin(), rest.end());
    write_wav(folder.path / "tape.wav", samples);
    const ToolRun run = kelmtape({"load", "tape.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = split_lines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0].rfind("0:00.0  fragment  ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("FRAGMENT.raw"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"TWO\"  200 bytes  ok  TWO.vz"), std::string::npos) << lines[1];
    EXPECT_TRUE(fs::exists(folder.path / "FRAGMENT.raw"));
}

TEST(Kelmtape, DamagedHeaderGetsALine) {
    ScratchFolder folder;
    Samples samples = render(program_named("ONE"));
    // 0.2 s of silence on the sync bytes, after a second and 255 leader bytes.
    const auto at = static_cast<std::size_t>((1.0 + 255 * 0.01296) * 44100);
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(at),
              samples.begin() + static_cast<std::ptrdiff_t>(at + 8820), 0.0F);
    write_wav(folder.path / "tape.wav", samples);
    const ToolRun run = kelmtape({"load", "tape.wav", "-n"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind("0:01.0  ", 0), 0u) << run.output;
}

// The checksum covers the addresses and the data, not the type and name: a
// type byte read across 1.2 ms of silence is no file read well, and the
// programs around it keep their lines.
TEST(Kelmtape, DamagedTypeByteIsAFault) {
    ScratchFolder folder;
    Samples tape = render(program_named("ONE"));
    Samples two = render(program_named("TWO"));
    // The type byte follows a second of silence, 255 leader and 5 sync bytes.
    const auto at = static_cast<std::size_t>((1.0 + 260 * 0.01296 + 0.003) * 44100);
    std::fill(two.begin() + static_cast<std::ptrdiff_t>(at),
              two.begin() + static_cast<std::ptrdiff_t>(at + 53), 0.0F);
    const Samples three = render(program_named("THREE"));
    tape.insert(tape.end(), two.begin(), two.end());
    tape.insert(tape.end(), three.begin(), three.end());
    write_wav(folder.path / "tape.wav", tape);
    const ToolRun run = kelmtape({"load", "tape.wav", "-n"}, folder.path);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = split_lines(run.output);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_NE(lines[0].find("\"ONE\"  200 bytes  ok"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("header damaged at"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"THREE\"  200 bytes  ok"), std::string::npos) << lines[2];
}

TEST(Kelmtape, NoiseAloneHoldsNoProgram) {
    ScratchFolder folder;
    Samples noise(std::size_t{44100} * 20);
    add_noise(noise, 3, 11);
    write_wav(folder.path / "noise.wav", noise);
    const ToolRun run = kelmtape({"load", "noise.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "no program found in noise.wav\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"noise.wav"}));
}

TEST(Kelmtape, HostileNamesLandInsideTheFolder) {
    ScratchFolder folder;
    fs::create_directories(folder.path / "in" / "out");
    write_wav(folder.path / "in" / "tape.wav",
              tape_of({program_named("../x", 3), program_named("/etc/passwd", 3),
                       program_named("CON", 3), program_named(std::string("\x1B[2J\x01", 5), 3),
                       program_named(".................", 3), program_named("", 3)}));
    const ToolRun run = kelmtape({"load", "tape.wav", "-d", "out"}, folder.path / "in");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.output.find("\"\\x1B[2J\\x01\""), std::string::npos);
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos);
    EXPECT_EQ(folder_listing(folder.path / "in" / "out"),
              (std::vector<std::string>{"CON_.vz", "TAPE.vz", "__2J_.vz", "_________________.vz",
                                        "___x.vz", "_etc_passwd.vz"}));
    EXPECT_EQ(folder_listing(folder.path / "in"), (std::vector<std::string>{"out/", "tape.wav"}));
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"in/"}));
}

TEST(Kelmtape, NamesWithAnyCharacters) {
    ScratchFolder folder;
    const std::string image_name =
        "sp\xC3\xAF"
        "el \xE2\x98\x83.vz";  // "spïel ☃.vz"
    const std::string recording =
        "sp\xC3\xAF"
        "el \xE2\x98\x83.wav";
    const std::string out =
        "\xC3\xBC"
        "ber";  // "über"
    write_file(folder.path / fs::u8path(image_name), image);
    fs::create_directory(folder.path / fs::u8path(out));
    EXPECT_EQ(kelmtape({"save", image_name}, folder.path).status, 0);
    const ToolRun load = kelmtape({"load", recording, "-d", out}, folder.path);
    EXPECT_EQ(load.status, 0) << load.errors;
    EXPECT_EQ(load.output, "0:01.0  BASIC  \"GAME\"  19 bytes  ok  " + out + "/GAME.vz\n");
    EXPECT_EQ(read_file(folder.path / fs::u8path(out) / "GAME.vz"), image);
    const ToolRun missing = kelmtape({"load", "\xC3\xA9t\xC3\xA9.wav"}, folder.path);
    EXPECT_EQ(missing.errors, "\xC3\xA9t\xC3\xA9.wav not found\n");
}

TEST(Kelmtape, ListOnlyWritesNothing) {
    ScratchFolder folder;
    write_wav(folder.path / "tape.wav", tape_of({program_named("ONE")}));
    const ToolRun run = kelmtape({"load", "--list", "tape.wav", "-d", "nowhere"}, folder.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "0:01.0  BASIC  \"ONE\"  200 bytes  ok\n");
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"tape.wav"}));
}

TEST(Kelmtape, LinesThatCannotBeWrittenAreAFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no /dev/full";
#else
    ScratchFolder folder;
    write_wav(folder.path / "tape.wav", tape_of({program_named("ONE")}));
    const ToolRun run =
        run_tool("/bin/sh", {"-c", std::string(KELMTAPE_BINARY) + " load -n tape.wav > /dev/full"},
                 folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "could not write standard output\n");
#endif
}

TEST(Kelmtape, FolderThatIsNoFolder) {
    ScratchFolder folder;
    write_wav(folder.path / "tape.wav", tape_of({program_named("ONE")}));
    const ToolRun run = kelmtape({"load", "tape.wav", "-d", "tape.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "tape.wav is not a folder\n");
}

TEST(Kelmtape, FolderThatDoesNotExistIsNotMade) {
    ScratchFolder folder;
    write_wav(folder.path / "tape.wav", tape_of({program_named("ONE")}));
    const ToolRun run = kelmtape({"load", "tape.wav", "-d", "new"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "new does not exist\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path / "new"));
}

TEST(Kelmtape, RateTooLowToRead) {
    ScratchFolder folder;
    write_wav(folder.path / "low.wav", Samples(4000, 0.0F), 4000);
    const ToolRun run = kelmtape({"load", "low.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "low.wav: a rate of 4000 Hz is too low to read (8000 Hz at least)\n");
}

TEST(Kelmtape, SavesAWrappedBinaryThatTheMachineLoadsAndStarts) {
    // kelmbin wraps the code; the machine's loader reads the tape back and
    // starts the program at the image's start address.
    ScratchFolder folder;
    const std::string code("\x21\x00\x70\x36\x41\xC9", 6);  // LD HL,0x7000; LD (HL),0x41; RET
    write_file(folder.path / "hello.bin", code);
    ASSERT_EQ(run_tool(KELMBIN_BINARY, {"hello.bin", "0x8000"}, folder.path).status, 0);
    ASSERT_EQ(kelmtape({"save", "hello.vz"}, folder.path).status, 0);
    SoundReader reader;
    ASSERT_TRUE(open_sound((folder.path / "hello.wav").u8string(), reader));
    Samples samples(static_cast<std::size_t>(reader.info.frames));
    bool error = false;
    samples.resize(read_frames(reader, samples.data(), samples.size(), error));
    const int rate = reader.info.samplerate;
    close_sound(reader);
    ASSERT_FALSE(error);
    const std::vector<TapeFile> loads = machine_loads(samples, rate);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].type, 0xF1);
    EXPECT_EQ(loads[0].name, "HELLO");
    EXPECT_EQ(loads[0].start, 0x8000);
    EXPECT_EQ(std::string(loads[0].data.begin(), loads[0].data.end()), code);
}

}  // namespace

}  // namespace kelm

namespace kelm {

namespace {

// A file found but not written still gets its line, which says so, and the
// next files are read and written on; the run then fails.
TEST(Kelmtape, ImagesThatCannotBeWrittenStillGetTheirLines) {
#ifdef _WIN32
    GTEST_SKIP() << "the failing writes are made with ulimit and a POSIX shell";
#else
    ScratchFolder folder;
    write_wav(folder.path / "tape.wav", tape_of({program_named("ONE"), program_named("TWO", 300)}));
    // A file size limit of nothing: every image's write fails (SIGXFSZ
    // ignored, so that the write fails instead of ending the process). The
    // lines and the messages pass through a pipe, which the limit does not
    // stop, and the exit status after them.
    const ToolRun run = run_tool("/bin/sh",
                                 {"-c", "(ulimit -f 0; trap '' XFSZ; " KELMTAPE_BINARY
                                        " load tape.wav 2>&1; echo \"status $?\") | cat"},
                                 folder.path);
    EXPECT_EQ(run.output,
              "0:01.0  BASIC  \"ONE\"  200 bytes  ok  could not write ONE.vz\n"
              "could not write ONE.vz\n"
              "0:09.4  BASIC  \"TWO\"  300 bytes  ok  could not write TWO.vz\n"
              "could not write TWO.vz\n"
              "status 1\n");
    EXPECT_EQ(folder_listing(folder.path), std::vector<std::string>{"tape.wav"});
#endif
}

TEST(Kelmtape, FolderAsInputIsSaidToBeOne) {
    ScratchFolder folder;
    fs::create_directory(folder.path / "game.vz");
    fs::create_directory(folder.path / "tape.wav");
    ToolRun run = kelmtape({"save", "game.vz", "out.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "game.vz is a folder\n");
    run = kelmtape({"load", "tape.wav"}, folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "tape.wav is a folder\n");
    run = kelmtape({"load", "none.wav"}, folder.path);
    EXPECT_EQ(run.errors, "none.wav not found\n");
    EXPECT_EQ(folder_listing(folder.path), (std::vector<std::string>{"game.vz/", "tape.wav/"}));
}

}  // namespace

}  // namespace kelm
