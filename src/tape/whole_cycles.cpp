#include "tape/whole_cycles.h"

#include <algorithm>

namespace kelm {

namespace {

// While hunting, the short cycle's estimate is this low quantile of the
// latest cycles, and the long one's this high one: in the leader (0x80: 10
// short cycles and 7 long ones a byte) they are a short one and a long one.
// Each is followed a step at every cycle, up or down by a share of itself
// (a selection among the latest cycles at every edge would cost more than
// the rest of the reading, as the reading on the wrong kind of edge hunts
// throughout).
constexpr double short_quantile = 0.3;
constexpr double long_quantile = 0.85;
constexpr double hunt_step = 0.1;

double quantile_step(double estimate, double cycle, double quantile) {
    return estimate *
           (cycle < estimate ? 1 - (1 - quantile) * hunt_step : 1 + quantile * hunt_step);
}

}  // namespace

namespace whole_steps {

void hunt_estimate(WholeCycles& w, double cycle) {
    w.short_cycle =
        std::clamp(quantile_step(w.short_cycle, cycle, short_quantile), w.min_short, w.max_short);
    w.long_cycle = std::clamp(quantile_step(w.long_cycle, cycle, long_quantile),
                              shortest_long * w.short_cycle, longest_long * w.short_cycle);
}

}  // namespace whole_steps

void start_whole_cycles(WholeCycles& w, double rate, bool rising) {
    w = WholeCycles{};
    w.rising = rising;
    const double per_us = rate / 1e6;
    // A short cycle lasts two short half-cycles, whatever its halves.
    w.min_short = 2 * cycle_rule::least_short_half_us * per_us;
    w.max_short = 2 * cycle_rule::most_short_half_us * per_us;
    w.short_cycle = 2 * cycle_rule::first_short_half_us * per_us;
    w.long_cycle = 2 * w.short_cycle;
    w.clock.bit_period = w.short_cycle + w.long_cycle;
}

}  // namespace kelm
