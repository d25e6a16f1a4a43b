// Decodes every channel of a recording, each with its own decoder, and hands
// out each file once, from the channel that read it best: a stereo transfer
// of a tape may carry the signal on one channel only, or on both.
#pragma once

#include <cstddef>
#include <vector>

#include "tape/tape_decoder.h"

namespace kelm {

// Two readings of a file, on two channels or in two ways, are of the same
// file when their leaders start this close.
constexpr double same_file_seconds = 2.0;

struct RecordingDecoder {
    std::vector<TapeDecoder> channels;
    std::vector<FoundFile> pending;  // found by some channel, not yet handed out
    bool finished = false;
};

void start_recording(RecordingDecoder& recording, double rate, std::size_t channels);

// Reads frames interleaved frames (frames * channels floats).
void decode_frames(RecordingDecoder& recording, const float* samples, std::size_t frames);

// The recording has ended.
void finish_recording(RecordingDecoder& recording);

// The same with the first stages run apart, in another thread
// (decoder_front.h): a front for each channel, which makes a block of each
// from interleaved frames; the blocks read; and the last blocks, then the
// end. Reading a recording this way or the other gives the same files.
struct RecordingFront {
    std::vector<DecoderFront> channels;
};
void start_recording_front(RecordingFront& front, double rate, std::size_t channels);
// Appends to blocks (one for each channel) what frames interleaved frames make.
void front_frames(RecordingFront& front, const float* samples, std::size_t frames,
                  std::vector<FrontBlock>& blocks);
void finish_recording_front(RecordingFront& front, std::vector<FrontBlock>& blocks);
void decode_front_blocks(RecordingDecoder& recording, const std::vector<FrontBlock>& blocks);
void finish_front_blocks(RecordingDecoder& recording, const std::vector<FrontBlock>& blocks);

// Moves the files that every channel has read past into files, in tape order.
void take_files(RecordingDecoder& recording, std::vector<FoundFile>& files);

double recording_seconds(const RecordingDecoder& recording);

}  // namespace kelm
