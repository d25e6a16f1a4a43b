// The tape reader's third stage: edges into half-cycles, half-cycles into
// cycles, and cycles into bits, which the file reader takes one at a time.
//
// Half-cycles are paired into cycles, and a cycle is called short or long by
// its whole length, against a running estimate of the short half-cycle (an
// uneven duty cycle, or a level left off centre, makes one half longer and
// the other shorter by as much). A bit is a short cycle, then two short
// ones for a 1 or a long one for a 0. The estimate follows the speed and its
// drift from whole bits: each lasts six short half-cycles, wherever a tape
// channel moves the edges inside it.
#pragma once

#include <array>
#include <cstddef>

#include "tape/edges.h"

namespace kelm {

// A half-cycle, from the edge before to the edge taken.
struct Half {
    double begin = 0;
    double length = 0;
    double time = 0;      // the edge that ends it
    double estimate = 0;  // the short half-cycle's estimate when it came
    bool rising = false;  // the edge that ends it
};

// A bit, handed to the file reader.
struct Bit {
    unsigned value = 0;
    double start = 0;  // the edge that begins its first cycle
    double end = 0;    // the edge that ends its last
};

// What the cycle stage hands on for a half-cycle: nothing yet, a bit, a
// break where cycles do not fit where they fall, or the end of the pause
// after the name.
enum class CycleOutput { nothing, bit, broken, pause_end };
struct CycleEvent {
    CycleOutput output = CycleOutput::nothing;
    Bit bit;            // for a bit
    double resume = 0;  // for the pause's end: where the bits after it begin
};

// Where the cycle stage is, which the file reader counts lost bits by, and
// sets anew where it finds the bit stream again.
struct BitClock {
    double last_edge = 0;   // the last edge taken, in input samples
    double bit_period = 0;  // the measured length of a bit, in samples
};

// What the file reader tells the cycle stage, as it is before each call.
struct CycleCues {
    // No byte boundary yet: the estimate comes from the latest half-cycles
    // alone, and a bit's length from the estimate.
    bool hunting = true;
    // The bits read move the timing: the stream is being read, or is found
    // again after the pause (flutter moves the speed by several percent in
    // the pause and the few bits after it).
    bool following = true;
    // Lost in the pause after the name: the next bits begin where it ends.
    bool after_pause = false;
    bool nothing_since_pause = false;  // and no bit has been read since
};

// Where in a bit the next cycle falls. After a long cycle a bit always
// begins, which keeps bits in step.
enum class CyclePhase { bit_start, first_cycle, one_cycle };

// What the edge taken still waits for: the rest of three half-cycles that
// one stood for, or, after a broken half-cycle, the file reader's answer to
// the break.
enum class Waiting { nothing, halves, silence };

struct Cycles {
    double short_half = 0;  // the estimate, in samples
    double min_short = 0;   // its bounds
    double max_short = 0;
    std::array<double, 16> recent{};  // the latest half-cycles while hunting
    std::size_t recent_count = 0;
    double first_half = 0;   // the cycle's first half-cycle
    double cycle_start = 0;  // the edge that began it
    CyclePhase phase = CyclePhase::bit_start;
    double bit_start = 0;  // the edge that began the bit being read
    BitClock clock;

    // The edge taken: what it still waits for.
    Waiting waiting = Waiting::nothing;
    std::array<double, 3> half_starts{};
    double half_length = 0;
    std::size_t next_half = 0;
    Half broken_half;  // the one that broke, for the silence it may end

    bool second_half = false;       // the next half-cycle completes a cycle
    bool first_half_high = false;   // it was above zero
    bool half_high = false;         // the half-cycle being paired is above zero
    bool cycles_begin_high = true;  // the side of the recording's first half-cycles
};

// Prepares the cycle stage for a recording at rate samples per second.
void start_cycles(Cycles& cycles, double rate);

// An edge: take_edge makes the half-cycle since the one before; then (the
// file reader having seen that the stream is not lost for good) take_half
// gives what it makes, and while cycles_waiting, next_cycle_event what comes
// after, each call with the cues as the event before left the file reader.
Half take_edge(Cycles& cycles, const Edge& edge, const CycleCues& cues);
CycleEvent take_half(Cycles& cycles, const Half& half, const CycleCues& cues);
bool cycles_waiting(const Cycles& cycles);
CycleEvent next_cycle_event(Cycles& cycles, const CycleCues& cues);

}  // namespace kelm
