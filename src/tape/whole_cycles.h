// The whole-cycle reading: bits from cycles measured from one edge to the
// next edge of the same kind, as the machine's loader, which syncs on the
// start of each cycle and counts pulses, reads them. A second reading beside
// the half-cycle one (cycles.h), fed the same edges; the file reader takes
// its bits the same way.
//
// On a real cassette the two halves of a cycle are lopsided, and by how
// much wanders from cycle to cycle, so that halves alone cannot be sorted
// into short and long; the edge that begins each cycle stays where the
// machine put it, and whole cycles from it stay in two narrow groups. The
// long cycle may be anything from about 1.6 to 2.2 times the short one.
// Which kind of edge begins the cycles depends on the recording chain (an
// inverting one turns rising into falling), so one reading runs on each
// kind, and the steadier one counts.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "tape/cycles.h"
#include "tape/edges.h"

namespace kelm {

struct WholeCycles {
    bool rising = true;      // the kind of edge the cycles are measured between
    double short_cycle = 0;  // the estimate, in samples
    double long_cycle = 0;
    double min_short = 0;  // its bounds
    double max_short = 0;
    double last_edge = -1;  // the last edge of the kind, none yet below 0
    CyclePhase phase = CyclePhase::bit_start;
    double bit_start = 0;
    BitClock clock;
    // How far the cycles stray from the estimate they are called by, in
    // samples, a running mean: the steadier reading has the smaller.
    double spread = 0;
};

// Prepares the reading for a recording at rate samples per second, on the
// rising edges or on the falling ones.
void start_whole_cycles(WholeCycles& whole, double rate, bool rising);

namespace whole_steps {

// Shares of the short cycle. A cycle is long from the middle between the
// short and the long estimate; the long one stays within these shares of
// the short one.
constexpr double shortest_long = 1.45;
constexpr double longest_long = 2.4;
// Beyond the long cycle by this share of the short one: no cycle of a bit
// (the pause after the name, a loss).
constexpr double beyond_long = 0.75;
// A cycle shorter than this is a spike between two edges of a cycle.
constexpr double shortest_cycle = 0.5;
// How fast the estimates follow each cycle, and the bit length each bit.
constexpr double follow = 0.25;
constexpr double bit_follow = 0.0625;
constexpr double spread_follow = 1.0 / 64;

// While hunting, the estimates come from the latest cycles alone (see
// whole_cycles.cpp).
void hunt_estimate(WholeCycles& w, double cycle);

inline CycleEvent bit_event(WholeCycles& w, const CycleCues& cues, unsigned value, double end) {
    const double start = w.bit_start;
    const double length = end - start;
    double& period = w.clock.bit_period;
    if (cues.hunting) {
        // The leader's bits are 0s.
        period = w.short_cycle + w.long_cycle;
    } else if (cues.following && length > cycle_steps::shortest_bit * period &&
               length < cycle_steps::longest_bit * period) {
        period += (length - period) * bit_follow;
    }
    CycleEvent event;
    event.output = CycleOutput::bit;
    event.bit = Bit{value, start, end};
    return event;
}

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
constexpr std::array<std::array<CycleStep, 2>, 3> cycle_table = {{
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

// A short or long cycle from start to end, into the bit it belongs to.
inline CycleEvent take_cycle(WholeCycles& w, const CycleCues& cues, bool is_short, double start,
                             double end) {
    const CycleStep& step = cycle_table[static_cast<std::size_t>(w.phase)][is_short ? 1 : 0];
    w.phase = step.next;
    w.bit_start = step.begins ? start : w.bit_start;
    if (step.output == CycleOutput::bit) {
        return bit_event(w, cues, step.value, end);
    }
    CycleEvent event;
    event.output = step.output;
    return event;
}

}  // namespace whole_steps

// An edge of either kind: those of the other kind make nothing. The cues
// are the file reader's, as the event before left it.
inline CycleEvent take_whole_edge(WholeCycles& w, const Edge& edge, const CycleCues& cues) {
    if (edge.rising != w.rising) {
        return cycle_steps::nothing();
    }
    const double time = edge.time;
    if (w.last_edge < 0) {
        w.last_edge = time;
        w.clock.last_edge = time;
        return cycle_steps::nothing();
    }
    const double cycle = time - w.last_edge;
    if (!cues.hunting && cycle < whole_steps::shortest_cycle * w.short_cycle) {
        return cycle_steps::nothing();  // the edge is a spike's
    }
    const double start = w.last_edge;
    w.last_edge = time;
    w.clock.last_edge = time;
    if (cues.hunting) {
        whole_steps::hunt_estimate(w, cycle);
    }
    const double short_cycle = w.short_cycle;
    if (cycle > w.long_cycle + whole_steps::beyond_long * short_cycle) {
        w.phase = CyclePhase::bit_start;
        if (cues.after_pause) {
            // The pause has ended: this edge begins the first bit after it.
            CycleEvent event;
            event.output = CycleOutput::pause_end;
            event.resume = time;
            return event;
        }
        return cycle_steps::broken();
    }
    // (The long estimate's bounds keep the middle from 1.225 to 1.7 short
    // cycles.)
    const double long_cycle = w.long_cycle;
    const bool is_short = cycle < (short_cycle + long_cycle) / 2;
    // Which estimate the cycle is called by, and follows; the other stays.
    // (Selections rather than branches, as in take_cycle.)
    const double to_short = is_short ? cycle : short_cycle;
    const double to_long = is_short ? long_cycle : cycle;
    // (In samples: the two readings of a recording are compared at the same
    // speed, and a division here would hold up every edge.)
    const double off = std::fabs(cycle - (is_short ? short_cycle : long_cycle));
    w.spread += (off - w.spread) * whole_steps::spread_follow;
    if (!cues.hunting && cues.following) {
        w.short_cycle = std::clamp(short_cycle + (to_short - short_cycle) * whole_steps::follow,
                                   w.min_short, w.max_short);
        w.long_cycle = std::clamp(long_cycle + (to_long - long_cycle) * whole_steps::follow,
                                  whole_steps::shortest_long * w.short_cycle,
                                  whole_steps::longest_long * w.short_cycle);
    }
    return whole_steps::take_cycle(w, cues, is_short, start, time);
}

}  // namespace kelm
