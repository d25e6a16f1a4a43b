// Sound files made in memory for the tests that read them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "sound/sound_file.h"
#include "tape_signal.h"
#include "test_io.h"

namespace kelm {

// Frames written through libsndfile to a temporary file, and its bytes; a
// lossy codec at a constant bit rate where bitrate_level (libsndfile's
// compression level, 0 for its highest rate, 1 for its lowest) is given.
inline std::vector<std::uint8_t> sound_bytes(const Samples& frames, int format, int rate,
                                             int channels, double bitrate_level = -1) {
    std::FILE* stream = scratch_stream();
    SoundWriter writer;
    EXPECT_TRUE(open_sound_writer(stream, format, rate, channels, writer));
    if (bitrate_level >= 0) {
        // (libsndfile answers this one with 0 where it takes it.)
        int mode = SF_BITRATE_MODE_CONSTANT;
        EXPECT_EQ(sf_command(writer.file, SFC_SET_BITRATE_MODE, &mode, sizeof mode), 0);
        EXPECT_EQ(sf_command(writer.file, SFC_SET_COMPRESSION_LEVEL, &bitrate_level,
                             sizeof bitrate_level),
                  SF_TRUE);
    }
    // In blocks, as kelmtape writes: libsndfile's Vorbis encoder fails on
    // one write of a whole recording.
    constexpr std::size_t block = 16384;
    const std::size_t count = frames.size() / channels;
    for (std::size_t done = 0; done < count; done += block) {
        EXPECT_TRUE(
            write_frames(writer, frames.data() + done * channels, std::min(block, count - done)));
    }
    EXPECT_TRUE(close_sound_writer(writer));
    std::vector<std::uint8_t> bytes;
    std::rewind(stream);
    int c = 0;
    while ((c = std::fgetc(stream)) != EOF) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(stream);
    return bytes;
}

// Mono samples as a 16-bit PCM WAV file at path.
inline void write_wav(const std::filesystem::path& path, const Samples& samples, int rate = 44100) {
#ifdef _WIN32
    std::FILE* stream = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* stream = std::fopen(path.c_str(), "wb");
#endif
    ASSERT_NE(stream, nullptr);
    SoundWriter writer;
    ASSERT_TRUE(open_sound_writer(stream, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, writer));
    ASSERT_TRUE(write_frames(writer, samples.data(), samples.size()));
    ASSERT_TRUE(close_sound_writer(writer));
    std::fclose(stream);
}

}  // namespace kelm
