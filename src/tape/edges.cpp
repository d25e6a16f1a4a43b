#include "tape/edges.h"

#include <algorithm>
#include <cmath>

namespace kelm {

namespace {

// An edge is taken at the zero crossing once the signal has swung past this
// share of its recent peak level on the other side: noise near zero makes
// no edges. The peak forgets within a few milliseconds, so that the level
// may dip and come back.
constexpr float hysteresis = 0.15F;
constexpr double envelope_seconds = 0.004;
// The level is updated at each crossing of zero, from the peak of the
// half-cycle before it; it may at most double from one to the next: a click
// does not blind the edges for long.
constexpr float envelope_rise = 2.0F;
constexpr float envelope_floor = 1e-5F;
// A swing that stays on the other side of zero for this share of a short
// half-cycle is an edge too, however small: a level that dips or drops out
// for a few milliseconds leaves the half-cycles' timing as it was, and the
// machine reads them (noise near zero crosses back sooner, and the pair of
// edges it makes is taken out as a spike). Only where the swing comes
// within longest_bit_half of the last edge: the slow swing back that a
// high-pass leaves where the signal stops is no edge.
constexpr double persist_share = 0.7;
constexpr double least_persist = 2;
// The hysteresis in the pause after the name (see level_held_from).
constexpr float pause_hysteresis = 0.5F;
// Two edges closer than this share of a short half-cycle are a spike, not
// a half-cycle: both are taken out.
constexpr double glitch_share = 0.35;

constexpr double never = std::numeric_limits<double>::infinity();

// In the pause after the name, once no edge has come for longer than any
// half-cycle of a bit, the pause has begun: from the returned sample on, the
// level the hysteresis measures against holds, and the hysteresis for
// leaving the pause's side (the other than the one that begins each cycle)
// widens.
// The pause is a steady stretch, which the machine reads as one side of
// zero; once AC coupling has let it decay towards zero, what wanders in it
// (a lossy codec's noise, its pre-echo before the bits resume) is no edge.
double level_held_from(const EdgeFinder& f, const EdgeCues& cues) {
    if (!cues.pause) {
        return never;
    }
    return std::max(f.pending_edge, cues.last_edge) + longest_bit_half * cues.short_half;
}

// Held in the pause: the level holds, and leaving the pause's side (the
// other than the one that begins each cycle) takes a wider swing; coming
// back to it (from an overshoot) does not.
EdgeSettings held_settings(const EdgeCues& cues) {
    EdgeSettings held;
    held.holds = true;
    held.rise = cues.cycles_begin_high ? pause_hysteresis : hysteresis;
    held.fall = cues.cycles_begin_high ? hysteresis : pause_hysteresis;
    return held;
}

// How many working samples a swing lasts to make an edge however small.
// (Through a signed integer, which converts in one instruction.)
std::size_t persist_samples(const EdgeFinder& f, const EdgeCues& cues) {
    const auto per_input = static_cast<double>(f.working.scale);
    return static_cast<std::size_t>(static_cast<std::int64_t>(
        std::max(least_persist, persist_share * cues.short_half * per_input)));
}

// The settings from index first of the block.
EdgeSettings edge_settings(const EdgeFinder& f, const EdgeCues& cues, std::size_t first) {
    EdgeSettings settings;
    const auto per_input = static_cast<double>(f.working.scale);
    settings.rise = hysteresis;
    settings.fall = hysteresis;
    settings.persist = persist_samples(f, cues);
    const double held = level_held_from(f, cues);
    if (held < never) {
        const double from = held * per_input - static_cast<double>(f.worked);
        settings.held_from = std::max(first, from < 0 ? 0 : static_cast<std::size_t>(from) + 1);
    }
    return settings;
}

// After an edge at index first - 1 of the block: the settings follow the
// stages after it. (Inlined: it comes at every edge.)
[[gnu::always_inline]] inline void follow_edge(const EdgeFinder& f, const EdgeCues& cues,
                                               EdgeSettings& settings, std::size_t first) {
    if (settings.holds || level_held_from(f, cues) < never) {
        settings = edge_settings(f, cues, first);
    } else {
        // (Most edges, away from the pause: of the settings, only how long
        // a swing lasts follows the half-cycle.)
        settings.persist = persist_samples(f, cues);
        settings.held_from = std::numeric_limits<std::size_t>::max();
    }
}

// The level forgets as the samples that made it age, the peak of the run
// since the last update too.
float updated_level(const std::array<float, decay_steps>& decays, bool holds, float level,
                    LevelRun run) {
    const auto decay = [&decays](std::size_t samples) {
        // Past the table (only after a long steady stretch), by powers.
        return samples < decays.size() ? decays[samples]
                                       : std::pow(decays[1], static_cast<float>(samples));
    };
    const float left = holds ? level : level * decay(run.length);
    const float recent = run.peak * decay(run.length - run.peak_at);
    return std::max(std::min(recent, envelope_rise * level + envelope_floor), left);
}

// Whether a swing from the crossing at working sample crossing_at makes an
// edge by lasting: only close after the edge before it. (Asked only once a
// swing has lasted, which few do; no edge comes between the crossing and
// the asking, so the edges and the half-cycle are those at the crossing.)
bool may_persist(const EdgeFinder& f, const EdgeCues& cues, double crossing_at) {
    const double last = std::max(f.pending_edge, cues.last_edge);
    return input_position(f.working, crossing_at) - last < longest_bit_half * cues.short_half;
}

double crossing(std::int64_t index, float before, float after) {
    // Where the line between the two samples meets zero.
    return static_cast<double>(index - 1) + before / (before - after);
}

// A crossing of zero at sample i of y: the level takes in the run before
// it, and a new run begins.
void begin_crossing(const EdgeFinder& f, EdgeScan& scan, const float* y, std::size_t i) {
    scan.level = updated_level(f.decays, scan.settings.holds, scan.level, scan.run);
    scan.run = LevelRun{};
    const float before = i > 0 ? y[i - 1] : f.previous;
    scan.crossing_at = crossing(f.worked + static_cast<std::int64_t>(i), before, y[i]);
}

// Back on the held side before an edge: a swing too small and too short.
void swing_back(const EdgeFinder& f, EdgeScan& scan) {
    scan.level = updated_level(f.decays, scan.settings.holds, scan.level, scan.run);
    scan.run = LevelRun{};
    scan.beyond = 0;
}

// Sample v on the other side of zero: whether the swing now passes the
// hysteresis (limit) or lasts, which makes an edge.
bool swings_past(const EdgeFinder& f, const EdgeCues& cues, EdgeScan& scan, float v, float limit) {
    ++scan.beyond;
    LevelRun& run = scan.run;
    ++run.length;
    // (Selects: where the peak falls is no pattern a branch predictor
    // learns.)
    const bool higher = std::fabs(v) > run.peak;
    run.peak_at = higher ? run.length : run.peak_at;
    run.peak = higher ? std::fabs(v) : run.peak;
    return (scan.high ? v < limit : v > limit) ||
           (scan.beyond >= scan.settings.persist && may_persist(f, cues, scan.crossing_at));
}

// An edge from the signal at time, after which the side held is high; held
// back until the next one shows that the two are not a spike. Returns
// whether the edge held before is handed on, in edge.
bool hold_edge(EdgeFinder& f, const EdgeCues& cues, double time, bool high, Edge& edge) {
    if (f.pending_edge >= 0) {
        if (time - f.pending_edge < glitch_share * cues.short_half) {
            f.pending_edge = -1;
            return false;
        }
        edge = Edge{f.pending_edge, !high};
        f.pending_edge = time;
        return true;
    }
    f.pending_edge = time;
    return false;
}

}  // namespace

void start_edges(EdgeFinder& f, double rate, const WorkingRate& working) {
    f = EdgeFinder{};
    f.working = working;
    const double work = rate / static_cast<double>(working.factor);
    for (std::size_t n = 0; n < f.decays.size(); ++n) {
        f.decays[n] =
            static_cast<float>(std::exp(-static_cast<double>(n) / (envelope_seconds * work)));
    }
}

void begin_edge_block(EdgeFinder& f, const EdgeCues& cues) {
    f.at = 0;
    // The settings change only where the pause is held (from held_from on).
    f.scan.settings = edge_settings(f, cues, 0);
}

// Sample by sample: a run of samples on the side the hysteresis holds only
// adds to the level's peak; a sample on the other side is a crossing, and an
// edge once the swing passes the hysteresis or lasts. (The scan's state is
// worked on where it lies: a copy in and out at each edge costs more than
// it saves.)
bool find_edge(EdgeFinder& f, EdgeCues cues, const float* y, std::size_t count, Edge& edge) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    EdgeScan& scan = f.scan;
    float& level = scan.level;
    LevelRun& run = scan.run;
    std::size_t& beyond = scan.beyond;
    bool& high = scan.high;
    EdgeSettings& settings = scan.settings;
    if (f.edge_handed) {
        f.edge_handed = false;
        follow_edge(f, cues, settings, f.at);
    }
    std::size_t i = f.at;
    while (i < count) {
        if (i == settings.held_from) {
            // The level as it is when the pause begins holds.
            level = updated_level(f.decays, settings.holds, level, run);
            run = LevelRun{};
            settings = held_settings(cues);
        }
        const std::size_t stop =
            settings.held_from > i ? std::min(count, settings.held_from) : count;
        if (beyond == 0) {
            if (!cues.in_file && run.peak == 0.0F && (run.length > 0 || y[i] == 0.0F)) {
                // Before a file, digital silence lies on neither side: a
                // signal that leaves it towards the side held leaves it all
                // the same (an inverted recording rising out of silence
                // into a short leader). Inside a file, the side held before
                // a dropout is the side the bits resume against.
                std::size_t n = i;
                while (n < stop && y[n] == 0.0F) {
                    ++n;
                }
                run.length += n - i;
                i = n;
                if (i == stop) {
                    continue;
                }
                high = y[i] < 0.0F;
            }
            // On the held side.
            std::size_t n = i;
            // (Selects rather than branches: where the peak falls in a
            // half-cycle is no pattern a branch predictor learns.)
            float peak = run.peak;
            std::size_t peak_n = none;  // where the peak rose last, if it did
            if (high) {
                for (; n < stop && y[n] >= 0.0F; ++n) {
                    const bool higher = y[n] > peak;
                    peak_n = higher ? n : peak_n;
                    peak = higher ? y[n] : peak;
                }
            } else {
                // A sample of exactly zero (digital silence) is on neither
                // side: it stays with the one held, either way.
                for (; n < stop && y[n] <= 0.0F; ++n) {
                    const bool higher = -y[n] > peak;
                    peak_n = higher ? n : peak_n;
                    peak = higher ? -y[n] : peak;
                }
            }
            run.peak = peak;
            // (The run's length when sample peak_n is counted.)
            run.peak_at = peak_n == none ? run.peak_at : run.length + (peak_n - i) + 1;
            run.length += n - i;
            i = n;
            if (i == stop) {
                continue;
            }
            begin_crossing(f, scan, y, i);
        }
        // On the other side, from sample i on.
        const float limit = high ? -settings.fall * level : settings.rise * level;
        bool crossed = false;
        for (; i < stop; ++i) {
            const float v = y[i];
            if (high ? v >= 0.0F : v <= 0.0F) {
                swing_back(f, scan);
                break;
            }
            if (swings_past(f, cues, scan, v, limit)) {
                crossed = true;
                ++i;
                break;
            }
        }
        if (crossed) {
            // The edge at the crossing: the side held turns.
            high = !high;
            beyond = 0;
            if (hold_edge(f, cues, input_position(f.working, scan.crossing_at), high, edge)) {
                f.at = i;
                f.edge_handed = true;
                return true;
            }
            follow_edge(f, cues, settings, i);
        }
    }
    f.at = i;
    return false;
}

void end_edge_block(EdgeFinder& f, const float* y, std::size_t count) {
    if (count > 0) {
        f.previous = y[count - 1];
    }
    f.scan.level = std::max(f.scan.level, tiny);
    f.worked += static_cast<std::int64_t>(count);
}

bool take_held_edge(EdgeFinder& f, Edge& edge) {
    if (f.pending_edge < 0) {
        return false;
    }
    edge = Edge{f.pending_edge, !f.scan.high};
    f.pending_edge = -1;
    return true;
}

}  // namespace kelm
