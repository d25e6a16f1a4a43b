/*
 * Renders tape files to samples, damages or combines them, and compares what a RecordingDecoder
 * gives back with what went in. Samples travel as interleaved frames: they are handed over block
 * by block, take_files collects the finished files after each block, and a last take_files after
 * the finishing call collects what was still held back. One route gives the frames straight to the
 * decoder, the other passes them through a RecordingFront first, and both must agree exactly. The
 * remaining tests cover how files from two channels become one list: the same file is given once,
 * in its better reading, and different files come in tape order.
 */
#include "tape/recording_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tape_signal.h"

namespace kelm {

namespace {

constexpr double rate = 44100;

// Every byte of the data is 0x41, so a test rebuilds the expected data by calling this again with
// the same size.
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
    // The left channel sets the length, so the right one must hold at least as many samples; a
    // longer right channel would lose its tail.
    for (std::size_t i = 0; i < left.size(); ++i) {
        frames.push_back(left[i]);
        frames.push_back(right[i]);
    }
    return frames;
}

// Decodes in blocks of 4096 frames and returns the files in the order take_files gave them.
std::vector<FoundFile> read_frames_of(const Samples& frames, std::size_t channels) {
    RecordingDecoder recording;
    start_recording(recording, rate, channels);
    std::vector<FoundFile> files;
    const std::size_t block = 4096;
    // Positions count frames, not samples, hence the factor channels when indexing. With 10000
    // samples in two channels there are 5000 frames: one block of 4096, then one of 904 starting
    // at sample 8192.
    const std::size_t count = frames.size() / channels;
    for (std::size_t at = 0; at < count; at += block) {
        decode_frames(recording, frames.data() + at * channels, std::min(block, count - at));
        take_files(recording, files);
    }
    // The end of the samples may complete a file, so the files are taken once more afterwards.
    finish_recording(recording);
    take_files(recording, files);
    return files;
}

// The same recording with the first stages run apart (as kelmtape load runs
// them, in a thread of their own), a block of front blocks for each block of
// frames.
std::vector<FoundFile> read_front_blocks_of(const Samples& frames, std::size_t channels,
                                            std::size_t block) {
    RecordingDecoder recording;
    start_recording(recording, rate, channels);
    RecordingFront front;
    start_recording_front(front, rate, channels);
    std::vector<FrontBlock> blocks;
    std::vector<FoundFile> files;
    const std::size_t count = frames.size() / channels;
    for (std::size_t at = 0; at < count; at += block) {
        // The blocks are reused from one round to the next, so what the last round left in them is
        // cleared before the front fills them again. On the first round there are none yet.
        for (FrontBlock& b : blocks) {
            clear_front_block(b);
        }
        front_frames(front, frames.data() + at * channels, std::min(block, count - at), blocks);
        decode_front_blocks(recording, blocks);
        take_files(recording, files);
    }
    // The front is finished first, since the blocks it fills here are what the decoder needs for
    // its own finish.
    finish_recording_front(front, blocks);
    finish_front_blocks(recording, blocks);
    take_files(recording, files);
    return files;
}

// Read either way, a damaged recording gives the same files, damaged in the
// same places, whatever the blocks.
TEST(RecordingDecoder, TheFirstStagesApartReadAsOne) {
    Samples left = render(program(600));
    add_noise(left, 12, 7);
    dip(left, rate, 6.0, 0.02, 0.0F);
    Samples right = render(program(600));
    dip(right, rate, 9.0, 0.3, 0.05F);
    for (const std::size_t channels : {1u, 2u}) {
        const Samples frames = channels == 1 ? left : stereo(left, right);
        const std::vector<FoundFile> one = read_frames_of(frames, channels);
        // Without this, two empty results would compare equal and the test would prove nothing.
        ASSERT_FALSE(one.empty());
        // Neither size equals the 4096 frames used for the reference reading, so the block ends
        // fall elsewhere in the signal.
        for (const std::size_t block : {1000u, 65536u}) {
            const std::vector<FoundFile> apart = read_front_blocks_of(frames, channels, block);
            ASSERT_EQ(apart.size(), one.size()) << channels << " " << block;
            for (std::size_t i = 0; i < one.size(); ++i) {
                EXPECT_EQ(apart[i].fault, one[i].fault) << i;
                // Times are compared exactly, not within a tolerance: both routes must arrive at
                // the very same values.
                EXPECT_EQ(apart[i].seconds, one[i].seconds) << i;
                EXPECT_EQ(apart[i].fault_seconds, one[i].fault_seconds) << i;
                EXPECT_EQ(apart[i].file.name, one[i].file.name) << i;
                EXPECT_EQ(apart[i].file.data, one[i].file.data) << i;
                ASSERT_EQ(apart[i].damaged.size(), one[i].damaged.size()) << i;
                for (std::size_t d = 0; d < one[i].damaged.size(); ++d) {
                    EXPECT_EQ(apart[i].damaged[d].seconds, one[i].damaged[d].seconds) << i;
                    EXPECT_EQ(apart[i].damaged[d].offset, one[i].damaged[d].offset) << i;
                }
            }
        }
    }
}

// The second file follows the first without a gap, and one decoder must read both.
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

// Samples 352800 up to 396900 are silenced on one channel, then on the other in the second round,
// so a fixed preference for either channel would fail.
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
    // Copied before the left reading gets its own faults, so the right one starts with all 20
    // bytes as 0x41.
    FoundFile right = left;
    left.damaged.push_back({5, 10, 1});
    right.damaged.push_back({5, 12, 2});
    // Byte 15 becomes 0x42 but is not marked as damaged: a misreading that the left channel did
    // not notice.
    ++left.file.data[15];
    RecordingDecoder recording;
    start_recording(recording, rate, 2);
    // The two readings are put in place as pending files of a finished recording, so take_files
    // settles them without any samples being decoded.
    recording.pending = {left, right};
    recording.finished = true;
    std::vector<FoundFile> files;
    take_files(recording, files);
    ASSERT_EQ(files.size(), 1u);
    // The left reading goes out, having lost one byte against two. Byte 15 is the one both claim
    // to have read but differ on, so one is disputed. Byte 10, lost on the left, was read on the
    // right and is witnessed as 0x41. Bytes 12 and 13, lost only on the right, add nothing.
    EXPECT_EQ(files[0].disputed, 1u);
    ASSERT_EQ(files[0].witnessed.size(), 1u);
    EXPECT_EQ(files[0].witnessed[0].offset, 10u);
    EXPECT_EQ(files[0].witnessed[0].value, program(20).data[10]);
}

// Each channel has to find its own polarity, and the two results must still count as one file.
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
    // Both files have the same data, so the name is what tells them apart.
    second_file.name = "SECOND";
    const Samples second = render(second_file);
    Samples left = first;
    // Silence pads the left channel after its file and the right channel before its own, which
    // gives both the same length and starts the second file where the first ends.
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
