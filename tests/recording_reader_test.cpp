#include "sound/recording_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound_bytes.h"
#include "tape/recording_decoder.h"
#include "tape_signal.h"

namespace kelm {

namespace {

constexpr int rate = 48000;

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

// Two programs in stereo, the second channel inverted, as a sound file of
// the format given.
std::vector<std::uint8_t> stereo_recording(int format) {
    EncoderSettings settings;
    settings.rate = rate;
    Samples mono = render(program("FIRST", 700), settings);
    const Samples second = render(program("SECOND", 300), settings);
    mono.insert(mono.end(), second.begin(), second.end());
    Samples frames(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        frames[2 * i] = mono[i];
        frames[2 * i + 1] = -mono[i];
    }
    return sound_bytes(frames, format, rate, 2);
}

constexpr int wav_16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

struct Reading {
    std::vector<FoundFile> files;
    double seconds = 0;  // as far as the decoding got
    bool error = false;
};

// The recording read ahead in blocks of block frames, as floats or as its
// 16-bit samples are stored (as_stored), and decoded.
Reading read_ahead(const std::vector<std::uint8_t>& bytes, std::size_t block,
                   bool as_stored = false) {
    SoundReader sound;
    EXPECT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), sound));
    RecordingDecoder recording;
    start_recording(recording, sound.info.samplerate, 2);
    RecordingReader reader;
    if (as_stored) {
        EXPECT_TRUE(sound_is_16_bit(sound));
        start_reading_16(reader, sound_file_source_16(sound), 2, block);
    } else {
        start_reading(reader, sound_file_source(sound), 2, block);
    }
    Reading reading;
    while (const ReadBlock* read = next_block(reader)) {
        const float* samples = nullptr;
        for (std::size_t at = 0; at < read->frames;) {
            const std::size_t frames = block_floats(reader, *read, at, samples);
            decode_frames(recording, samples, frames);
            at += frames;
        }
        take_files(recording, reading.files);
    }
    finish_recording(recording);
    take_files(recording, reading.files);
    // The end stays the end.
    EXPECT_EQ(next_block(reader), nullptr);
    stop_reading(reader);
    close_sound(sound);
    reading.seconds = recording_seconds(recording);
    reading.error = reader.error;
    return reading;
}

// The same read in turn, a block after the other, on the caller's thread.
Reading read_in_turn(const std::vector<std::uint8_t>& bytes) {
    SoundReader sound;
    EXPECT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), sound));
    RecordingDecoder recording;
    start_recording(recording, sound.info.samplerate, 2);
    constexpr std::size_t frames = 4096;
    std::vector<float> block(frames * 2);
    Reading reading;
    std::size_t count = 0;
    while ((count = read_frames(sound, block.data(), frames, reading.error)) > 0) {
        decode_frames(recording, block.data(), count);
        take_files(recording, reading.files);
    }
    finish_recording(recording);
    take_files(recording, reading.files);
    close_sound(sound);
    reading.seconds = recording_seconds(recording);
    return reading;
}

TEST(RecordingReader, ReadsEveryFileAsReadingInTurnDoes) {
    const std::vector<std::uint8_t> bytes = stereo_recording(wav_16);
    const Reading in_turn = read_in_turn(bytes);
    ASSERT_EQ(in_turn.files.size(), 2u);
    // Blocks of a few frames (the ring always full), of an odd size, and larger
    // than the decoder's stretches; as floats, and as the 16-bit samples are
    // stored (in a block larger than float_frames, made floats in parts).
    for (const std::size_t block :
         {std::size_t{97}, std::size_t{1001}, std::size_t{65536}, std::size_t{40000}}) {
        for (const bool as_stored : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "blocks of " << block << (as_stored ? ", 16-bit" : ""));
            const Reading reading = read_ahead(bytes, block, as_stored);
            EXPECT_FALSE(reading.error);
            EXPECT_EQ(reading.seconds, in_turn.seconds);
            ASSERT_EQ(reading.files.size(), 2u);
            EXPECT_EQ(reading.files[0].fault, TapeFault::none);
            EXPECT_EQ(reading.files[0].file.name, "FIRST");
            EXPECT_EQ(reading.files[0].file.data, program("FIRST", 700).data);
            EXPECT_EQ(reading.files[1].fault, TapeFault::none);
            EXPECT_EQ(reading.files[1].file.name, "SECOND");
            EXPECT_EQ(reading.files[1].file.data, program("SECOND", 300).data);
            for (std::size_t k = 0; k < 2; ++k) {
                EXPECT_EQ(reading.files[k].seconds, in_turn.files[k].seconds);
                EXPECT_EQ(reading.files[k].file.start, in_turn.files[k].file.start);
            }
        }
    }
}

TEST(RecordingReader, StopsBeforeTheEnd) {
    const std::vector<std::uint8_t> bytes = stereo_recording(wav_16);
    // Stopped at once, and after a block, with blocks small enough that the
    // reading thread waits for the caller to decode them.
    for (const std::size_t decoded : {std::size_t{0}, std::size_t{1}}) {
        SoundReader sound;
        ASSERT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), sound));
        RecordingDecoder recording;
        start_recording(recording, sound.info.samplerate, 2);
        RecordingReader reader;
        start_reading(reader, sound_file_source(sound), 2, 256);
        for (std::size_t k = 0; k < decoded; ++k) {
            const ReadBlock* read = next_block(reader);
            ASSERT_NE(read, nullptr);
            decode_frames(recording, read->samples.data(), read->frames);
        }
        stop_reading(reader);
        EXPECT_FALSE(reader.reading.joinable());
        EXPECT_FALSE(reader.error);
        EXPECT_EQ(recording_seconds(recording), static_cast<double>(256 * decoded) / rate);
        close_sound(sound);
    }
}

TEST(RecordingReader, ReportsAReadError) {
    std::vector<std::uint8_t> bytes = stereo_recording(SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // Garbage over the middle of the compressed frames.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 2000; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    }
    const Reading reading = read_ahead(bytes, 4096);
    EXPECT_TRUE(reading.error);
    EXPECT_TRUE(read_in_turn(bytes).error);
}

}  // namespace

}  // namespace kelm
