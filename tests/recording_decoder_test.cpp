#include "tape/recording_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tape_signal.h"

namespace kelm {

namespace {

constexpr double rate = 44100;

TapeFile program(std::size_t size) {
    TapeFile file;
    file.type = 0xF0;
    file.name = "BOTH";
    file.start = 0x7AE9;
    file.data.assign(size, 0x41);
    return file;
}

// Left and right channels interleaved.
Samples stereo(const Samples& left, const Samples& right) {
    Samples frames;
    for (std::size_t i = 0; i < left.size(); ++i) {
        frames.push_back(left[i]);
        frames.push_back(right[i]);
    }
    return frames;
}

std::vector<FoundFile> read_frames_of(const Samples& frames, std::size_t channels) {
    RecordingDecoder recording;
    start_recording(recording, rate, channels);
    std::vector<FoundFile> files;
    const std::size_t block = 4096;
    const std::size_t count = frames.size() / channels;
    for (std::size_t at = 0; at < count; at += block) {
        decode_frames(recording, frames.data() + at * channels, std::min(block, count - at));
        take_files(recording, files);
    }
    finish_recording(recording);
    take_files(recording, files);
    return files;
}

TEST(RecordingDecoder, MonoGivesEachFileInTurn) {
    TapeFile second_file = program(200);
    second_file.name = "SECOND";
    Samples mono = render(program(300));
    const Samples second = render(second_file);
    mono.insert(mono.end(), second.begin(), second.end());
    const std::vector<FoundFile> found = read_frames_of(mono, 1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].fault, TapeFault::none);
    EXPECT_EQ(found[0].file.name, "BOTH");
    EXPECT_EQ(found[0].file.data, program(300).data);
    EXPECT_EQ(found[1].fault, TapeFault::none);
    EXPECT_EQ(found[1].file.name, "SECOND");
    EXPECT_EQ(found[1].file.data, second_file.data);
}

TEST(RecordingDecoder, FileOnBothChannelsIsGivenOnce) {
    const Samples mono = render(program(300));
    const std::vector<FoundFile> found = read_frames_of(stereo(mono, mono), 2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fault, TapeFault::none);
}

TEST(RecordingDecoder, TheChannelThatReadItBetterWins) {
    const Samples mono = render(program(800));
    for (bool left_damaged : {true, false}) {
        Samples damaged = mono;
        // A second lost in the middle of the data.
        std::fill(damaged.begin() + static_cast<long>(rate) * 8,
                  damaged.begin() + static_cast<long>(rate) * 9, 0.0F);
        const std::vector<FoundFile> found =
            read_frames_of(left_damaged ? stereo(damaged, mono) : stereo(mono, damaged), 2);
        ASSERT_EQ(found.size(), 1u) << left_damaged;
        EXPECT_EQ(found[0].fault, TapeFault::none);
        EXPECT_EQ(found[0].file.data, program(800).data);
    }
}

// Neither channel read the file well: the one given notes what the other
// read well of it (here a byte it read otherwise, and one it lost), which
// its repair must agree with.
TEST(RecordingDecoder, TheOtherChannelsReadingIsNoted) {
    FoundFile left;
    left.file = program(20);
    left.expected_size = left.file.data.size();
    left.fault = TapeFault::checksum_error;
    FoundFile right = left;
    left.damaged.push_back({5, 10, 1});
    right.damaged.push_back({5, 12, 2});
    ++left.file.data[15];
    RecordingDecoder recording;
    start_recording(recording, rate, 2);
    recording.pending = {left, right};
    recording.finished = true;
    std::vector<FoundFile> files;
    take_files(recording, files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].disputed, 1u);
    ASSERT_EQ(files[0].witnessed.size(), 1u);
    EXPECT_EQ(files[0].witnessed[0].offset, 10u);
    EXPECT_EQ(files[0].witnessed[0].value, program(20).data[10]);
}

TEST(RecordingDecoder, OppositePolaritiesOnTheChannels) {
    const Samples mono = render(program(300));
    Samples inverted = mono;
    scale(inverted, -1);
    const std::vector<FoundFile> found = read_frames_of(stereo(mono, inverted), 2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fault, TapeFault::none);
}

TEST(RecordingDecoder, FilesOfEachChannelInTapeOrder) {
    // One program on the left, then another on the right.
    const Samples first = render(program(100));
    TapeFile second_file = program(100);
    second_file.name = "SECOND";
    const Samples second = render(second_file);
    Samples left = first;
    left.resize(first.size() + second.size(), 0.0F);
    Samples right(first.size(), 0.0F);
    right.insert(right.end(), second.begin(), second.end());
    const std::vector<FoundFile> found = read_frames_of(stereo(left, right), 2);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].file.name, "BOTH");
    EXPECT_EQ(found[1].file.name, "SECOND");
}

}  // namespace

}  // namespace kelm
