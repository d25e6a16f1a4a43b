#include "tape/edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kelm {

namespace {

constexpr double rate = 22050;
// Half-cycles of twelve working samples at 22,050 Hz, each 544 µs.
constexpr std::size_t half = 12;

// What the later stages tell the edge stage, as inside a file with a short
// half-cycle of half samples; the last edge follows the edges handed on.
EdgeCues cues_in_a_file() {
    EdgeCues cues;
    cues.short_half = half;
    cues.in_file = true;
    return cues;
}

// The edges in working samples y (at the input's own rate), fed in blocks of
// block, with the one held back at the end.
std::vector<Edge> edges_of(const std::vector<float>& y, EdgeCues cues, std::size_t block = 256) {
    EdgeFinder edges;
    start_edges(edges, rate, WorkingRate{});
    std::vector<Edge> found;
    Edge edge;
    for (std::size_t at = 0; at < y.size(); at += block) {
        const std::size_t count = std::min(block, y.size() - at);
        begin_edge_block(edges, cues);
        while (find_edge(edges, cues, y.data() + at, count, edge)) {
            found.push_back(edge);
            cues.last_edge = edge.time;
        }
        end_edge_block(edges, y.data() + at, count);
    }
    if (take_held_edge(edges, edge)) {
        found.push_back(edge);
    }
    return found;
}

// A square wave of count half-cycles of level, the first one low. (The
// level the hysteresis measures against starts at nothing and at most
// doubles at each crossing: after thirty half-cycles it is the signal's.)
std::vector<float> square(std::size_t count, float level) {
    std::vector<float> y(count * half);
    for (std::size_t n = 0; n < y.size(); ++n) {
        y[n] = (n / half) % 2 == 0 ? -level : level;
    }
    return y;
}

// Where the line between samples n - 1 and n meets zero.
double crossing_at(const std::vector<float>& y, std::size_t n) {
    return static_cast<double>(n - 1) + y[n - 1] / (y[n - 1] - y[n]);
}

// Each change of sides of a square wave is an edge, at the crossing of zero
// between its samples (half a sample before the first sample on the new
// side), rising and falling in turn.
TEST(Edges, ASquareWaveHasAnEdgeAtEachCrossing) {
    const std::vector<Edge> edges = edges_of(square(20, 0.8F), cues_in_a_file());
    ASSERT_EQ(edges.size(), 19u);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        EXPECT_EQ(edges[k].time, static_cast<double>((k + 1) * half) - 0.5) << k;
        if (k + 1 < edges.size()) {
            EXPECT_EQ(edges[k].rising, k % 2 == 0) << k;
        }
    }
}

// How the samples are cut into blocks changes no edge.
TEST(Edges, BlocksOfAnySizeFindTheSameEdges) {
    std::vector<float> y = square(40, 0.8F);
    for (std::size_t n = 0; n < y.size(); ++n) {
        y[n] *= 1.0F - 0.02F * static_cast<float>(n % 7);  // crossings at fractions of a sample
    }
    const std::vector<Edge> whole = edges_of(y, cues_in_a_file(), y.size());
    ASSERT_EQ(whole.size(), 39u);
    for (const std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{13}}) {
        const std::vector<Edge> in_blocks = edges_of(y, cues_in_a_file(), block);
        ASSERT_EQ(in_blocks.size(), whole.size()) << block;
        for (std::size_t k = 0; k < whole.size(); ++k) {
            EXPECT_EQ(in_blocks[k].time, whole[k].time) << block << " at " << k;
        }
    }
}

// A spike of one sample across zero (a click) makes two edges one sample
// apart, far closer than a third of a short half-cycle: both are taken out.
TEST(Edges, ASpikeIsTakenOut) {
    const std::vector<float> clean = square(40, 0.8F);
    std::vector<float> spiked = clean;
    spiked[33 * half + half / 2] = -0.8F;  // in the middle of a high half-cycle
    const std::vector<Edge> edges = edges_of(spiked, cues_in_a_file());
    const std::vector<Edge> expected = edges_of(clean, cues_in_a_file());
    ASSERT_EQ(edges.size(), expected.size());
    for (std::size_t k = 0; k < edges.size(); ++k) {
        EXPECT_EQ(edges[k].time, expected[k].time) << k;
    }
}

// A dip across zero that stays within 15 % of the level (noise near zero)
// and lasts less than most of a short half-cycle makes no edge, though its
// two crossings lie too far apart to be a spike (here in a long
// half-cycle, far from its edges).
TEST(Edges, ASmallShortSwingIsNoEdge) {
    std::vector<float> y = square(40, 0.8F);
    constexpr std::ptrdiff_t long_half = 33 * half;  // a high one
    y.insert(y.begin() + long_half, half, 0.8F);
    const auto dip = [&y](float level) {
        std::fill(y.begin() + long_half + 9, y.begin() + long_half + 15, level);
        return edges_of(y, cues_in_a_file()).size();
    };
    EXPECT_EQ(dip(-0.1F), 39u);                 // an eighth of the level
    EXPECT_EQ(dip(-0.15F * 0.8F * 1.1F), 41u);  // past the hysteresis
}

// The level drops out to 6 % of what it was: every swing is now far
// smaller than the hysteresis, but lasts a whole half-cycle, and comes as
// soon after the edge before as a bit's half-cycles do: each is an edge, at
// its crossing, while the level the hysteresis measures against forgets the
// old one.
TEST(Edges, ASwingThatLastsIsAnEdgeHoweverSmall) {
    std::vector<float> y = square(60, 0.8F);
    for (std::size_t n = 40 * half + half / 2; n < y.size(); ++n) {
        y[n] *= 0.06F;
    }
    const std::vector<Edge> edges = edges_of(y, cues_in_a_file());
    ASSERT_EQ(edges.size(), 59u);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        EXPECT_EQ(edges[k].time, crossing_at(y, (k + 1) * half)) << k;
    }
}

// Where the signal stops, the slow small swing back that a high-pass
// leaves comes later than any half-cycle of a bit after the last edge: it
// is no edge, however long it lasts.
TEST(Edges, ALateSlowSwingIsNoEdge) {
    std::vector<float> y = square(40, 0.8F);
    y.resize(y.size() + 3 * half, 0.02F);    // the last half-cycle's side, dying away
    y.resize(y.size() + 20 * half, -0.02F);  // and the swing back
    EXPECT_EQ(edges_of(y, cues_in_a_file()).size(), 39u);
}

// In the pause after the name (a steady low, as the machine reads it, while
// each cycle begins high) the level holds, and leaving the pause's side
// takes a swing of half the level: a codec's ripple of an eighth of the
// level, half a short half-cycle long, makes an edge pair outside the
// pause and none in it.
TEST(Edges, ThePauseHoldsTheLevel) {
    std::vector<float> y = square(40, 0.8F);
    y.resize(y.size() + 6 * half, -0.2F);  // the pause, decayed towards zero
    for (std::size_t n = 0; n < half / 2; ++n) {
        y[y.size() - 2 * half + n] = 0.1F;
    }
    EdgeCues pause = cues_in_a_file();
    pause.pause = true;
    EXPECT_EQ(edges_of(y, pause).size(), 40u);  // the square wave's, and its fall into the pause
    EXPECT_EQ(edges_of(y, cues_in_a_file()).size(), 42u);
}

}  // namespace

}  // namespace kelm
