// The tape reader's first stage: a recording's samples made into working
// samples, from which the edge stage finds the edges.
//
// A sample that is not a number reads as silence. At rates of 44.1 kHz and
// more the samples are averaged in groups of a power of two down to a
// working rate of at least 22,050 Hz (the bits' band ends below 6 kHz, and
// every later stage has fewer samples to look at). Then one filter of third
// order: a high-pass that takes out DC, hum and the droop that AC coupling
// leaves, and a gentle low-pass against hiss. Where the level drops at once
// (a dropout, a dip), the filter goes on as if the signal before had had the
// new level, so that its answer to the step does not swamp the signal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelm {

// The filter runs as a look-ahead form: an FIR part, then a recursion in
// which each output waits only on the outputs 4, 8 and 12 samples back, so
// that four outputs at a time can be computed side by side (the compiler
// vectorises the loop; a plain recursion would wait on every output for the
// one before).
constexpr std::size_t filter_taps = 12;      // of the FIR part
constexpr std::size_t filter_lookahead = 4;  // the recursion's nearest step back
constexpr std::size_t filter_history = 12;   // samples kept from one stretch to the next
constexpr std::size_t filter_stretch = 256;  // working samples conditioned at a time
constexpr std::size_t most_averaged = 8;     // input samples to a working sample
static_assert(filter_history >= filter_taps - 1 && filter_history >= 3 * filter_lookahead,
              "the history holds every input and output a stretch's first sample needs");

// Level steps. The level is kept as the range of each block of working
// samples; where the blocks after a boundary lie within a step_ratio-th of
// the level of the blocks before it, about the same middle, the level has
// dropped there. (Not where it rises: there the signal is large against the
// filter's answer.) The filter runs behind the averaging by the blocks this
// needs (step_window after the boundary, and the block before it, in which a
// drop lies).
constexpr std::size_t step_window = 4;       // blocks on each side of a boundary
constexpr std::size_t most_step_block = 24;  // working samples a block, at most
constexpr std::size_t most_filter_lag = (step_window + 1) * most_step_block;
constexpr std::size_t most_steps = 8;  // found and not yet reached by the filter

// Smaller than any signal: state this small is set to 0 (or kept above it),
// as long silences would otherwise decay into slow subnormal numbers.
constexpr float tiny = 1e-30F;

// How working samples stand to the input samples they are made of.
struct WorkingRate {
    std::size_t factor = 1;  // input samples averaged into each working sample
    float scale = 1;         // 1 / factor
    // Where working sample n lies in the input: n * position_scale +
    // position_offset, in the middle of its group.
    double position_scale = 1;
    double position_offset = 0;
};

struct LevelStep {
    std::int64_t at = 0;  // the working sample from which the new level holds
    float gain = 1;       // the new level over the old
    float middle = 0;     // the signal's middle, about which the level is taken
};

struct Conditioner {
    WorkingRate working;
    // An unfinished group's samples, cleaned.
    std::array<float, most_averaged> partial{};
    std::size_t partial_count = 0;
    std::array<float, filter_taps> fir{};
    std::array<float, 3> feedback{};  // for y[n-4], y[n-8], y[n-12]
    // The working samples: the last filter_history filtered, then those
    // waiting for the filter, then a stretch's new ones.
    std::array<float, filter_history + most_filter_lag + filter_stretch> inputs{};
    std::size_t waiting = 0;
    std::int64_t filtered = 0;  // working samples filtered so far
    // The outputs, with the last filter_history of the stretch before in
    // front.
    std::array<float, filter_history + most_filter_lag + filter_stretch> outputs{};
    // The samples being averaged, a pair at a time from one into the other.
    std::array<std::array<float, filter_stretch / 2>, 2> scratch{};

    // Level steps.
    std::size_t block = 8;  // working samples a block
    std::size_t lag = 40;   // working samples the filter waits for
    std::size_t block_filled = 0;
    float block_low = 0;  // of the block being filled
    float block_high = 0;
    // The latest whole blocks, in a ring, and how many there were.
    std::array<float, 2 * step_window> lows{};
    std::array<float, 2 * step_window> highs{};
    // Of each block and the step_window - 1 before it.
    std::array<float, 2 * step_window> window_lows{};
    std::array<float, 2 * step_window> window_highs{};
    std::int64_t blocks = 0;
    std::array<LevelStep, most_steps> steps{};  // in order
    std::size_t step_count = 0;
};

// Prepares the conditioner for a recording at rate samples per second.
void start_conditioner(Conditioner& conditioner, double rate);

// What one stretch of conditioning did.
struct Conditioned {
    std::size_t used = 0;  // input samples taken
    std::size_t made = 0;  // working samples ready, at conditioned_samples
};

// Conditions one stretch (at most filter_stretch working samples) of count
// input samples, samples[0], samples[stride], ...; call again with the
// samples not used.
Conditioned condition_stretch(Conditioner& conditioner, const float* samples, std::size_t count,
                              std::size_t stride);

// The recording has ended: the working samples the filter still held back
// are made; returns how many.
std::size_t flush_conditioner(Conditioner& conditioner);

// The working samples the last call made.
const float* conditioned_samples(const Conditioner& conditioner);

// Where working sample n (a fraction for a crossing) lies in the input: in
// the middle of the group averaged into it.
double input_position(const WorkingRate& working, double n);

}  // namespace kelm
