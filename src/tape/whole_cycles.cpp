#include "tape/whole_cycles.h"

#include "tape/tape_format.h"

namespace kelm {

namespace {

// Short cycles the estimate may take, in µs: 540 µs from 45 % to 220 % of
// its speed, as the half-cycle reading's (cycles.cpp).
constexpr double min_short_us = 240;
constexpr double max_short_us = 1200;
constexpr double first_short_us = 570;
// While hunting, the short cycle is this low quantile of the latest cycles,
// and the long one this high one: in the leader (0x80: 10 short cycles and
// 7 long ones a byte) they are a short one and a long one.
constexpr std::size_t short_rank = 4;
constexpr std::size_t long_rank = 13;

}  // namespace

namespace whole_steps {

void hunt_estimate(WholeCycles& w, double cycle) {
    auto& recent = w.recent;
    recent[w.recent_count++ % recent.size()] = cycle;
    if (w.recent_count < recent.size()) {
        return;
    }
    auto sorted = recent;
    std::nth_element(sorted.begin(), sorted.begin() + short_rank, sorted.end());
    w.short_cycle = std::clamp(sorted[short_rank], w.min_short, w.max_short);
    std::nth_element(sorted.begin(), sorted.begin() + long_rank, sorted.end());
    w.long_cycle =
        std::clamp(sorted[long_rank], shortest_long * w.short_cycle, longest_long * w.short_cycle);
}

}  // namespace whole_steps

void start_whole_cycles(WholeCycles& w, double rate, bool rising) {
    w = WholeCycles{};
    w.rising = rising;
    const double per_us = rate / 1e6;
    w.min_short = min_short_us * per_us;
    w.max_short = max_short_us * per_us;
    w.short_cycle = first_short_us * per_us;
    w.long_cycle = 2 * w.short_cycle;
    w.clock.bit_period = w.short_cycle + w.long_cycle;
}

}  // namespace kelm
