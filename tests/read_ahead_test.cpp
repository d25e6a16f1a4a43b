#include "sound/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound_bytes.h"
#include "tape/recording_decoder.h"
#include "tape_signal.h"

namespace kelm {

namespace {

TapeFile program(const char* name, std::size_t size) {
    TapeFile file;
    file.type = 0xF0;
    file.name = name;
    file.start = 0x7AE9;
    for (std::size_t i = 0; i < size; ++i) {
        file.data.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    }
    return file;
}

// Two programs at 48 kHz in stereo, the second channel inverted: both
// channels are conditioned, each with its own averaging and filter.
std::vector<std::uint8_t> stereo_recording() {
    EncoderSettings settings;
    settings.rate = 48000;
    Samples mono = render(program("FIRST", 700), settings);
    const Samples second = render(program("SECOND", 300), settings);
    mono.insert(mono.end(), second.begin(), second.end());
    Samples frames(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        frames[2 * i] = mono[i];
        frames[2 * i + 1] = -mono[i];
    }
    return sound_bytes(frames, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2);
}

struct Reading {
    std::vector<FoundFile> files;
    std::size_t frames = 0;
};

// The recording read ahead in blocks of block frames on threads threads, and
// decoded.
Reading read_ahead(const std::vector<std::uint8_t>& bytes, std::size_t block, std::size_t threads) {
    SoundReader reader;
    EXPECT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), reader));
    RecordingDecoder recording;
    start_recording(recording, reader.info.samplerate, 2);
    ReadAhead ahead;
    start_read_ahead(ahead, reader, block, threads);
    Reading reading;
    bool error = false;
    for (;;) {
        const ConditionedFrames& frames = next_block(ahead, error);
        if (frames.frames == 0) {
            break;
        }
        EXPECT_LE(frames.frames, block);
        EXPECT_EQ(frames.runs.size(), threads >= 4 ? frames.channels.size() : 0u);
        reading.frames += frames.frames;
        decode_conditioned_frames(recording, frames);
        take_files(recording, reading.files);
    }
    EXPECT_FALSE(error);
    // The end stays the end.
    EXPECT_EQ(next_block(ahead, error).frames, 0u);
    stop_read_ahead(ahead);
    EXPECT_EQ(static_cast<sf_count_t>(reading.frames), reader.info.frames);
    close_sound(reader);
    finish_recording(recording);
    take_files(recording, reading.files);
    return reading;
}

TEST(ReadAhead, ReadsEveryFileAsReadingInTurnDoes) {
    const std::vector<std::uint8_t> bytes = stereo_recording();
    // Blocks that end inside the averaged pairs and the filter's stretches;
    // conditioned on the reading thread, on a thread of their own, averaged
    // and filtered on a thread each, and cut into runs on a further one.
    for (const std::size_t threads :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}}) {
        for (const std::size_t block : {std::size_t{1001}, std::size_t{16384}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
            const Reading reading = read_ahead(bytes, block, threads);
            ASSERT_EQ(reading.files.size(), 2u);
            EXPECT_EQ(reading.files[0].fault, TapeFault::none);
            EXPECT_EQ(reading.files[0].file.name, "FIRST");
            EXPECT_EQ(reading.files[0].file.data, program("FIRST", 700).data);
            EXPECT_EQ(reading.files[1].fault, TapeFault::none);
            EXPECT_EQ(reading.files[1].file.name, "SECOND");
            EXPECT_EQ(reading.files[1].file.data, program("SECOND", 300).data);
        }
    }
}

TEST(ReadAhead, StopsBeforeTheEnd) {
    const std::vector<std::uint8_t> bytes = stereo_recording();
    for (const std::size_t threads :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}}) {
        SoundReader reader;
        ASSERT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), reader));
        ReadAhead ahead;
        // Blocks small enough that the threads wait for the caller to hand
        // them back.
        start_read_ahead(ahead, reader, 256, threads);
        bool error = false;
        EXPECT_EQ(next_block(ahead, error).frames, 256u) << threads;
        stop_read_ahead(ahead);
        EXPECT_FALSE(ahead.reading.joinable());
        EXPECT_FALSE(ahead.conditioning.joinable());
        EXPECT_FALSE(ahead.cutting.joinable());
        EXPECT_FALSE(ahead.averaging.joinable());
        close_sound(reader);
    }
}

}  // namespace

}  // namespace kelm
