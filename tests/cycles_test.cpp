#include "tape/cycles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "case_name.h"
#include "cycle_reading.h"
#include "tape/tape_format.h"

namespace kelm {

namespace {

constexpr double rate = 44100;
constexpr double per_us = rate / 1e6;
// A short half-cycle at full speed, in samples.
constexpr double short_half = static_cast<double>(short_half_us) * per_us;

void read_edge(Cycles& cycles, Reading& reading, const Edge& edge, const CycleCues& cues) {
    const Half half = take_edge(cycles, edge, cues);
    take(reading, take_half(cycles, half, cues));
    while (cycles_waiting(cycles)) {
        take(reading, next_cycle_event(cycles, cues));
    }
}

// The edges of half-cycles, in samples, from start on, each cycle's first
// half above zero (cycle_reading.h).
using Edges = EdgeTrain;

Edges edges_from(double start) {
    return edge_train(start);
}

// A bit as the format has it at speed (1: full speed): a short cycle of two
// short half-cycles, then two more for a 1, one of two long ones for a 0.
void add_bit(Edges& e, unsigned bit, double speed = 1) {
    kelm::add_bit(e, bit, 2 * short_half / speed, 4 * short_half / speed);
}

void add_byte(Edges& e, std::uint8_t byte, double speed = 1) {
    kelm::add_byte(e, byte, 2 * short_half / speed, 4 * short_half / speed);
}

Reading read(Cycles& cycles, const std::vector<Edge>& edges, const CycleCues& cues) {
    Reading reading;
    for (const Edge& edge : edges) {
        read_edge(cycles, reading, edge, cues);
    }
    return reading;
}

Reading read(const std::vector<Edge>& edges, const CycleCues& cues = reading_a_file()) {
    Cycles cycles;
    start_cycles(cycles, rate);
    return read(cycles, edges, cues);
}

// Bits from cycles: 1 0 1 1 0 0 1 0, each from the edge that begins its
// first cycle to the edge that ends its last, every one of them six short
// half-cycles long. (The half-cycle before the first edge, from the
// recording's start, is too long to be one: a break.)
TEST(Cycles, BitsFromShortAndLongCycles) {
    Edges e = edges_from(1000);
    add_byte(e, 0xB2);
    const Reading reading = read(e.edges);
    EXPECT_EQ(reading.breaks, 1u);
    EXPECT_EQ(values(reading), (std::vector<unsigned>{1, 0, 1, 1, 0, 0, 1, 0}));
    ASSERT_EQ(reading.bits.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(reading.bits[k].start, 1000 + 6 * short_half * static_cast<double>(k), 1e-6)
            << k;
        EXPECT_NEAR(reading.bits[k].end, reading.bits[k].start + 6 * short_half, 1e-6) << k;
    }
}

// Half-cycles paired into cycles by their whole length: a cycle whose high
// half is longer and its low half shorter by as much (an uneven duty cycle,
// a level off centre) is the same cycle.
TEST(Cycles, AnUnevenDutyCycleReadsTheSame) {
    Edges e = edges_from(1000);
    for (const unsigned bit : {1U, 0U, 0U, 1U}) {
        const double s = short_half;
        const std::vector<double> halves =
            bit != 0 ? std::vector<double>{1.4 * s, 0.6 * s, 1.4 * s, 0.6 * s, 1.4 * s, 0.6 * s}
                     : std::vector<double>{1.4 * s, 0.6 * s, 2.4 * s, 1.6 * s};
        for (const double h : halves) {
            add_half(e, h);
        }
    }
    EXPECT_EQ(values(read(e.edges)), (std::vector<unsigned>{1, 0, 0, 1}));
}

// A half-cycle of three short ones (a short one of the other side that did
// not reach past zero between two short ones) stands for three: a 1 reads
// as a 1, from and to the same edges.
TEST(Cycles, AHalfCycleOfThreeShortOnesStandsForThree) {
    Edges e = edges_from(1000);
    add_bit(e, 1);
    const std::size_t merged = e.edges.size();
    add_bit(e, 1);
    add_bit(e, 0);
    const Reading clean = read(e.edges);
    // The second bit's second to fourth half-cycles as one.
    std::vector<Edge> edges = e.edges;
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(merged + 1),
                edges.begin() + static_cast<std::ptrdiff_t>(merged + 3));
    const Reading reading = read(edges);
    EXPECT_EQ(values(reading), (std::vector<unsigned>{1, 1, 0}));
    ASSERT_EQ(reading.bits.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(reading.bits[k].start, clean.bits[k].start) << k;
        EXPECT_EQ(reading.bits[k].end, clean.bits[k].end) << k;
    }
    EXPECT_EQ(reading.breaks, clean.breaks);
}

// Cycles that do not fit where they fall are breaks, and the bits after
// them read again.
struct BreakCase {
    const char* what;
    std::vector<double> halves;  // in short half-cycles, between a 1 and the bits 0 1
    std::size_t breaks;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.what;
}

class CyclesBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(CyclesBreak, AndTheBitsAfterReadAgain) {
    Edges e = edges_from(1000);
    add_bit(e, 1);
    for (const double h : GetParam().halves) {
        add_half(e, h * short_half);
    }
    add_bit(e, 0);
    add_bit(e, 1);
    const Reading reading = read(e.edges);
    // With the one before the first edge, from the recording's start.
    EXPECT_EQ(reading.breaks, 1 + GetParam().breaks);
    EXPECT_EQ(values(reading), (std::vector<unsigned>{1, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CyclesBreak,
    testing::Values(BreakCase{"a long cycle where a bit begins", {2, 2}, 1},
                    BreakCase{"a 1 whose last cycle is long", {1, 1, 1, 1, 2, 2}, 1},
                    // Out of step by a half, until the next short pair.
                    BreakCase{"a short half paired with a long one", {1, 2}, 2},
                    BreakCase{"a click across zero and back", {0.2, 0.2}, 2},
                    BreakCase{"the signal gone for a while", {5, 5}, 2}),
    CaseName());

// The estimate of the short half-cycle follows the speed from whole bits:
// 200 bits at 92 % of the speed move it, and the bit's measured length
// with it, to six short half-cycles at that speed.
TEST(Cycles, TheTimingFollowsTheSpeed) {
    constexpr double speed = 0.92;
    Edges e = edges_from(1000);
    for (int k = 0; k < 25; ++k) {
        add_byte(e, static_cast<std::uint8_t>(0x5A + 37 * k), speed);
    }
    Cycles cycles;
    start_cycles(cycles, rate);
    EXPECT_NEAR(cycles.short_half, 285 * per_us, 1e-9);  // where a recording starts
    const Reading reading = read(cycles, e.edges, reading_a_file());
    EXPECT_EQ(reading.bits.size(), 200u);
    EXPECT_NEAR(cycles.short_half, short_half / speed, 0.01 * short_half);
    EXPECT_NEAR(cycles.clock.bit_period, 6 * short_half / speed, 0.01 * short_half);
    EXPECT_EQ(cycles.clock.last_edge, e.edges.back().time);
    // Where the bits are not followed (the stream lost), they move nothing.
    Cycles lost;
    start_cycles(lost, rate);
    CycleCues cues = reading_a_file();
    cues.following = false;
    read(lost, e.edges, cues);
    EXPECT_NEAR(lost.short_half, 285 * per_us, 1e-9);
}

// While hunting for a byte boundary, the estimate is the fifth shortest of
// the latest sixteen half-cycles: in a leader at 80 % of the speed (0x80:
// 20 short and 14 long half-cycles a byte) exactly a short one; each bit's
// length is then six of them.
TEST(Cycles, HuntingTakesTheEstimateFromTheLatestHalfCycles) {
    constexpr double speed = 0.8;
    Edges e = edges_from(1000);
    for (int k = 0; k < 4; ++k) {
        add_byte(e, leader_byte, speed);
    }
    CycleCues cues = reading_a_file();
    cues.hunting = true;
    Cycles cycles;
    start_cycles(cycles, rate);
    const Reading reading = read(cycles, e.edges, cues);
    EXPECT_NEAR(cycles.short_half, short_half / speed, 1e-9);
    EXPECT_EQ(cycles.clock.bit_period, 6 * cycles.short_half);
    EXPECT_EQ(values(reading).size(), 32u);
}

// After the name's 0x00 the line holds steady for the pause: its last
// half-cycle, low, runs on for 3 ms, and the bits begin where it ends.
// Where the pause reads high instead (as AC coupling lets a steady stretch
// overshoot), the first half-cycle after it has run into it: the bits began
// a short half-cycle before its end.
TEST(Cycles, ThePauseEndsWhereItsHalfCycleEnds) {
    const double pause = static_cast<double>(pause_us) * per_us;
    for (const bool reads_high : {false, true}) {
        Edges e = edges_from(1000);
        add_byte(e, name_end);
        if (reads_high) {
            add_half(e, pause + short_half);
        } else {
            e.edges.back().time += pause;
            e.time += pause;
        }
        Cycles cycles;
        start_cycles(cycles, rate);
        const Edge last = e.edges.back();
        e.edges.pop_back();
        read(cycles, e.edges, reading_a_file());
        const double estimate = cycles.short_half;
        // The file reader has seen the 0x00, or the break where the last
        // long cycle runs on into the pause.
        CycleCues cues = reading_a_file();
        cues.after_pause = true;
        cues.nothing_since_pause = true;
        Reading reading;
        read_edge(cycles, reading, last, cues);
        ASSERT_EQ(reading.resumes.size(), 1u) << reads_high;
        EXPECT_EQ(reading.resumes[0], reads_high ? last.time - estimate : last.time);
        EXPECT_TRUE(reading.bits.empty());
        // The bits after it, from there: a 1 (of which the first half-cycle
        // ran into the pause where it read high) and a 0.
        Edges after;
        after.time = last.time;
        after.edges.push_back(last);
        for (int k = reads_high ? 1 : 0; k < 6; ++k) {
            add_half(after, short_half);
        }
        add_bit(after, 0);
        after.edges.erase(after.edges.begin());
        const Reading bits = read(cycles, after.edges, reading_a_file());
        EXPECT_EQ(bits.breaks, 0u) << reads_high;
        EXPECT_EQ(values(bits), (std::vector<unsigned>{1, 0})) << reads_high;
        ASSERT_FALSE(bits.bits.empty());
        EXPECT_EQ(bits.bits[0].start, reading.resumes[0]) << reads_high;
    }
}

}  // namespace

}  // namespace kelm
