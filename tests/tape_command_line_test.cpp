/*
 * Checks how kelmtape's argument words become a TapeOptions, without touching a file or a sound
 * device. Each test passes a word list to parse_tape_command_line, which returns an empty string
 * on success and otherwise the full error line, and then looks at the fields it filled in. Several
 * tests parse again into the same TapeOptions, so they also check that nothing set by an earlier
 * call stays behind.
 */
#include "commands/tape_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelm {

namespace {

TEST(TapeCommandLine, SaveWithEveryOption) {
    TapeOptions options;
    // Options may stand before, between and after the plain words, with the value joined by = or
    // as the next word; the plain words still fill image, then audio, in order.
    EXPECT_EQ(parse_tape_command_line(
                  {"save", "--invert", "game.vz", "--rate=96000", "--speed", "112.5", "out.flac"},
                  options),
              "");
    EXPECT_EQ(options.command, TapeCommand::save);
    EXPECT_EQ(options.image, "game.vz");
    EXPECT_EQ(options.audio, "out.flac");
    EXPECT_EQ(options.rate, 96000);
    EXPECT_EQ(options.speed_percent, 112.5);
    EXPECT_TRUE(options.invert);
}

TEST(TapeCommandLine, LoadForms) {
    TapeOptions options;
    EXPECT_EQ(parse_tape_command_line({"load", "-n", "tape.wav", "--folder", "out"}, options), "");
    EXPECT_EQ(options.command, TapeCommand::load);
    EXPECT_EQ(options.recording, "tape.wav");
    EXPECT_EQ(options.folder, "out");
    EXPECT_TRUE(options.list_only);
    EXPECT_EQ(parse_tape_command_line({"load", "tape.wav", "-d", "-n"}, options), "");
    EXPECT_EQ(options.folder, "-n");  // the word after -d is the folder, whatever it is
    // The first parse set this to true, so false here shows both that -n was taken as the folder
    // and that the second parse began from the defaults.
    EXPECT_FALSE(options.list_only);
}

TEST(TapeCommandLine, PlayForms) {
    TapeOptions options;
    EXPECT_EQ(parse_tape_command_line(
                  {"play", "a.vz", "--device=USB", "b.vz", "--rate", "48000", "--invert"}, options),
              "");
    EXPECT_EQ(options.command, TapeCommand::play);
    // Play takes any number of images and keeps their order, even with an option between them.
    EXPECT_EQ(options.images, (std::vector<std::string>{"a.vz", "b.vz"}));
    EXPECT_EQ(options.device, "USB");
    EXPECT_EQ(options.rate, 48000);
    EXPECT_TRUE(options.invert);
}

TEST(TapeCommandLine, RecordForms) {
    TapeOptions options;
    EXPECT_EQ(parse_tape_command_line({"record", "-d", "found", "--device", "Line In",
                                       "--seconds=90.5", "--keep", "side-a.wav", "-n"},
                                      options),
              "");
    EXPECT_EQ(options.command, TapeCommand::record);
    EXPECT_EQ(options.folder, "found");
    EXPECT_EQ(options.device, "Line In");
    EXPECT_EQ(options.seconds, 90.5);
    EXPECT_EQ(options.keep, "side-a.wav");
    EXPECT_TRUE(options.list_only);
    // Parsed into the options filled above: 90.5 seconds and "Line In" must both give way to the
    // defaults.
    EXPECT_EQ(parse_tape_command_line({"record"}, options), "");
    EXPECT_EQ(options.seconds, 0);  // until stopped
    EXPECT_EQ(options.device, "");  // the default input
    EXPECT_EQ(parse_tape_command_line({"devices"}, options), "");
    EXPECT_EQ(options.command, TapeCommand::devices);
}

// One refused command line; the test also adds the leading "kelmtape: " to error.
struct UsageCase {
    std::vector<std::string> arguments;
    const char* error;  // without " (kelmtape --help shows how to use it)"
};

// An explicit --seconds 0 is refused although 0 is the value stored when the option is absent. The
// rate 1e30 reads as a number but is far beyond an int, and must get the range message.
const UsageCase usage_cases[] = {
    {{"play"}, "play needs an image"},
    {{"play", "a.vz", "--name", "X"}, "unknown option --name for play"},
    {{"play", "a.vz", "--device"}, "--device needs a device's name (kelmtape devices lists them)"},
    {{"play", "a.vz", "--speed", "130"}, "--speed takes a percentage from 80 to 120"},
    {{"play", "a.vz", "--rate", "1e30"},
     "--rate takes a whole number of hertz from 8000 to 192000"},
    {{"record", "tape.wav"}, "record reads a sound input, not tape.wav"},
    {{"record", "--seconds", "0"}, "--seconds takes a number of seconds, more than 0"},
    {{"record", "--seconds", "ten"}, "--seconds takes a number of seconds, more than 0"},
    {{"record", "--keep"}, "--keep needs a sound file"},
    {{"record", "--rate", "8000"}, "unknown option --rate for record"},
    {{"devices", "all"}, "devices takes no arguments"},
};

TEST(TapeCommandLine, LiveSoundUsageErrors) {
    for (const UsageCase& c : usage_cases) {
        // Names the failing row by its last word; back() needs at least one argument in each row.
        SCOPED_TRACE(c.arguments.back());
        TapeOptions options;
        EXPECT_EQ(parse_tape_command_line(c.arguments, options),
                  std::string("kelmtape: ") + c.error + " (kelmtape --help shows how to use it)\n");
    }
}

TEST(TapeCommandLine, HelpWinsAnywhere) {
    TapeOptions options;
    // Neither the unknown option ahead of --help nor the absent image may produce an error.
    EXPECT_EQ(parse_tape_command_line({"save", "--bogus", "--help"}, options), "");
    EXPECT_EQ(options.command, TapeCommand::help);
}

TEST(TapeCommandLine, NumbersMustBeWhole) {
    TapeOptions options;
    // 44100.5 lies within the accepted range, so only its fraction can get it refused.
    EXPECT_NE(parse_tape_command_line({"save", "game.vz", "--rate", "44100.5"}, options), "");
    EXPECT_NE(parse_tape_command_line({"save", "game.vz", "--rate", "44k"}, options), "");
    // Refused for being below 80, not for its fraction: 112.5 is accepted as a speed. The bound
    // itself, 80, passes.
    EXPECT_NE(parse_tape_command_line({"save", "game.vz", "--speed", "79.9"}, options), "");
    EXPECT_EQ(parse_tape_command_line({"save", "game.vz", "--speed", "80"}, options), "");
}

}  // namespace

}  // namespace kelm
