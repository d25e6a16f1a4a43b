/*
 * Checks how a list of command-line words becomes a TapeOptions. The tests pass the words to
 * parse_tape_command_line, which returns an empty string when it accepts them and a non-empty one
 * when it refuses. The accepted cases then look at the fields it filled.
 */
#include "commands/tape_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelm {

namespace {

TEST(TapeCommandLine, SaveWithEveryOption) {
    TapeOptions options;
    // Options may stand between the bare words, with the value after = or as the next word.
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
    // Parsing into the same object again must clear list_only, which the first call set.
    EXPECT_EQ(parse_tape_command_line({"load", "tape.wav", "-d", "-n"}, options), "");
    EXPECT_EQ(options.folder, "-n");  // the word after -d is the folder, whatever it is
    EXPECT_FALSE(options.list_only);
}

TEST(TapeCommandLine, HelpWinsAnywhere) {
    TapeOptions options;
    // The unknown option comes first, yet the parse succeeds.
    EXPECT_EQ(parse_tape_command_line({"save", "--bogus", "--help"}, options), "");
    EXPECT_EQ(options.command, TapeCommand::help);
}

TEST(TapeCommandLine, NumbersMustBeWhole) {
    TapeOptions options;
    EXPECT_NE(parse_tape_command_line({"save", "game.vz", "--rate", "44100.5"}, options), "");
    EXPECT_NE(parse_tape_command_line({"save", "game.vz", "--rate", "44k"}, options), "");
    // A speed may have a fraction, as 112.5 above; 79.9 is refused for its size, since 80 passes.
    EXPECT_NE(parse_tape_command_line({"save", "game.vz", "--speed", "79.9"}, options), "");
    EXPECT_EQ(parse_tape_command_line({"save", "game.vz", "--speed", "80"}, options), "");
}

}  // namespace

}  // namespace kelm
