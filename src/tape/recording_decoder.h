// Decodes every channel of a recording, each with its own decoder, and hands
// out each file once, from the channel that read it best: a stereo transfer
// of a tape may carry the signal on one channel only, or on both.
#pragma once

#include <cstddef>
#include <vector>

#include "tape/tape_decoder.h"

namespace kelm {

struct RecordingDecoder {
    std::vector<TapeDecoder> channels;
    std::vector<FoundFile> pending;  // found by some channel, not yet handed out
    bool finished = false;
};

void start_recording(RecordingDecoder& recording, double rate, std::size_t channels);

// Reads frames interleaved frames (frames * channels floats).
void decode_frames(RecordingDecoder& recording, const float* samples, std::size_t frames);

// The same in two steps, which may run on different threads: conditioning
// a block's frames, a channel at a time (with conditioners of their own),
// then decoding them. A block of no frames ends the recording's
// conditioning, and holds the working samples that were still waiting.
struct ConditionedFrames {
    std::size_t frames = 0;                    // the frames they were made from
    std::vector<std::vector<float>> channels;  // the working samples of each channel
    // Each channel's samples cut into runs beforehand, when not empty.
    std::vector<std::vector<SignRun>> runs;
};

void start_conditioners(std::vector<Conditioner>& conditioners, double rate, std::size_t channels);
void condition_frames(std::vector<Conditioner>& conditioners, const float* samples,
                      std::size_t frames, ConditionedFrames& block);
// Or conditioning in two steps, on two threads: averaging a block's frames,
// a channel at a time, with averaging conditioners (filters false), then
// filtering what they hand on. A block of no frames ends it.
struct AveragedFrames {
    std::size_t frames = 0;
    std::vector<AveragedSamples> channels;
};

void start_averagers(std::vector<Conditioner>& averagers, double rate, std::size_t channels);
void average_frames(std::vector<Conditioner>& averagers, const float* samples, std::size_t frames,
                    AveragedFrames& block);
void filter_frames(std::vector<Conditioner>& conditioners, const AveragedFrames& averaged,
                   ConditionedFrames& block);

// Cuts a conditioned block's channels into runs (which may run on a thread
// of its own too); a block too long is left for the decoder to cut.
void cut_frames(ConditionedFrames& block);
void decode_conditioned_frames(RecordingDecoder& recording, const ConditionedFrames& block);

// The recording has ended.
void finish_recording(RecordingDecoder& recording);

// Moves the files that every channel has read past into files, in tape order.
void take_files(RecordingDecoder& recording, std::vector<FoundFile>& files);

double recording_seconds(const RecordingDecoder& recording);

}  // namespace kelm
