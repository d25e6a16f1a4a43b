// Renders one tape file as the samples of a square wave, block after block,
// into a buffer the caller owns. Knows nothing of sound files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/tape_format.h"

namespace kelm {

struct EncoderSettings {
    int rate = 44100;            // samples per second
    double speed_percent = 100;  // 120 makes every half-cycle 100/120 as long
    bool invert = false;         // low first in every cycle
};

// What the encoder has rendered so far. Edges are placed on the sample
// nearest their exact time, counted from the start, so no rate drifts.
struct TapeEncoder {
    std::vector<std::uint8_t> bytes;  // the file's byte stream
    std::size_t name_end_index = 0;   // the pause follows this byte
    double samples_per_us = 0;        // at the chosen speed
    float high = 0;                   // the level of a half-cycle that starts a cycle
    std::size_t byte_index = 0;
    int bit_index = 0;                // 7 (most significant) down to 0
    int half_index = 0;               // within the bit: 6 halves for a 1, 4 for a 0
    int part = 0;                     // lead silence, bits, pause, end silence, done
    float level = 0;                  // of the span being written
    std::uint64_t edge_us = 0;        // nominal time at which the span ends
    std::uint64_t edge_sample = 0;    // the sample at which it ends
    std::uint64_t sample = 0;         // samples written
    std::uint64_t total_samples = 0;  // samples the whole file takes
};

// The square wave's level: about 80 % of full scale.
constexpr float tape_level = 0.8F;

// Prepares the rendering of file (whose end must fit in 16 bits): a second
// of silence, the byte stream with the pause after the name, a second of
// silence.
void start_encoder(TapeEncoder& encoder, const TapeFile& file, const EncoderSettings& settings);

// Fills samples[0, capacity) with the next samples; returns how many were
// written, fewer than capacity only at the end (0 once all are written).
std::size_t encode_samples(TapeEncoder& encoder, float* samples, std::size_t capacity);

}  // namespace kelm
