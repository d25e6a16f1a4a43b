/*
 * Pins how a WAV name is derived: the last extension after the final slash is replaced, and a
 * leading dot starts no extension.
 */
#include "sound/audio_name.h"

#include <gtest/gtest.h>

namespace kelm {

namespace {

TEST(AudioName, ExtensionOfTheFileNameOnlyBecomesWav) {
    EXPECT_EQ(default_audio_name("prog.vz"), "prog.wav");
    EXPECT_EQ(default_audio_name("prog"), "prog.wav");
    EXPECT_EQ(default_audio_name("a.b.vz"), "a.b.wav");
    EXPECT_EQ(default_audio_name("dir.x/prog"), "dir.x/prog.wav");
    EXPECT_EQ(default_audio_name("dir/.hidden"), "dir/.hidden.wav");
}

}  // namespace

}  // namespace kelm
