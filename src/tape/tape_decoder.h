// Reads tape files out of a recording's samples, fed block after block; keeps
// the same small state whatever the recording's length, and collects every
// file it finds. Knows nothing of sound files.
//
// The samples pass a slow high-pass (DC offset, drift of the level) and a
// gentle low-pass (hiss); a peak envelope sets a threshold with hysteresis,
// so that the level may fade or sit anywhere from 1 % to full scale; each
// half-cycle is timed between zero crossings found to a fraction of a
// sample, and called short or long against a running estimate of the short
// half-cycle, which follows speed and drift. Half-cycles make bits, bits
// bytes; a file starts after a leader of 0x80 bytes and the 0xFE sync bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/tape_format.h"

enum class TapeFault {
    none,
    checksum_error,  // all bytes read, but their sum is not the one recorded
    cut_short,       // the signal broke off or became unreadable at fault_seconds
    bad_addresses,   // the end address lies before the start address
};

struct FoundFile {
    TapeFile file;           // what was read: for a faulty file, as far as it got
    double seconds = 0;      // where its leader begins in the recording
    double end_seconds = 0;  // where reading it stopped
    TapeFault fault = TapeFault::none;
    double fault_seconds = 0;       // for cut_short: the last edge that was read well
    std::size_t expected_size = 0;  // the data size its addresses announce
};

struct TapeDecoder {
    // Filters, set from the rate.
    double rate = 0;
    float high_pass = 0;  // coefficient of the DC tracker
    float low_pass = 0;   // coefficient of the one-pole low-pass
    float envelope_decay = 0;
    float dc = 0;
    float filtered = 0;        // the last filtered sample
    float peak_high = 0;       // the envelope above zero
    float peak_low = 0;        // and below
    bool high = false;         // the hysteresis' side
    double up_crossing = 0;    // the last zero crossing upwards, in samples
    double down_crossing = 0;  // and downwards
    double last_edge = 0;
    std::int64_t samples_seen = 0;

    // Half-cycles.
    double short_half = 0;  // the estimate, in samples
    double min_short = 0;   // its bounds
    double max_short = 0;
    double pause_limit = 0;           // the longest half-cycle taken as the pause
    std::array<double, 16> recent{};  // the latest half-cycles while hunting
    std::size_t recent_count = 0;
    bool second_half = false;  // the next half-cycle completes a cycle
    double first_half = 0;     // the cycle's first half-cycle
    int cycle_phase = 0;       // where in a bit the next cycle falls

    // Bits and bytes.
    int phase = 0;          // hunting, leader, sync, name, addresses, data, checksum
    unsigned bits = 0;      // shift register, most significant bit first
    int bit_count = 0;      // bits of the byte being assembled
    std::size_t count = 0;  // leader bytes, sync bytes or address bytes so far
    std::array<std::uint8_t, 4> addresses{};
    std::uint16_t end = 0;
    std::uint16_t sum = 0;
    std::uint16_t recorded_sum = 0;
    double leader_seconds = 0;
    double good_edge = 0;  // the last edge that completed a good bit
    FoundFile current;

    // Every file found, in tape order. The caller may take them out between
    // blocks.
    std::vector<FoundFile> found;
};

// Prepares the decoder for a recording at rate samples per second (at least 8000).
void start_decoder(TapeDecoder& decoder, double rate);

// Reads count samples, samples[0], samples[stride], ... (stride 2 reads one
// channel of interleaved stereo).
void decode_samples(TapeDecoder& decoder, const float* samples, std::size_t count,
                    std::size_t stride = 1);

// The recording has ended: a file still being read is cut short.
void finish_decoder(TapeDecoder& decoder);

// Whether the decoder is in a leader or a file (which began at leader_seconds).
bool decoder_busy(const TapeDecoder& decoder);

// Where the decoder has got to, in seconds.
double decoder_seconds(const TapeDecoder& decoder);
