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

#include "tape/cycle_rule.h"
#include "tape/edges.h"

namespace kelm {

struct WholeCycles {
    bool rising = true;      // the kind of edge the cycles are measured between
    double short_cycle = 0;  // the estimate, in samples
    double long_cycle = 0;
    double min_short = 0;  // its bounds
    double max_short = 0;
    double last_edge = -1;  // the last edge of the kind, none yet below 0
    BitRule rule;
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
// How fast the spread follows each cycle (the estimates follow as fast as
// every reading's, cycle_rule::follow).
constexpr double spread_follow = 1.0 / 64;

// While hunting, the estimates come from the latest cycles alone (see
// whole_cycles.cpp).
void hunt_estimate(WholeCycles& w, double cycle);

}  // namespace whole_steps

// An edge of either kind: those of the other kind make nothing. The cues
// are the file reader's, as the event before left it.
inline CycleEvent take_whole_edge(WholeCycles& w, const Edge& edge, const CycleCues& cues) {
    if (edge.rising != w.rising) {
        return CycleEvent{};
    }
    const double time = edge.time;
    if (w.last_edge < 0) {
        w.last_edge = time;
        w.clock.last_edge = time;
        return CycleEvent{};
    }
    const double cycle = time - w.last_edge;
    if (!cues.hunting && cycle < whole_steps::shortest_cycle * w.short_cycle) {
        return CycleEvent{};  // the edge is a spike's
    }
    const double start = w.last_edge;
    w.last_edge = time;
    w.clock.last_edge = time;
    if (cues.hunting) {
        whole_steps::hunt_estimate(w, cycle);
    }
    const double short_cycle = w.short_cycle;
    if (cycle > w.long_cycle + whole_steps::beyond_long * short_cycle) {
        w.rule.phase = CyclePhase::bit_start;
        if (cues.after_pause) {
            // The pause has ended: this edge begins the first bit after it.
            CycleEvent event;
            event.output = CycleOutput::pause_end;
            event.resume = time;
            return event;
        }
        return cycle_break();
    }
    // (The long estimate's bounds keep the middle from 1.225 to 1.7 short
    // cycles.)
    const double long_cycle = w.long_cycle;
    const bool is_short = cycle < (short_cycle + long_cycle) / 2;
    // Which estimate the cycle is called by, and follows; the other stays.
    // (Selections rather than branches: which way each goes depends on the
    // bits.)
    const double to_short = is_short ? cycle : short_cycle;
    const double to_long = is_short ? long_cycle : cycle;
    // (In samples: the two readings of a recording are compared at the same
    // speed, and a division here would hold up every edge.)
    const double off = std::fabs(cycle - (is_short ? short_cycle : long_cycle));
    w.spread += (off - w.spread) * whole_steps::spread_follow;
    if (!cues.hunting && cues.following) {
        w.short_cycle = std::clamp(short_cycle + (to_short - short_cycle) * cycle_rule::follow,
                                   w.min_short, w.max_short);
        w.long_cycle = std::clamp(long_cycle + (to_long - long_cycle) * cycle_rule::follow,
                                  whole_steps::shortest_long * w.short_cycle,
                                  whole_steps::longest_long * w.short_cycle);
    }
    // While hunting, the leader's bits are 0s: a short cycle and a long one.
    return take_rule_cycle(w.rule, w.clock, cues, is_short, start, time,
                           w.short_cycle + w.long_cycle);
}

}  // namespace kelm
