#include "tape/cycles.h"

#include <algorithm>

#include "tape/tape_format.h"

namespace kelm {

namespace {

// Half-cycle lengths the estimate may take, in µs: 270 µs from 45 % to 220 %
// of its speed; a recording starts from the middle of the loader's window.
constexpr double min_short_us = 120;
constexpr double max_short_us = 600;
constexpr double first_short_us = 285;
// How fast the estimate follows each bit read (1/4 of the difference):
// every bit lasts six short half-cycles, however a tape channel's ringing
// and phase shift move the edges inside it (a short half-cycle after a long
// one comes out longer, the long one shorter), so whole bits give an
// estimate that such a channel does not pull off the speed.
constexpr double follow = 0.25;
// And the measured bit length each bit read (1/16), from bits that last
// between these shares of it.
constexpr double bit_follow = 0.0625;
constexpr double shortest_bit = 0.75;
constexpr double longest_bit = 1.33;
// While hunting, the estimate is this low quantile of the latest half-cycles:
// in the leader (0x80: 20 short and 14 long halves a byte) it is a short one.
constexpr std::size_t quantile_rank = 4;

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

CycleEvent nothing() {
    return CycleEvent{};
}

CycleEvent broken() {
    CycleEvent event;
    event.output = CycleOutput::broken;
    return event;
}

// While hunting, the estimate comes from the latest half-cycles alone.
void hunt_estimate(Cycles& c, double length) {
    auto& recent = c.recent;
    recent[c.recent_count++ % recent.size()] = length;
    if (c.recent_count < recent.size()) {
        return;
    }
    auto sorted = recent;
    std::nth_element(sorted.begin(), sorted.begin() + quantile_rank, sorted.end());
    c.short_half = std::clamp(sorted[quantile_rank], c.min_short, c.max_short);
}

// A half-cycle of the pause after the name ends at time. When it has the
// side that begins every cycle, the first half-cycle after the pause has run
// into it (as AC coupling lets the level after a steady stretch overshoot):
// the first cycle began a short half-cycle before. Returns where the bits
// after the pause begin.
CycleEvent end_pause(Cycles& c, double time, bool merged) {
    CycleEvent event;
    event.output = CycleOutput::pause_end;
    c.phase = CyclePhase::bit_start;
    if (merged) {
        event.resume = time - c.short_half;
        c.first_half = c.short_half;
        c.cycle_start = event.resume;
        c.first_half_high = c.cycles_begin_high;
        c.second_half = true;
    } else {
        event.resume = time;
        c.second_half = false;
    }
    return event;
}

// A bit read: the timing follows it.
CycleEvent take_bit(Cycles& c, const CycleCues& cues, unsigned value, double start, double end) {
    const double length = end - start;
    double& period = c.clock.bit_period;
    if (cues.hunting) {
        period = short_halves_per_bit * c.short_half;
    } else if (cues.following && length > shortest_bit * period && length < longest_bit * period) {
        period += (length - period) * bit_follow;
        c.short_half =
            std::clamp(c.short_half + (length / short_halves_per_bit - c.short_half) * follow,
                       c.min_short, c.max_short);
    }
    CycleEvent event;
    event.output = CycleOutput::bit;
    event.bit = Bit{value, start, end};
    return event;
}

// Bits from the stream of short and long cycles.
CycleEvent take_cycle(Cycles& c, const CycleCues& cues, bool is_short, double start, double end) {
    switch (c.phase) {
        case CyclePhase::bit_start:
            c.phase = is_short ? CyclePhase::first_cycle : CyclePhase::bit_start;
            c.bit_start = start;
            return is_short ? nothing() : broken();  // a long cycle cannot begin a bit
        case CyclePhase::first_cycle:
            c.phase = is_short ? CyclePhase::one_cycle : CyclePhase::bit_start;
            return is_short ? nothing() : take_bit(c, cues, 0, c.bit_start, end);
        default:
            c.phase = CyclePhase::bit_start;
            // A 1 has no long cycle.
            return is_short ? take_bit(c, cues, 1, c.bit_start, end) : broken();
    }
}

// Half-cycles are paired into cycles, and a cycle is called short or long by
// its whole length.
CycleEvent pair_half(Cycles& c, const CycleCues& cues, double begin, double length) {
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

// The three half-cycles that one stood for, paired until one makes
// something.
CycleEvent pair_waiting(Cycles& c, const CycleCues& cues) {
    while (c.next_half < c.half_starts.size()) {
        const double begin = c.half_starts[c.next_half++];
        const CycleEvent event = pair_half(c, cues, begin, c.half_length);
        if (event.output != CycleOutput::nothing) {
            c.waiting = c.next_half < c.half_starts.size() ? Waiting::halves : Waiting::nothing;
            return event;
        }
    }
    c.waiting = Waiting::nothing;
    return nothing();
}

// After a broken half-cycle, while hunting: a steady stretch (silence) that
// ends on the side that begins each cycle holds that cycle's first
// half-cycle: a signal that rises out of samples of exactly zero shows no
// crossing of its own, and the edge is dated back into the silence. With a
// leader of a few bytes, that cycle begins the first 0x80.
void date_into_silence(Cycles& c, const Half& half) {
    if (half.length > longest_half * half.estimate && !half.rising == c.cycles_begin_high) {
        c.first_half = half.estimate;
        c.cycle_start = half.time - half.estimate;
        c.first_half_high = c.cycles_begin_high;
        c.second_half = true;
    }
}

}  // namespace

void start_cycles(Cycles& c, double rate) {
    c = Cycles{};
    const double per_us = rate / 1e6;
    c.min_short = min_short_us * per_us;
    c.max_short = max_short_us * per_us;
    c.short_half = first_short_us * per_us;
    c.clock.bit_period = short_halves_per_bit * c.short_half;
}

Half take_edge(Cycles& c, const Edge& edge, const CycleCues& cues) {
    Half half;
    half.begin = c.clock.last_edge;
    half.length = edge.time - c.clock.last_edge;
    half.time = edge.time;
    half.estimate = c.short_half;
    half.rising = edge.rising;
    c.clock.last_edge = edge.time;
    if (cues.hunting) {
        hunt_estimate(c, half.length);
    }
    return half;
}

CycleEvent take_half(Cycles& c, const Half& half, const CycleCues& cues) {
    const double length = half.length;
    const double estimate = half.estimate;
    const bool rising = half.rising;
    c.waiting = Waiting::nothing;
    if (cues.after_pause && length > longest_bit_half * estimate) {
        c.half_high = !rising;
        return end_pause(c, half.time, !rising == c.cycles_begin_high);
    }
    if (cues.after_pause && cues.nothing_since_pause && !c.second_half &&
        c.phase == CyclePhase::bit_start && !rising == c.cycles_begin_high &&
        length > merged_half * estimate) {
        // A bit begins with a short cycle: the first half-cycle after the
        // pause has run together with what AC coupling left of it.
        c.half_high = !rising;
        return end_pause(c, half.time, true);
    }
    c.half_high = rising;  // each half-cycle paired turns it
    const bool cut_long = c.second_half && c.first_half > cut_long_share * estimate;
    if (length > three_halves_least * estimate && length < three_halves_most * estimate &&
        !cues.after_pause && !cut_long) {
        const double third = length / 3;
        c.half_starts = {half.begin, half.begin + third, half.begin + 2 * third};
        c.half_length = third;
        c.next_half = 0;
        c.waiting = Waiting::halves;
        return pair_waiting(c, cues);
    }
    if (length < shortest_half * estimate || length > longest_half * estimate) {
        // A half-cycle that cannot be one: a glitch, or the signal lost.
        c.second_half = false;
        c.phase = CyclePhase::bit_start;
        c.broken_half = half;
        c.waiting = Waiting::silence;
        return broken();
    }
    return pair_half(c, cues, half.begin, length);
}

bool cycles_waiting(const Cycles& c) {
    return c.waiting != Waiting::nothing;
}

CycleEvent next_cycle_event(Cycles& c, const CycleCues& cues) {
    if (c.waiting == Waiting::silence) {
        // (Once the file reader has taken the break.)
        c.waiting = Waiting::nothing;
        if (cues.hunting) {
            date_into_silence(c, c.broken_half);
        }
        return nothing();
    }
    return pair_waiting(c, cues);
}

}  // namespace kelm
