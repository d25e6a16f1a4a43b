// The tape reader's second stage: the edges in the conditioned signal,
// which the cycle stage takes one at a time.
//
// An edge lies where the signal changes sides of zero, as the machine only
// looks at which side its input is on. It is taken at the zero crossing
// once the signal has swung past a share of its recent peak level on the
// other side (a hysteresis: noise near zero makes no edges), or once the
// swing has lasted most of a short half-cycle (a level that dips or drops
// out for a few milliseconds leaves the half-cycles' timing as it was). A
// pair of edges too close together (a click, a crackle) is taken out again:
// each edge is held back until the next one shows it is no spike. In the
// pause after the name the level holds, and leaving the pause's side takes
// a wider swing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "tape/conditioning.h"

namespace kelm {

// No half-cycle of a bit lasts longer than this many short half-cycles (a
// long one lasts two): a longer one belongs to the pause after the name, and
// a swing that comes later than this after the last edge is no edge of a
// bit.
constexpr double longest_bit_half = 2.5;

constexpr std::size_t decay_steps = 256;

// An edge handed on, in input samples.
struct Edge {
    double time = 0;
    bool rising = false;
};

// What the later stages tell the edge stage, as they are before each call.
struct EdgeCues {
    double short_half = 0;          // the cycle stage's estimate, in input samples
    double last_edge = 0;           // the last edge the cycle stage took
    bool in_file = false;           // the file reader is inside a file
    bool pause = false;             // it is in the pause after the name
    bool cycles_begin_high = true;  // the side each cycle begins on
};

// The samples since the level was last updated: their peak, how many, and
// how many up to the peak.
struct LevelRun {
    float peak = 0;
    std::size_t length = 0;
    std::size_t peak_at = 0;
};

// How an edge is found from a sample on: they change only near the pause
// (from held_from on) and with the short half-cycle.
struct EdgeSettings {
    bool holds = false;  // the level holds, rather than decaying
    float rise = 0;      // the share of the level to swing past, leaving low
    float fall = 0;      // and leaving high
    std::size_t persist = std::numeric_limits<std::size_t>::max();    // samples beyond zero
    std::size_t held_from = std::numeric_limits<std::size_t>::max();  // in the block
};

// The state that the search through a block's samples works on.
struct EdgeScan {
    float level = 0;         // the recent peak of the conditioned signal
    LevelRun run;            // the samples since it was last updated
    std::size_t beyond = 0;  // samples in a row on the side the hysteresis has not taken
    bool high = false;       // the hysteresis' side
    double crossing_at = 0;  // the last zero crossing, in working samples
    EdgeSettings settings;
};

struct EdgeFinder {
    WorkingRate working;
    // How much of the level is left after n working samples.
    std::array<float, decay_steps> decays{};
    EdgeScan scan;
    float previous = 0;        // the last working sample of the block before
    std::int64_t worked = 0;   // working samples of the blocks before
    std::size_t at = 0;        // the next sample of the block to look at
    double pending_edge = -1;  // an edge held back until the next shows it is no glitch
    bool edge_handed = false;  // the settings are yet to follow the edge handed on
};

// Prepares the edge stage for a recording at rate, conditioned to working.
void start_edges(EdgeFinder& edges, double rate, const WorkingRate& working);

// A block of count working samples y: begin_edge_block, then find_edge
// until it returns false (each call with the cues as the edge before left
// them), then end_edge_block.
void begin_edge_block(EdgeFinder& edges, const EdgeCues& cues);
bool find_edge(EdgeFinder& edges, EdgeCues cues, const float* y, std::size_t count, Edge& edge);
void end_edge_block(EdgeFinder& edges, const float* y, std::size_t count);

// The recording has ended: the edge still held back, if there is one.
bool take_held_edge(EdgeFinder& edges, Edge& edge);

}  // namespace kelm
