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

#include <algorithm>
#include <array>
#include <cstddef>

#include "tape/cycle_rule.h"
#include "tape/edges.h"
#include "tape/tape_format.h"

namespace kelm {

// A half-cycle, from the edge before to the edge taken.
struct Half {
    double begin = 0;
    double length = 0;
    double time = 0;      // the edge that ends it
    double estimate = 0;  // the short half-cycle's estimate when it came
    bool rising = false;  // the edge that ends it
};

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
    BitRule rule;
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
inline CycleEvent take_half(Cycles& cycles, const Half& half, const CycleCues& cues);
bool cycles_waiting(const Cycles& cycles);
CycleEvent next_cycle_event(Cycles& cycles, const CycleCues& cues);

// The steps at every half-cycle, here so that the decoder takes them inline
// (a call at every edge costs the reading a few percent); the rarer ones are
// in cycles.cpp.
namespace cycle_steps {

// Lengths in short half-cycles. A cycle is short below the first (it lasts
// two), long above the second (it lasts four).
constexpr double short_cycle_most = 2.7;
constexpr double long_cycle_least = 3.3;
// A half-cycle shorter than this is a glitch, and one longer than this the
// signal broken off (or a steady stretch).
constexpr double shortest_half = 0.4;
constexpr double longest_half = 3.3;
// No half-cycle lasts three short ones: one this long is a short half-cycle
// of the other side that did not reach past zero (a dip, a click) between
// two short ones; unless it completes a cycle begun by one longer than
// cut_long_share short ones, which makes it rather the rest of a long
// half-cycle that an edge too many (a lossy codec's dip inside it) has cut.
constexpr double three_halves_least = 2.7;
constexpr double three_halves_most = 3.4;
constexpr double cut_long_share = 1.2;
// The first half-cycle after the pause, longer than this many short ones,
// has run together with the end of the pause.
constexpr double merged_half = 1.5;

// The pause after the name has ended at time (see cycles.cpp).
CycleEvent end_pause(Cycles& c, double time, bool merged);
// The three half-cycles that one stood for, paired until one makes
// something.
CycleEvent pair_waiting(Cycles& c, const CycleCues& cues);

inline CycleEvent nothing() {
    return CycleEvent{};
}

inline CycleEvent broken() {
    CycleEvent event;
    event.output = CycleOutput::broken;
    return event;
}

// A short or long cycle, by the one rule (cycle_rule.h); a bit read well
// moves the estimate too: every bit lasts six short half-cycles, however a
// tape channel's ringing and phase shift move the edges inside it (a short
// half-cycle after a long one comes out longer, the long one shorter), so
// whole bits give an estimate that such a channel does not pull off the
// speed.
inline CycleEvent take_cycle(Cycles& c, const CycleCues& cues, bool is_short, double start,
                             double end) {
    const CycleEvent event = take_rule_cycle(c.rule, c.clock, cues, is_short, start, end,
                                             short_halves_per_bit * c.short_half);
    if (event.followed) {
        const double length = end - event.bit.start;
        c.short_half = std::clamp(
            c.short_half + (length / short_halves_per_bit - c.short_half) * cycle_rule::follow,
            c.min_short, c.max_short);
    }
    return event;
}

// Half-cycles are paired into cycles, and a cycle is called short or long by
// its whole length.
inline CycleEvent pair_half(Cycles& c, const CycleCues& cues, double begin, double length) {
    const double estimate = c.short_half;
    const double time = begin + length;
    c.half_high = !c.half_high;
    if (!c.second_half) {
        c.first_half = length;
        c.cycle_start = begin;
        c.first_half_high = c.half_high;
        c.second_half = true;
        return nothing();
    }
    const double cycle = c.first_half + length;
    const bool is_short = cycle < short_cycle_most * estimate;
    const bool is_long = cycle > long_cycle_least * estimate;
    if (!is_short && !is_long) {
        // A short half paired with a long one: the pairs are out of step by
        // a half; this half begins the next cycle.
        c.first_half = length;
        c.cycle_start = begin;
        return broken();
    }
    c.second_half = false;
    c.cycles_begin_high = c.first_half_high;
    return take_cycle(c, cues, is_short, c.cycle_start, time);
}

}  // namespace cycle_steps

// (In the header: see cycle_steps.)
inline CycleEvent take_half(Cycles& c, const Half& half, const CycleCues& cues) {
    const double length = half.length;
    const double estimate = half.estimate;
    const bool rising = half.rising;
    c.waiting = Waiting::nothing;
    if (cues.after_pause && length > longest_bit_half * estimate) {
        c.half_high = !rising;
        return cycle_steps::end_pause(c, half.time, !rising == c.cycles_begin_high);
    }
    if (cues.after_pause && cues.nothing_since_pause && !c.second_half &&
        c.rule.phase == CyclePhase::bit_start && !rising == c.cycles_begin_high &&
        length > cycle_steps::merged_half * estimate) {
        // A bit begins with a short cycle: the first half-cycle after the
        // pause has run together with what AC coupling left of it.
        c.half_high = !rising;
        return cycle_steps::end_pause(c, half.time, true);
    }
    c.half_high = rising;  // each half-cycle paired turns it
    // (Whether it completes a cut long half-cycle is asked last: few are
    // three short ones long.)
    if (length > cycle_steps::three_halves_least * estimate &&
        length < cycle_steps::three_halves_most * estimate && !cues.after_pause &&
        !(c.second_half && c.first_half > cycle_steps::cut_long_share * estimate)) {
        const double third = length / 3;
        c.half_starts = {half.begin, half.begin + third, half.begin + 2 * third};
        c.half_length = third;
        c.next_half = 0;
        c.waiting = Waiting::halves;
        return cycle_steps::pair_waiting(c, cues);
    }
    if (length < cycle_steps::shortest_half * estimate ||
        length > cycle_steps::longest_half * estimate) {
        // A half-cycle that cannot be one: a glitch, or the signal lost.
        c.second_half = false;
        c.rule.phase = CyclePhase::bit_start;
        c.broken_half = half;
        c.waiting = Waiting::silence;
        return cycle_steps::broken();
    }
    return cycle_steps::pair_half(c, cues, half.begin, length);
}

}  // namespace kelm
