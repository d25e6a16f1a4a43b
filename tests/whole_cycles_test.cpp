#include "tape/whole_cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "case_name.h"
#include "cycle_reading.h"
#include "tape/file_reader.h"
#include "tape/found_file.h"
#include "tape/tape_format.h"

namespace kelm {

namespace {

constexpr double rate = 22050;
constexpr double per_us = rate / 1e6;

// Edges of cycles that begin with a rising edge (or, inverted, a falling
// one), in µs from start_us on (cycle_reading.h).
using Edges = EdgeTrain;

Edges edges_from(double start_us, bool rising = true) {
    return edge_train(start_us, per_us, rising);
}

Reading read(WholeCycles& whole, const std::vector<Edge>& edges, const CycleCues& cues) {
    Reading reading;
    for (const Edge& edge : edges) {
        take(reading, take_whole_edge(whole, edge, cues));
    }
    return reading;
}

Reading read(const std::vector<Edge>& edges, bool rising = true,
             const CycleCues& cues = reading_a_file()) {
    WholeCycles whole;
    start_whole_cycles(whole, rate, rising);
    return read(whole, edges, cues);
}

// The long cycle anywhere from 1.6 to 2.2 times the short one: the same
// bits, each from the edge that begins its first cycle to the one that ends
// its last.
struct RatioCase {
    const char* what;
    double long_share;
};

void PrintTo(const RatioCase& c, std::ostream* os) {
    *os << c.what;
}

class WholeCyclesRatio : public testing::TestWithParam<RatioCase> {};

TEST_P(WholeCyclesRatio, BitsFromShortAndLongCycles) {
    const double short_us = 560;
    const double long_us = GetParam().long_share * short_us;
    Edges e = edges_from(1000);
    add_byte(e, 0xB2, short_us, long_us);
    const Reading reading = read(e.edges);
    EXPECT_EQ(reading.breaks, 0u);
    ASSERT_EQ(values(reading), (std::vector<unsigned>{1, 0, 1, 1, 0, 0, 1, 0}));
    double start = 1000 * per_us;
    for (const Bit& bit : reading.bits) {
        const double length = (bit.value != 0 ? 3 * short_us : short_us + long_us) * per_us;
        EXPECT_NEAR(bit.start, start, 1e-6);
        EXPECT_NEAR(bit.end, start + length, 1e-6);
        start += length;
    }
}

INSTANTIATE_TEST_SUITE_P(LongCycles, WholeCyclesRatio,
                         testing::Values(RatioCase{"long 1.6 times the short", 1.6},
                                         RatioCase{"long 1.75 times the short", 1.75},
                                         RatioCase{"long twice the short", 2.0},
                                         RatioCase{"long 2.2 times the short", 2.2}),
                         CaseName{});

// Only the edges of the reading's kind count: where the other edge lies in
// a cycle does not matter; a reading on the other kind, whose cycles are
// not the recording's, strays further from its estimates.
TEST(WholeCycles, OnlyTheEdgesOfItsKindCount) {
    Edges e = edges_from(1000);
    const std::vector<double> shares = {0.3, 0.7, 0.45, 0.62, 0.36};
    std::size_t k = 0;
    std::vector<unsigned> expected;
    for (int byte = 0; byte < 8; ++byte) {
        for (const unsigned bit : {1U, 0U, 0U, 1U, 0U, 1U, 1U, 0U}) {
            add_cycle(e, 560, shares[k++ % shares.size()]);
            if (bit != 0) {
                add_cycle(e, 560, shares[k++ % shares.size()]);
                add_cycle(e, 560, shares[k++ % shares.size()]);
            } else {
                add_cycle(e, 1000, shares[k++ % shares.size()]);
            }
            expected.push_back(bit);
        }
    }
    WholeCycles right;
    start_whole_cycles(right, rate, true);
    WholeCycles wrong;
    start_whole_cycles(wrong, rate, false);
    EXPECT_EQ(values(read(right, e.edges, reading_a_file())), expected);
    read(wrong, e.edges, reading_a_file());
    EXPECT_LT(right.spread, 0.5 * wrong.spread);
}

// A cycle beyond any long one breaks the bits; after the pause it ends the
// pause instead, and the bits after it begin at the edge that ends it.
TEST(WholeCycles, ABreakAndThePausesEnd) {
    Edges e = edges_from(1000);
    add_bit(e, 1, 560, 1000);
    add_cycle(e, 3000);
    const double after = e.time;
    add_bit(e, 0, 560, 1000);
    add_bit(e, 1, 560, 1000);
    const Reading broken = read(e.edges);
    EXPECT_EQ(values(broken), (std::vector<unsigned>{1, 0, 1}));
    EXPECT_EQ(broken.breaks, 1u);
    CycleCues cues = reading_a_file();
    cues.after_pause = true;
    const Reading paused = read(e.edges, true, cues);
    EXPECT_EQ(paused.breaks, 0u);
    ASSERT_EQ(paused.resumes.size(), 1u);
    EXPECT_NEAR(paused.resumes[0], after, 1e-6);
    EXPECT_EQ(values(paused), (std::vector<unsigned>{1, 0, 1}));
}

// An edge too close after the one before (a spike) is passed over.
TEST(WholeCycles, ASpikesEdgeIsPassedOver) {
    Edges e = edges_from(1000);
    add_bit(e, 0, 560, 1000);
    add_bit(e, 1, 560, 1000);
    add_bit(e, 0, 560, 1000);
    std::vector<Edge> edges = e.edges;
    edges.insert(edges.begin() + 3, Edge{edges[2].time + 50 * per_us, true});
    EXPECT_EQ(values(read(edges)), (std::vector<unsigned>{0, 1, 0}));
}

// The estimates follow the speed: 25 % slower over 40 bits, every bit read.
TEST(WholeCycles, TheTimingFollowsTheSpeed) {
    Edges e = edges_from(1000);
    std::vector<unsigned> expected;
    for (int k = 0; k < 40; ++k) {
        const double slow = 1 + 0.25 * k / 40.0;
        const unsigned bit = (k % 3) == 0 ? 1 : 0;
        add_bit(e, bit, 560 * slow, 1000 * slow);
        expected.push_back(bit);
    }
    EXPECT_EQ(values(read(e.edges)), expected);
}

// While hunting, the estimates come from the latest cycles alone (a low
// and a high quantile of them, followed step by step): a leader at 70 % of
// the speed the reading starts from is read once its cycles are seen.
TEST(WholeCycles, TheEstimatesWhileHunting) {
    Edges e = edges_from(1000);
    for (int k = 0; k < 4; ++k) {
        add_byte(e, leader_byte, 800, 1600);
    }
    CycleCues hunting;
    hunting.hunting = true;
    WholeCycles whole;
    start_whole_cycles(whole, rate, true);
    const Reading reading = read(whole, e.edges, hunting);
    EXPECT_NEAR(whole.short_cycle, 800 * per_us, 0.08 * 800 * per_us);
    EXPECT_NEAR(whole.long_cycle, 1600 * per_us, 0.1 * 1600 * per_us);
    // The last two bytes' bits, read with the estimates learnt.
    const std::vector<unsigned> bits = values(reading);
    ASSERT_GE(bits.size(), 16u);
    const std::vector<unsigned> leader = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned>(bits.end() - 16, bits.end() - 8), leader);
    EXPECT_EQ(std::vector<unsigned>(bits.end() - 8, bits.end()), leader);
}

// A whole file on the edges of a real cassette's lopsided signal
// (cycle_reading.h: CassetteCycles), only the edges of one kind where the
// machine put them.
// The file reader takes the bits and reads the file byte for byte.
struct Lopsided {
    std::vector<Edge> edges;
    TapeFile file;
};

Lopsided lopsided_file(bool rising) {
    Lopsided l;
    l.file.type = 0xF0;
    l.file.name = "CASSETTE";
    l.file.start = 0x7AE9;
    for (int k = 0; k < 300; ++k) {
        l.file.data.push_back(static_cast<std::uint8_t>((k * 37 + 11) ^ (k >> 3)));
    }
    std::size_t name_end = 0;
    std::vector<std::uint8_t> bytes = tape_bytes(l.file, name_end);
    bytes.erase(bytes.begin(), bytes.begin() + 200);  // a leader of 55 bytes
    name_end -= 200;
    Edges e = edges_from(5000, rising);
    CassetteCycles cassette{12345};
    const auto add = [&](bool is_short) {
        const CycleHalves h = cassette.cycle(is_short);
        const double cycle = h.first_us + h.second_us;
        add_cycle(e, cycle, h.first_us / cycle);
    };
    const auto short_cycle = [&] { add(true); };
    const auto long_cycle = [&] { add(false); };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int k = 7; k >= 0; --k) {
            short_cycle();
            if (((bytes[i] >> k) & 1U) != 0) {
                short_cycle();
                short_cycle();
            } else {
                long_cycle();
            }
        }
        if (i == name_end) {
            // The pause: the last cycle's second half runs on.
            e.edges.back().time += 3000 * per_us;
            e.time += 3000 * per_us;
        }
    }
    l.edges = e.edges;
    return l;
}

