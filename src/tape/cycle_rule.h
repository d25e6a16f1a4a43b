// The one rule by which every reading (the half-cycle one, cycles.h, and the
// whole-cycle ones, whole_cycles.h) makes bits of its short and long
// cycles, follows the bit length, and is bounded in speed: each reading
// only says how it tells a short cycle from a long one.
//
// A bit is a short cycle, then two short ones for a 1 or a long one for a
// 0. After a long cycle a bit always begins, which keeps bits in step.
#pragma once

#include <array>
#include <cstddef>

namespace kelm {

// A bit, handed to the file reader.
struct Bit {
    unsigned value = 0;
    double start = 0;  // the edge that begins its first cycle
    double end = 0;    // the edge that ends its last
};

// What a cycle stage hands on: nothing yet, a bit, a break where cycles do
// not fit where they fall, or the end of the pause after the name.
enum class CycleOutput { nothing, bit, broken, pause_end };
struct CycleEvent {
    CycleOutput output = CycleOutput::nothing;
    Bit bit;                // for a bit
    bool followed = false;  // and whether the timing followed it
    double resume = 0;      // for the pause's end: where the bits after it begin
};

inline CycleEvent cycle_break() {
    CycleEvent event;
    event.output = CycleOutput::broken;
    return event;
}

// Where a cycle stage is, which the file reader counts lost bits by, and
// sets anew where it finds the bit stream again.
struct BitClock {
    double last_edge = 0;   // the last edge taken, in input samples
    double bit_period = 0;  // the measured length of a bit, in samples
};

// What the file reader tells the cycle stage, as it is after the file
// reader's latest call (each call that changes them returns them).
struct CycleCues {
    // No byte boundary yet: the estimates come from the latest cycles
    // alone, and a bit's length from the estimates.
    bool hunting = true;
    // The bits read move the timing: the stream is being read, or is found
    // again after the pause (flutter moves the speed by several percent in
    // the pause and the few bits after it).
    bool following = true;
    // Lost in the pause after the name: the next bits begin where it ends.
    bool after_pause = false;
    bool nothing_since_pause = false;  // and no bit has been read since
};

// Where in a bit the next cycle falls.
enum class CyclePhase { bit_start, first_cycle, one_cycle };

namespace cycle_rule {

// The speed every reading may follow, as the short half-cycle's length in
// µs: 270 µs from 45 % to 220 % of its speed; a recording starts from the
// middle of the loader's window. (A short cycle lasts two.)
constexpr double least_short_half_us = 120;
constexpr double most_short_half_us = 600;
constexpr double first_short_half_us = 285;
// How fast an estimate follows what is read (1/4 of the difference), and
// the measured bit length each bit read (1/16), from bits that last between
// these shares of it.
constexpr double follow = 0.25;
constexpr double bit_follow = 0.0625;
constexpr double shortest_bit = 0.75;
constexpr double longest_bit = 1.33;

// Where in a bit a cycle falls, and whether it is short: the phase after
// it, what it makes, and whether it begins the bit. (A table rather than
// branches: which way each goes depends on the bits, and a branch that
// guesses wrong at every other cycle costs more than the rest of the step.)
struct CycleStep {
    CyclePhase next;
    CycleOutput output;
    unsigned value;
    bool begins;
};
constexpr std::array<std::array<CycleStep, 2>, 3> steps = {{
    // A bit begins with a short cycle; a long one cannot begin it.
    {{{CyclePhase::bit_start, CycleOutput::broken, 0, true},
      {CyclePhase::first_cycle, CycleOutput::nothing, 0, true}}},
    // Then a long one ends a 0, or a short one is followed by another.
    {{{CyclePhase::bit_start, CycleOutput::bit, 0, false},
      {CyclePhase::one_cycle, CycleOutput::nothing, 0, false}}},
    // Which ends a 1; a 1 has no long cycle.
    {{{CyclePhase::bit_start, CycleOutput::broken, 0, false},
      {CyclePhase::bit_start, CycleOutput::bit, 1, false}}},
}};
static_assert(static_cast<int>(CyclePhase::bit_start) == 0 &&
              static_cast<int>(CyclePhase::first_cycle) == 1 &&
              static_cast<int>(CyclePhase::one_cycle) == 2);

// A bit of length read: while hunting, the bit length is the reading's own
// estimate of it (hunted); else, when the timing follows and the bit is
// plausible, the length follows it. Returns whether it did.
inline bool follow_bit(BitClock& clock, const CycleCues& cues, double length, double hunted) {
    double& period = clock.bit_period;
    if (cues.hunting) {
        period = hunted;
        return false;
    }
    if (cues.following && length > shortest_bit * period && length < longest_bit * period) {
        period += (length - period) * bit_follow;
        return true;
    }
    return false;
}

}  // namespace cycle_rule

// Where a reading is in the bit being read.
struct BitRule {
    CyclePhase phase = CyclePhase::bit_start;
    double bit_start = 0;  // the edge that began the bit being read
};

// A short or long cycle from start to end, into the bit it belongs to; a
// bit read moves the clock's bit length (hunted: the reading's estimate of
// a bit's length, taken while hunting).
inline CycleEvent take_rule_cycle(BitRule& rule, BitClock& clock, const CycleCues& cues,
                                  bool is_short, double start, double end, double hunted) {
    const cycle_rule::CycleStep& step =
        cycle_rule::steps[static_cast<std::size_t>(rule.phase)][is_short ? 1 : 0];
    rule.phase = step.next;
    rule.bit_start = step.begins ? start : rule.bit_start;
    CycleEvent event;
    event.output = step.output;
    if (step.output == CycleOutput::bit) {
        event.bit = Bit{step.value, rule.bit_start, end};
        event.followed = cycle_rule::follow_bit(clock, cues, end - rule.bit_start, hunted);
    }
    return event;
}

}  // namespace kelm
