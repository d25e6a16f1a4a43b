// The trace: what a view of the signal needs to show, collected only when
// the decoder's trace points to one. Where each file's parts lie, and for
// the window [from_seconds, to_seconds] the half-cycles, bits and bytes read
// there. Positions are in samples of the channel read (fractions of a sample
// for edges); divide by rate for seconds. Each list holds at most max_events
// entries (truncated is then set), so memory stays bounded for any window.
// The stages record into it as they read: the cycle stage its half-cycles
// and bits, the file reader its bytes and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/found_file.h"

namespace kelm {

enum class HalfKind : std::uint8_t { short_half, long_half, other };
enum class TracePart : std::uint8_t { leader, sync, type, name, addresses, data, checksum, none };

struct TraceHalf {
    double start = 0;   // the edge that begins it
    double length = 0;  // in samples
    HalfKind kind = HalfKind::other;
    bool high = false;  // the signal above zero during it
};

struct TraceBit {
    double start = 0;
    double end = 0;
    std::uint8_t value = 0;
};

struct TraceByte {
    double start = 0;  // where its first bit begins
    std::uint8_t value = 0;
    TracePart part = TracePart::none;
    std::size_t offset = 0;  // for data: its offset in the file's data
};

struct TraceFile {
    double leader = 0;  // where the leader, the sync bytes, the data begin
    double header = 0;
    double data = 0;
    double end = 0;  // where reading it ended
    TapeFault fault = TapeFault::none;
    double fault_seconds = 0;
    std::vector<DamagedStretch> damaged;
};

struct TapeTrace {
    double from_seconds = 0;  // the window
    double to_seconds = 0;
    std::size_t max_events = 100000;
    double rate = 0;  // set by the decoder
    std::vector<TraceHalf> halves;
    std::vector<TraceBit> bits;
    std::vector<TraceByte> bytes;
    std::vector<TraceFile> files;  // every file found, window or not (at most max_events)
    bool truncated = false;
};

// How a half-cycle of length samples looks against the short half-cycle's
// estimate, for the view: a short one is one estimate long, a long one two.
HalfKind half_kind(double length, double estimate);

// Each of these records an event where there is a trace (trace not null)
// and the event begins in its window; rate is the recording's, in samples
// per second.
void trace_half(TapeTrace* trace, double rate, const TraceHalf& half);
void trace_bit(TapeTrace* trace, double rate, const TraceBit& bit);
void trace_byte(TapeTrace* trace, double rate, const TraceByte& byte);
// Every file found, window or not.
void trace_file(TapeTrace* trace, const TraceFile& file);
// The trace's rate, for the caller's view.
void trace_rate(TapeTrace* trace, double rate);

}  // namespace kelm