struct Feed {
    WholeCycles whole;
    FileReader reader;
    std::vector<FoundFile> found;
};

std::vector<FoundFile> read_file(const std::vector<Edge>& edges, bool rising) {
    Feed f;
    start_whole_cycles(f.whole, rate, rising);
    start_file_reader(f.reader, rate);
    const Findings findings{&f.found, nullptr};
    for (const Edge& edge : edges) {
        if (reader_lost(f.reader)) {
            check_lost(f.reader, f.whole.clock, edge.time, findings);
        }
        take_cycle_event(f.reader, f.whole.clock,
                         take_whole_edge(f.whole, edge, cycle_cues(f.reader)), findings);
    }
    finish_reading(f.reader, f.whole.clock, edges.back().time + rate, findings);
    return f.found;
}

class WholeCyclesLopsided : public testing::TestWithParam<bool> {};

TEST_P(WholeCyclesLopsided, AFileReadsByteForByte) {
    const bool rising = GetParam();
    const Lopsided l = lopsided_file(rising);
    const std::vector<FoundFile> found = read_file(l.edges, rising);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fault, TapeFault::none);
    EXPECT_EQ(found[0].file.type, l.file.type);
    EXPECT_EQ(found[0].file.name, l.file.name);
    EXPECT_EQ(found[0].file.start, l.file.start);
    EXPECT_EQ(found[0].file.data, l.file.data);
    // On the edges of the other kind there is no such file.
    for (const FoundFile& other : read_file(l.edges, !rising)) {
        EXPECT_NE(other.fault, TapeFault::none);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, WholeCyclesLopsided, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "RisingEdgesTrue" : "FallingEdgesTrue";
                         });

}  // namespace

}  // namespace kelm
