// The tape reader's first stages on one channel, which look at every input
// sample and take no cues from the stages after them: conditioning
// (conditioning.h) for the half-cycle reading, and the raw sign's edges
// (sign_edges.h) for the whole-cycle ones. What they make of a run of
// samples is a FrontBlock, which the decoder's later stages read stretch by
// stretch (tape_decoder.h: decode_front_block), in this thread or in
// another: with nothing flowing back, the two halves of the reader may run
// side by side, and read exactly as one.
#pragma once

#include <cstddef>
#include <vector>

#include "tape/conditioning.h"
#include "tape/edges.h"
#include "tape/sign_edges.h"

namespace kelm {

// Which readings run: both kinds, unless the environment variable
// KELMTOK_READINGS names one (halves, or whole), a switch for measuring
// what each costs.
struct RunningReadings {
    bool halves = true;
    bool whole = true;
};

// The readings named in KELMTOK_READINGS, or all.
RunningReadings readings_from_environment();

// One stretch as conditioned (at most filter_stretch working samples).
struct FrontStretch {
    std::size_t used = 0;   // input samples taken
    std::size_t made = 0;   // working samples made, next in FrontBlock::working
    std::size_t edges = 0;  // raw-sign edges found in them, next in FrontBlock::edges
};

// What the first stages made of a run of samples, stretch by stretch; the
// last block of a recording (finish_front) holds the samples and the edge
// they still held back.
struct FrontBlock {
    std::vector<FrontStretch> stretches;
    std::vector<float> working;
    std::vector<Edge> edges;
    bool last = false;
};

struct DecoderFront {
    RunningReadings readings;
    Conditioner conditioner;
    SignEdges sign;
    // A stretch's raw-sign edges as found, before they join the block: a
    // few hundred bytes that stay in the cache, where the block's own
    // memory may be far off (another thread has just read it), and an edge
    // at a time would wait on each of its writes.
    std::vector<Edge> found;
};

// Prepares the stages for a recording at rate samples per second.
void start_front(DecoderFront& front, double rate, const RunningReadings& readings);

// Reads count samples, samples[0], samples[stride], ..., a stretch at a
// time, appending to block, up to most_stretches stretches; returns the
// samples taken (all of them, unless most_stretches ran out).
std::size_t front_samples(DecoderFront& front, const float* samples, std::size_t count,
                          std::size_t stride, FrontBlock& block, std::size_t most_stretches);

// The recording has ended: block (emptied first) gets what the stages
// still held back, as the last block.
void finish_front(DecoderFront& front, FrontBlock& block);

// Empties block for the next run of samples.
void clear_front_block(FrontBlock& block);

}  // namespace kelm
