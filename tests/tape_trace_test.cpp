#include "tape/tape_trace.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace kelm {

namespace {

constexpr double rate = 1000;  // a sample a millisecond

// Against an estimate of ten samples: short below one and a half of it,
// long below 2.7 (a long one lasts two), neither beyond.
TEST(TapeTrace, HalfCyclesAreShortOrLongAgainstTheEstimate) {
    EXPECT_EQ(half_kind(5, 10), HalfKind::short_half);
    EXPECT_EQ(half_kind(14.9, 10), HalfKind::short_half);
    EXPECT_EQ(half_kind(15, 10), HalfKind::long_half);
    EXPECT_EQ(half_kind(26.9, 10), HalfKind::long_half);
    EXPECT_EQ(half_kind(27, 10), HalfKind::other);
    EXPECT_EQ(half_kind(300, 10), HalfKind::other);
}

// Only what begins in the window [from_seconds, to_seconds], both ends in;
// the files wherever they lie.
TEST(TapeTrace, RecordsTheWindowOnly) {
    TapeTrace trace;
    trace.from_seconds = 2;
    trace.to_seconds = 3;
    for (const double start : {1999.0, 2000.0, 2500.0, 3000.0, 3001.0}) {
        trace_half(&trace, rate, TraceHalf{start, 10, HalfKind::short_half, true});
        trace_bit(&trace, rate, TraceBit{start, start + 60, 1});
        trace_byte(&trace, rate, TraceByte{start, 0x80, TracePart::leader, 0});
    }
    ASSERT_EQ(trace.halves.size(), 3u);
    EXPECT_EQ(trace.halves[0].start, 2000);
    EXPECT_EQ(trace.halves[2].start, 3000);
    EXPECT_EQ(trace.bits.size(), 3u);
    EXPECT_EQ(trace.bytes.size(), 3u);
    TraceFile far;
    far.leader = 90000;
    trace_file(&trace, far);
    ASSERT_EQ(trace.files.size(), 1u);
    EXPECT_EQ(trace.files[0].leader, 90000);
    EXPECT_FALSE(trace.truncated);
    trace_rate(&trace, 44100);
    EXPECT_EQ(trace.rate, 44100);
}

// Each list holds max_events at most, and says so when it would hold more:
// memory stays bounded for any window.
TEST(TapeTrace, StaysWithinItsBound) {
    TapeTrace trace;
    trace.to_seconds = 1e9;
    trace.max_events = 4;
    for (std::size_t k = 0; k < 10; ++k) {
        trace_half(&trace, rate, TraceHalf{static_cast<double>(k), 1, HalfKind::other, false});
        trace_file(&trace, TraceFile{});
    }
    EXPECT_EQ(trace.halves.size(), 4u);
    EXPECT_EQ(trace.halves[3].start, 3);
    EXPECT_EQ(trace.files.size(), 4u);
    EXPECT_TRUE(trace.truncated);
}

}  // namespace

}  // namespace kelm
