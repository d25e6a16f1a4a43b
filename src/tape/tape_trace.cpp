/*
 * Stores the events the decoder's stages report, if there is a trace to store them in. Halves,
 * bits and bytes must begin inside the time window; files skip that test. Both kinds then go
 * through record, which enforces the limit on each list.
 */
#include "tape/tape_trace.h"

#include <utility>

namespace kelm {

namespace {

// A half-cycle is drawn as short below this many estimates, as long below
// the second (a long one is two short ones), and as neither beyond.
constexpr double short_half_most = 1.5;
// With an estimate of 10 samples, a length below 15 is short, from 15 to below 27 long, and 27 or
// more neither.
constexpr double long_half_most = 2.7;

// Both ends of the window count as inside. Callers pass an event's start, so one that began
// earlier and reaches into the window is left out.
bool in_window(const TapeTrace& trace, double rate, double sample) {
    const double seconds = sample / rate;
    return seconds >= trace.from_seconds && seconds <= trace.to_seconds;
}

template <typename Event>
void record(TapeTrace& trace, std::vector<Event>& events, Event event) {
    // The limit applies to each list separately, but truncated is shared: a full list sets it
    // while the others go on filling.
    if (events.size() >= trace.max_events) {
        trace.truncated = true;
        return;
    }
    events.push_back(std::move(event));
}

}  // namespace

HalfKind half_kind(double length, double estimate) {
    return length < short_half_most * estimate  ? HalfKind::short_half
           : length < long_half_most * estimate ? HalfKind::long_half
                                                : HalfKind::other;
}

void trace_half(TapeTrace* trace, double rate, const TraceHalf& half) {
    // The null test must come first, as in_window takes a reference; it also lets the stages call
    // this without testing.
    if (trace != nullptr && in_window(*trace, rate, half.start)) {
        record(*trace, trace->halves, half);
    }
}

void trace_bit(TapeTrace* trace, double rate, const TraceBit& bit) {
    if (trace != nullptr && in_window(*trace, rate, bit.start)) {
        record(*trace, trace->bits, bit);
    }
}

void trace_byte(TapeTrace* trace, double rate, const TraceByte& byte) {
    if (trace != nullptr && in_window(*trace, rate, byte.start)) {
        record(*trace, trace->bytes, byte);
    }
}

void trace_file(TapeTrace* trace, const TraceFile& file) {
    if (trace != nullptr) {
        record(*trace, trace->files, file);
    }
}

void trace_rate(TapeTrace* trace, double rate) {
    if (trace != nullptr) {
        trace->rate = rate;
    }
}

}  // namespace kelm
