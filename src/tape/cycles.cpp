#include "tape/cycles.h"

#include <algorithm>

#include "tape/tape_format.h"

namespace kelm {

namespace {

// While hunting, the estimate is this low quantile of the latest half-cycles:
// in the leader (0x80: 20 short and 14 long halves a byte) it is a short one.
constexpr std::size_t quantile_rank = 4;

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

}  // namespace

namespace cycle_steps {

// A half-cycle of the pause after the name ends at time. When it has the
// side that begins every cycle, the first half-cycle after the pause has run
// into it (as AC coupling lets the level after a steady stretch overshoot):
// the first cycle began a short half-cycle before. Returns where the bits
// after the pause begin.
CycleEvent end_pause(Cycles& c, double time, bool merged) {
    CycleEvent event;
    event.output = CycleOutput::pause_end;
    c.rule.phase = CyclePhase::bit_start;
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

}  // namespace cycle_steps

namespace {

// After a broken half-cycle, while hunting: a steady stretch (silence) that
// ends on the side that begins each cycle holds that cycle's first
// half-cycle: a signal that rises out of samples of exactly zero shows no
// crossing of its own, and the edge is dated back into the silence. With a
// leader of a few bytes, that cycle begins the first 0x80.
void date_into_silence(Cycles& c, const Half& half) {
    if (half.length > cycle_steps::longest_half * half.estimate &&
        !half.rising == c.cycles_begin_high) {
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
    c.min_short = cycle_rule::least_short_half_us * per_us;
    c.max_short = cycle_rule::most_short_half_us * per_us;
    c.short_half = cycle_rule::first_short_half_us * per_us;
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
        return cycle_steps::nothing();
    }
    return cycle_steps::pair_waiting(c, cues);
}

}  // namespace kelm
