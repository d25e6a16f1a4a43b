#include "tape/tape_decoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <utility>

namespace kelm {

namespace {

// Conditioning. The bits' fundamentals lie near 0.9 and 1.9 kHz. The
// high-pass takes out DC, hum at 50 or 60 Hz and its first harmonics, and
// the slow droop that AC coupling leaves after a steady stretch; the
// low-pass some hiss above the edges.
constexpr double high_pass_hz = 200;
constexpr double low_pass_hz = 6000;
// A sample beyond this is not a number a recording holds (NaN, infinity).
constexpr float largest_sample = 1e6F;
// Smaller than any signal: state this small is set to 0 (or kept above it),
// as long silences would otherwise decay into slow subnormal numbers.
constexpr float tiny = 1e-30F;
// Samples are averaged in groups of a power of two (at most most_averaged)
// down to a rate of at least working_rate.
constexpr double working_rate = 22050;
// Level steps: a block lasts this long (so that step_window of them hold a
// whole long half-cycle at 40 % of the speed), and a step changes the level
// by this factor or more, and leaves at least 1 / most_step_gain of it.
constexpr double step_block_seconds = 0.0004;
constexpr float step_ratio = 3.0F;
constexpr float most_step_gain = 30.0F;

// Edges. An edge is taken at the zero crossing once the signal has swung
// past this share of its recent peak level on the other side: noise near
// zero makes no edges. The peak forgets within a few milliseconds, so that
// the level may dip and come back.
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
// edges it makes is taken out as a spike).
constexpr double persist_share = 0.7;
constexpr double least_persist = 2;
// Only where the swing comes within this many short half-cycles of the last
// edge: no half-cycle of a bit is longer, and the slow swing back that a
// high-pass leaves where the signal stops is no edge.
constexpr double persist_within = 2.5;
// The hysteresis in the pause after the name (see level_held_from).
constexpr float pause_hysteresis = 0.5F;
// Two edges closer than this share of a short half-cycle are a spike, not
// a half-cycle: both are taken out.
constexpr double glitch_share = 0.35;

// A half-cycle of three short ones after one longer than this share of a
// short one is not three (see on_edge).
constexpr double cut_long_share = 1.2;

// Half-cycle lengths the estimate may take, in µs: 270 µs from 45 % to 220 %
// of its speed; a recording starts from the middle of the loader's window.
constexpr double min_short_us = 120;
constexpr double max_short_us = 600;
constexpr double first_short_us = 285;
// How fast the estimate follows each bit read (1/4 of the difference):
// every bit lasts six short half-cycles, however a tape channel's ringing
// and phase shift move the edges inside it (a short half-cycle after a long
// one comes out longer, the long one shorter), so whole bits give an
// estimate that such a channel does not pull off the speed.
constexpr double follow = 0.25;
// And the measured bit length each bit read (1/16).
constexpr double bit_follow = 0.0625;
// While hunting, the estimate is this low quantile of the latest half-cycles:
// in the leader (0x80: 20 short and 14 long halves a byte) it is a short one.
constexpr std::size_t quantile_rank = 4;

// A file has begun once its leader is this long, or once this many sync
// bytes follow a leader of any length (the machine itself needs very few
// leader bytes): from then on a stretch that cannot be read is recovered
// from, and a leader whose header cannot be read gets a line.
constexpr std::size_t long_leader = 16;
constexpr std::size_t sure_sync = 4;
// CSAVE writes five sync bytes; the byte after them is the type.
constexpr std::size_t sync_total = sync_count;

// Recovery: the bits read in step, one after another, before the stream
// counts as found again, and how far their starts may stray from an even
// spacing (a share of a bit).
constexpr std::size_t relock_bits = 12;
constexpr double relock_spread = 0.25;
// A loss longer than the rest of the file would take, and this much more,
// is a signal lost.
constexpr double lost_grace_seconds = 0.5;
// No edge for this long inside a file: the signal is gone.
constexpr double quiet_seconds = 0.05;
// After the name's 0x00 the pause: a half-cycle this many short ones long
// belongs to it (the bits after it begin where it ends).
constexpr double pause_half = 2.5;
// The first half-cycle after the pause, longer than this many short ones,
// has run together with the end of the pause.
constexpr double merged_half = 1.5;
// Eight leader bytes in a row while lost: the next file's leader.
constexpr std::uint64_t leader_pattern = 0x8080808080808080ULL;
// A leader whose header was not read and a file whose leader begins within
// this time are one file (the leader broke off and resumed).
constexpr double resumed_leader_seconds = 1.0;
constexpr double pending_report_seconds = 2.0;

// A fragment is kept when it holds at least this many bits, this many of
// them ones (a trailer of zeros, or noise, is no fragment), and starts anew
// past the largest file.
constexpr std::size_t fragment_least_bits = 256;
constexpr std::size_t fragment_least_ones = 64;
constexpr std::size_t fragment_most_bits = std::size_t{8} * 0x11000;

// Where in a bit the next cycle falls. A bit is a short cycle, then two
// more short cycles for a 1 or one long cycle for a 0; after a long cycle a
// bit always begins, which keeps bits in step.
enum CyclePhase { bit_start, first_cycle, one_cycle };

enum ReadPhase { hunting, leader, sync, name, addresses, data, checksum };

double seconds_at(const TapeDecoder& decoder, double sample) {
    return sample / decoder.rate;
}

double now(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen);
}

// --- The trace, when asked for. ---

bool traced(const TapeDecoder& decoder, double sample) {
    const TapeTrace* trace = decoder.trace;
    if (trace == nullptr) {
        return false;
    }
    const double seconds = seconds_at(decoder, sample);
    return seconds >= trace->from_seconds && seconds <= trace->to_seconds;
}

template <typename Event>
void record(TapeTrace& trace, std::vector<Event>& events, Event event) {
    if (events.size() >= trace.max_events) {
        trace.truncated = true;
        return;
    }
    events.push_back(std::move(event));
}

TracePart part_of(int phase) {
    switch (phase) {
        case leader:
            return TracePart::leader;
        case sync:
            return TracePart::sync;
        case name:
            return TracePart::name;
        case addresses:
            return TracePart::addresses;
        case data:
            return TracePart::data;
        case checksum:
            return TracePart::checksum;
        default:
            return TracePart::none;
    }
}

// --- Files found. ---

void hunt(TapeDecoder& decoder) {
    decoder.phase = hunting;
    decoder.bits = 0;
    decoder.in_file = false;
    decoder.lost = false;
    decoder.after_pause = false;
}

void push_found(TapeDecoder& decoder, FoundFile found, const TraceFile& layout) {
    if (decoder.trace != nullptr) {
        record(*decoder.trace, decoder.trace->files, layout);
    }
    decoder.found.push_back(std::move(found));
}

// A leader whose header could not be read gets its own line.
void report_pending(TapeDecoder& decoder) {
    if (!decoder.pending_leader) {
        return;
    }
    decoder.pending_leader = false;
    FoundFile found;
    found.seconds = decoder.pending_seconds;
    found.fault = TapeFault::no_header;
    found.fault_seconds = decoder.pending_end;
    TraceFile layout;
    layout.leader = decoder.pending_seconds * decoder.rate;
    layout.end = decoder.pending_end * decoder.rate;
    layout.fault = TapeFault::no_header;
    layout.fault_seconds = decoder.pending_end;
    push_found(decoder, std::move(found), layout);
}

// The bits collected with no file start, as bytes: of the eight ways to
// cut them into bytes, the one that gives the most zero bytes (the ends of
// BASIC lines, the padding of machine code) is the likeliest.
void report_fragment(TapeDecoder& decoder) {
    std::vector<std::uint8_t>& bits = decoder.fragment_bits;
    const auto ones = static_cast<std::size_t>(std::count(bits.begin(), bits.end(), 1));
    if (bits.size() >= fragment_least_bits && ones >= fragment_least_ones) {
        std::array<std::size_t, 8> zeros{};
        for (std::size_t shift = 0; shift < 8; ++shift) {
            for (std::size_t at = shift; at + 8 <= bits.size(); at += 8) {
                const std::uint8_t* byte = bits.data() + at;
                zeros[shift] += std::find(byte, byte + 8, 1) == byte + 8;
            }
        }
        const auto shift =
            static_cast<std::size_t>(std::max_element(zeros.begin(), zeros.end()) - zeros.begin());
        report_pending(decoder);
        FoundFile found;
        found.seconds = seconds_at(decoder, decoder.fragment_start);
        found.fault = TapeFault::fragment;
        found.fault_seconds = seconds_at(decoder, decoder.fragment_last);
        for (std::size_t at = shift; at + 8 <= bits.size(); at += 8) {
            unsigned byte = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                byte = byte << 1 | bits[at + k];
            }
            found.file.data.push_back(static_cast<std::uint8_t>(byte));
        }
        TraceFile layout;
        layout.leader = decoder.fragment_start;
        layout.data = decoder.fragment_start;
        layout.end = decoder.fragment_last;
        layout.fault = TapeFault::fragment;
        push_found(decoder, std::move(found), layout);
    }
    bits.clear();
}

void collect_fragment_bit(TapeDecoder& decoder, std::uint8_t bit, double start, double end) {
    if (decoder.fragment_bits.empty()) {
        decoder.fragment_start = start;
    }
    decoder.fragment_bits.push_back(bit);
    decoder.fragment_last = end;
    if (decoder.fragment_bits.size() >= fragment_most_bits) {
        report_fragment(decoder);
    }
}

// The file being read ends here, with fault (or none). Before its type was
// read it is a leader with no readable header.
void emit(TapeDecoder& decoder, TapeFault fault, double fault_sample) {
    if (decoder.phase < name) {
        if (!decoder.pending_leader) {
            decoder.pending_leader = true;
            decoder.pending_seconds = seconds_at(decoder, decoder.leader_start);
        }
        decoder.pending_end = seconds_at(decoder, decoder.last_edge);
        hunt(decoder);
        return;
    }
    FoundFile& current = decoder.current;
    current.fault = fault;
    if (fault == TapeFault::cut_short || fault == TapeFault::signal_lost ||
        fault == TapeFault::no_header) {
        current.fault_seconds = seconds_at(decoder, fault_sample);
    }
    TraceFile& layout = decoder.current_trace;
    layout.end = decoder.good_edge;
    layout.fault = fault;
    layout.fault_seconds = current.fault_seconds;
    layout.damaged = current.damaged;
    push_found(decoder, std::move(current), layout);
    decoder.current = FoundFile{};
    hunt(decoder);
}

// The leader or the sync bytes show that a file begins: a leader whose
// header was not read just before is the same file's.
void begin_file(TapeDecoder& decoder) {
    decoder.in_file = true;
    decoder.current = FoundFile{};
    decoder.current_trace = TraceFile{};
    // The bits since the leader began are no fragment.
    decoder.fragment_bits.clear();
    double start = decoder.leader_start;
    if (decoder.pending_leader &&
        seconds_at(decoder, start) - decoder.pending_end < resumed_leader_seconds) {
        start = decoder.pending_seconds * decoder.rate;
        decoder.pending_leader = false;
    }
    report_pending(decoder);
    decoder.leader_start = start;
    decoder.current.seconds = seconds_at(decoder, start);
    decoder.current_trace.leader = start;
}

void read_addresses(TapeDecoder& decoder) {
    const auto& a = decoder.addresses;
    const auto start = static_cast<std::uint16_t>(a[0] | a[1] << 8);
    decoder.end = static_cast<std::uint16_t>(a[2] | a[3] << 8);
    decoder.current.file.start = start;
    decoder.sum = static_cast<std::uint16_t>(a[0] + a[1] + a[2] + a[3]);
    if (decoder.end < start) {
        emit(decoder, TapeFault::bad_addresses, decoder.good_edge);
        return;
    }
    decoder.current.expected_size = decoder.end - start;
    decoder.current.file.data.reserve(decoder.current.expected_size);
    decoder.count = 0;
    decoder.phase = decoder.end == start ? checksum : data;
    decoder.current.sum_read = true;
}

// A data byte read while the stream was lost joins the stretch of that loss.
void note_damage(TapeDecoder& decoder, std::size_t offset) {
    auto& damaged = decoder.current.damaged;
    if (damaged.empty() || damaged.back().seconds != seconds_at(decoder, decoder.lost_at) ||
        damaged.back().offset + damaged.back().count != offset) {
        damaged.push_back({seconds_at(decoder, decoder.lost_at), offset, 0});
    }
    ++damaged.back().count;
}

void note_header_damage(TapeDecoder& decoder) {
    if (!decoder.current.header_damaged) {
        decoder.current.header_damaged = true;
        decoder.current.header_damage_seconds = seconds_at(decoder, decoder.lost_at);
    }
}

void lose(TapeDecoder& decoder);

// The pause after the name: the stream starts afresh after it.
void await_pause(TapeDecoder& decoder) {
    decoder.phase = addresses;
    decoder.count = 0;
    decoder.lost = true;
    decoder.after_pause = true;
    decoder.lost_at = decoder.good_edge;
    decoder.pause_end = decoder.last_edge;
    decoder.relock_count = 0;
    decoder.leader_watch_count = 0;
    decoder.lost_seen = 0;
}

void on_byte(TapeDecoder& decoder, std::uint8_t byte, bool damaged) {
    if (decoder.trace != nullptr && traced(decoder, decoder.byte_start)) {
        const std::size_t offset = decoder.current.file.data.size();
        record(*decoder.trace, decoder.trace->bytes,
               TraceByte{decoder.byte_start, byte, part_of(decoder.phase), offset});
    }
    switch (decoder.phase) {
        case leader:
            // Any number of 0x80, then the sync bytes.
            if (byte == leader_byte || (damaged && decoder.in_file)) {
                if (++decoder.leader_count == long_leader && !decoder.in_file) {
                    begin_file(decoder);
                }
            } else if (byte == sync_byte) {
                decoder.phase = sync;
                decoder.count = 1;
                decoder.current_trace.header = decoder.byte_start;
            } else if (decoder.in_file) {
                emit(decoder, TapeFault::no_header, decoder.good_edge);
            } else {
                hunt(decoder);
            }
            break;
        case sync:
            // The first byte after the sync bytes is the file's type.
            if (decoder.count < sync_total && (byte == sync_byte || damaged)) {
                if (++decoder.count == sure_sync && !decoder.in_file) {
                    begin_file(decoder);
                }
            } else if (byte == sync_byte && !damaged && decoder.count < 2 * sync_total) {
                ++decoder.count;  // more sync bytes than CSAVE writes
            } else if (decoder.in_file) {
                decoder.current.file.type = byte;
                if (damaged) {
                    note_header_damage(decoder);
                    decoder.current.name_damaged = true;
                }
                decoder.phase = name;
            } else {
                hunt(decoder);
            }
            break;
        case name:
            // Up to 17 bytes and 0x00; the loader gives up on a longer name.
            if (damaged) {
                note_header_damage(decoder);
                decoder.current.name_damaged = true;
            }
            if (byte == name_end && !damaged) {
                await_pause(decoder);
            } else if (decoder.current.file.name.size() == max_name_length) {
                emit(decoder, TapeFault::no_header, decoder.good_edge);
            } else {
                decoder.current.file.name.push_back(damaged ? '?' : static_cast<char>(byte));
            }
            break;
        case addresses:
            // Start and exclusive end, low bytes first. A damaged one is a
            // guess (most often the first bits after the pause, read a cycle
            // out of step); the checksum, which covers them, tells.
            if (damaged) {
                note_header_damage(decoder);
            }
            if (decoder.count == 0) {
                decoder.current_trace.data = decoder.byte_start;
            }
            decoder.addresses[decoder.count++] = byte;
            if (decoder.count == decoder.addresses.size()) {
                read_addresses(decoder);
            }
            break;
        case data:
            if (damaged) {
                note_damage(decoder, decoder.current.file.data.size());
            }
            decoder.current.file.data.push_back(byte);
            decoder.sum = static_cast<std::uint16_t>(decoder.sum + byte);
            if (decoder.current.file.data.size() == decoder.current.expected_size) {
                decoder.phase = checksum;
                decoder.count = 0;
            }
            break;
        case checksum:
            // Low byte first.
            if (damaged) {
                decoder.current.sum_read = false;
            }
            if (decoder.count++ == 0) {
                decoder.current.recorded_sum = byte;
            } else {
                decoder.current.recorded_sum =
                    static_cast<std::uint16_t>(decoder.current.recorded_sum | byte << 8);
                // A right sum vouches for the addresses and the data only.
                const bool right =
                    decoder.current.sum_read && decoder.current.recorded_sum == decoder.sum;
                const TapeFault fault = !right                         ? TapeFault::checksum_error
                                        : decoder.current.name_damaged ? TapeFault::name_damaged
                                                                       : TapeFault::none;
                emit(decoder, fault, decoder.good_edge);
            }
            break;
        default:
            break;
    }
}

// A bit in its place in the byte stream; lost bits read as 0.
void deliver_bit(TapeDecoder& decoder, unsigned bit, double start, double end, bool missing) {
    decoder.bits = ((decoder.bits << 1) | bit) & 0xFF;
    if (!decoder.in_file && !missing) {
        collect_fragment_bit(decoder, static_cast<std::uint8_t>(bit), start, end);
    }
    if (decoder.phase == hunting) {
        // The leader's 0x80 shows where bytes begin.
        if (decoder.bits == leader_byte) {
            decoder.phase = leader;
            decoder.leader_count = 1;
            decoder.bit_count = 0;
            decoder.byte_lost = false;
            // It began 8 bits ago.
            decoder.leader_start = std::max(0.0, end - 8 * decoder.bit_period);
        }
        return;
    }
    if (decoder.bit_count == 0) {
        decoder.byte_start = start;
    }
    decoder.byte_lost = decoder.byte_lost || missing;
    if (++decoder.bit_count == 8) {
        decoder.bit_count = 0;
        const bool damaged = decoder.byte_lost;
        decoder.byte_lost = false;
        on_byte(decoder, static_cast<std::uint8_t>(decoder.bits), damaged);
    }
}

// --- Recovery. ---

// How many bits of the file are still to come from where the stream is.
std::size_t bits_to_come(const TapeDecoder& decoder) {
    const auto done = static_cast<std::size_t>(decoder.bit_count);
    switch (decoder.phase) {
        case data:
            return (decoder.current.expected_size - decoder.current.file.data.size()) * 8 + 16 -
                   done;
        case checksum:
            return 16 - decoder.count * 8 - done;
        case addresses:
            return (4 - decoder.count) * 8 + std::size_t{0x10000} * 8;
        default:
            return 8 * (sync_total + 2 + max_name_length);
    }
}

void lose(TapeDecoder& decoder) {
    if (!decoder.in_file) {
        // Not yet a file: look for the next leader. What was collected with
        // no file start is a fragment.
        report_fragment(decoder);
        if (decoder.phase != hunting) {
            hunt(decoder);
        }
        return;
    }
    if (decoder.phase == name && !decoder.lost && decoder.bit_count == 7 &&
        (decoder.bits & 0x7F) == 0) {
        // The name's 0x00 ends in a long cycle whose second half runs on
        // into the pause.
        decoder.bit_count = 0;
        await_pause(decoder);
        return;
    }
    if (!decoder.lost) {
        decoder.lost = true;
        decoder.lost_at = decoder.good_edge;
        decoder.remaining_bits = bits_to_come(decoder);
        decoder.leader_watch_count = 0;
        decoder.lost_seen = 0;
    }
    decoder.relock_count = 0;
}

// Whether the stream has been lost longer than the rest of the file takes.
void check_lost(TapeDecoder& decoder, double sample) {
    if (!decoder.lost) {
        return;
    }
    const double waited = sample - (decoder.after_pause ? decoder.pause_end : decoder.lost_at);
    const double allowed =
        (decoder.after_pause ? 0
                             : static_cast<double>(decoder.remaining_bits) * decoder.bit_period) +
        lost_grace_seconds * decoder.rate;
    if (waited > allowed) {
        emit(decoder, TapeFault::signal_lost, decoder.lost_at);
    }
}

// A lost bit: one read while lost that began where it should have, else 0.
unsigned guess_bit(const TapeDecoder& decoder, double start, double period) {
    const std::size_t seen = std::min(decoder.lost_seen, decoder.lost_starts.size());
    for (std::size_t k = 0; k < seen; ++k) {
        if (std::fabs(decoder.lost_starts[k] - start) < relock_spread * period) {
            return decoder.lost_values[k];
        }
    }
    return 0;
}

// The stream is found again: the bits lost in between are counted from the
// time that passed, at the mean of the bit length before and after (which
// follows a speed that changed meanwhile), and read as 0; then the bits
// read since follow.
void relock(TapeDecoder& decoder) {
    const std::size_t n = decoder.relock_count;
    const double after =
        (decoder.relock_starts[n - 1] - decoder.relock_starts[0]) / static_cast<double>(n - 1);
    const double anchor = decoder.after_pause ? decoder.pause_end : decoder.lost_at;
    const double period = decoder.after_pause ? after : (decoder.bit_period + after) / 2;
    const double gap = (decoder.relock_starts[0] - anchor) / period;
    const auto missed = static_cast<std::size_t>(std::max(0.0, std::floor(gap + 0.5)));
    const auto values = decoder.relock_values;
    const auto starts = decoder.relock_starts;
    const double last_end = decoder.last_edge;
    if (!decoder.after_pause && missed > decoder.remaining_bits + 8) {
        // Found again past the file's end: what follows is not this file's.
        emit(decoder, TapeFault::signal_lost, decoder.lost_at);
    } else {
        decoder.lost = false;
        decoder.after_pause = false;
        decoder.bit_period = after;
        for (std::size_t i = 0; i < missed && decoder.in_file; ++i) {
            const double start = anchor + static_cast<double>(i) * period;
            deliver_bit(decoder, guess_bit(decoder, start, period), start, start + period, true);
        }
        decoder.lost_seen = 0;
    }
    for (std::size_t i = 0; i < n && !decoder.lost; ++i) {
        const double end = i + 1 < n ? starts[i + 1] : last_end;
        decoder.good_edge = end;
        deliver_bit(decoder, values[i], starts[i], end, false);
    }
}

// A bit read while the stream is lost: kept until enough bits in a row,
// evenly spaced, show that the stream is found again.
void relock_bit(TapeDecoder& decoder, unsigned bit, double start, double end) {
    // A new leader: the file's signal did not come back.
    decoder.leader_watch = (decoder.leader_watch << 1) | bit;
    ++decoder.leader_watch_count;
    if (decoder.leader_watch_count >= 64 && decoder.leader_watch == leader_pattern) {
        emit(decoder, TapeFault::signal_lost, decoder.lost_at);
        decoder.phase = leader;
        decoder.leader_count = 8;
        decoder.bit_count = 0;
        decoder.leader_start = std::max(0.0, end - 64 * decoder.bit_period);
        return;
    }
    if (decoder.lost_seen < decoder.lost_starts.size()) {
        decoder.lost_starts[decoder.lost_seen] = start;
        decoder.lost_values[decoder.lost_seen] = static_cast<std::uint8_t>(bit);
    }
    ++decoder.lost_seen;
    auto& starts = decoder.relock_starts;
    auto& values = decoder.relock_values;
    std::size_t& n = decoder.relock_count;
    starts[n] = start;
    values[n] = static_cast<std::uint8_t>(bit);
    ++n;
    // The bits must follow each other a bit apart (the speed may change
    // meanwhile): one that does not starts the count afresh.
    const double period = decoder.bit_period;
    if (n > 1 && std::fabs(starts[n - 1] - starts[n - 2] - period) > relock_spread * period) {
        starts[0] = starts[n - 1];
        values[0] = values[n - 1];
        n = 1;
    }
    if (n == relock_bits) {
        relock(decoder);
    }
}

// --- Bits. ---

void on_bit(TapeDecoder& decoder, unsigned bit, double start, double end) {
    if (decoder.trace != nullptr && traced(decoder, start)) {
        record(*decoder.trace, decoder.trace->bits,
               TraceBit{start, end, static_cast<std::uint8_t>(bit)});
    }
    const double length = end - start;
    if (decoder.phase == hunting) {
        decoder.bit_period = 6 * decoder.short_half;
    } else if ((!decoder.lost || decoder.after_pause) && length > 0.75 * decoder.bit_period &&
               length < 1.33 * decoder.bit_period) {
        // The bits after the pause, read before the stream counts as found
        // again, follow too: flutter moves the speed by several percent in
        // the pause and the few bits after it.
        decoder.bit_period += (length - decoder.bit_period) * bit_follow;
        decoder.short_half =
            std::clamp(decoder.short_half + (length / 6 - decoder.short_half) * follow,
                       decoder.min_short, decoder.max_short);
    }
    if (decoder.lost) {
        relock_bit(decoder, bit, start, end);
        return;
    }
    decoder.good_edge = end;
    deliver_bit(decoder, bit, start, end, false);
}

// A cycle that does not fit where it falls.
void on_broken_bit(TapeDecoder& decoder) {
    if (decoder.phase != hunting || !decoder.fragment_bits.empty()) {
        lose(decoder);
    }
}

// --- Cycles. ---

// Bits from the stream of short and long cycles.
void on_cycle(TapeDecoder& decoder, bool is_short, double start, double end) {
    switch (decoder.cycle_phase) {
        case bit_start:
            decoder.cycle_phase = is_short ? first_cycle : bit_start;
            decoder.bit_start = start;
            if (!is_short) {
                on_broken_bit(decoder);  // a long cycle cannot begin a bit
            }
            break;
        case first_cycle:
            decoder.cycle_phase = is_short ? one_cycle : bit_start;
            if (!is_short) {
                on_bit(decoder, 0, decoder.bit_start, end);
            }
            break;
        default:
            decoder.cycle_phase = bit_start;
            if (is_short) {
                on_bit(decoder, 1, decoder.bit_start, end);
            } else {
                on_broken_bit(decoder);  // a 1 has no long cycle
            }
            break;
    }
}

// While hunting, the estimate comes from the latest half-cycles alone.
void hunt_estimate(TapeDecoder& decoder, double length) {
    auto& recent = decoder.recent;
    recent[decoder.recent_count++ % recent.size()] = length;
    if (decoder.recent_count < recent.size()) {
        return;
    }
    auto sorted = recent;
    std::nth_element(sorted.begin(), sorted.begin() + quantile_rank, sorted.end());
    decoder.short_half = std::clamp(sorted[quantile_rank], decoder.min_short, decoder.max_short);
}

// A half-cycle that cannot be one: a glitch, or the signal lost.
void on_broken_half(TapeDecoder& decoder) {
    decoder.second_half = false;
    decoder.cycle_phase = bit_start;
    on_broken_bit(decoder);
}

// A half-cycle of the pause after the name ends at time. When it has the
// side that begins every cycle, the first half-cycle after the pause has run
// into it (as AC coupling lets the level after a steady stretch overshoot):
// the first cycle began a short half-cycle before.
void end_pause(TapeDecoder& decoder, double time, bool merged) {
    decoder.cycle_phase = bit_start;
    decoder.relock_count = 0;
    decoder.lost_seen = 0;  // what was read before is the pause's noise
    if (merged) {
        decoder.pause_end = time - decoder.short_half;
        decoder.first_half = decoder.short_half;
        decoder.cycle_start = decoder.pause_end;
        decoder.first_half_high = decoder.cycles_begin_high;
        decoder.second_half = true;
    } else {
        decoder.pause_end = time;
        decoder.second_half = false;
    }
}

void pair_half(TapeDecoder& decoder, double begin, double length);

void on_edge(TapeDecoder& decoder, double time, bool rising) {
    const double length = time - decoder.last_edge;
    const double begin = decoder.last_edge;
    decoder.last_edge = time;
    const double estimate = decoder.short_half;
    if (decoder.trace != nullptr && traced(decoder, begin)) {
        const HalfKind kind = length < 1.5 * estimate   ? HalfKind::short_half
                              : length < 2.7 * estimate ? HalfKind::long_half
                                                        : HalfKind::other;
        record(*decoder.trace, decoder.trace->halves, TraceHalf{begin, length, kind, !rising});
    }
    if (decoder.phase == hunting) {
        hunt_estimate(decoder, length);
    }
    if (decoder.lost) {
        check_lost(decoder, time);
        if (decoder.after_pause && length > pause_half * estimate) {
            decoder.half_high = !rising;
            end_pause(decoder, time, !rising == decoder.cycles_begin_high);
            return;
        }
        if (decoder.after_pause && decoder.lost_seen == 0 && !decoder.second_half &&
            decoder.cycle_phase == bit_start && !rising == decoder.cycles_begin_high &&
            length > merged_half * estimate) {
            // A bit begins with a short cycle: the first half-cycle after
            // the pause has run together with what AC coupling left of it.
            decoder.half_high = !rising;
            end_pause(decoder, time, true);
            return;
        }
    }
    decoder.half_high = rising;  // each half-cycle paired turns it
    // A half-cycle that completes a cycle begun by one longer than a short
    // one is rather the rest of a long half-cycle, which an edge too many
    // (a lossy codec's dip inside it) has cut.
    const bool cut_long = decoder.second_half && decoder.first_half > cut_long_share * estimate;
    if (length > 2.7 * estimate && length < 3.4 * estimate && !decoder.after_pause && !cut_long) {
        // No half-cycle lasts three short ones: this is a short half-cycle
        // of the other side that did not reach past zero (a dip, a click)
        // between two short ones.
        const double third = length / 3;
        pair_half(decoder, begin, third);
        pair_half(decoder, begin + third, third);
        pair_half(decoder, begin + 2 * third, third);
        return;
    }
    if (length < 0.4 * estimate || length > 3.3 * estimate) {
        on_broken_half(decoder);
        if (decoder.phase == hunting && length > 3.3 * estimate &&
            !rising == decoder.cycles_begin_high) {
            // A steady stretch (silence) that ends on the side that begins
            // each cycle holds that cycle's first half-cycle: a signal that
            // rises out of samples of exactly zero shows no crossing of its
            // own, and the edge is dated back into the silence. With a
            // leader of a few bytes, that cycle begins the first 0x80.
            decoder.first_half = estimate;
            decoder.cycle_start = time - estimate;
            decoder.first_half_high = decoder.cycles_begin_high;
            decoder.second_half = true;
        }
        return;
    }
    pair_half(decoder, begin, length);
}

// Half-cycles are paired into cycles, and a cycle is called short or long by
// its whole length: an uneven duty cycle, or a level left off centre, makes
// one half longer and the other shorter by as much.
void pair_half(TapeDecoder& decoder, double begin, double length) {
    const double estimate = decoder.short_half;
    const double time = begin + length;
    decoder.half_high = !decoder.half_high;
    if (!decoder.second_half) {
        decoder.first_half = length;
        decoder.cycle_start = begin;
        decoder.first_half_high = decoder.half_high;
        decoder.second_half = true;
        return;
    }
    const double cycle = decoder.first_half + length;
    const bool is_short = cycle < 2.7 * estimate;
    const bool is_long = cycle > 3.3 * estimate;
    if (!is_short && !is_long) {
        // A short half paired with a long one: the pairs are out of step by
        // a half; this half begins the next cycle.
        decoder.first_half = length;
        decoder.cycle_start = begin;
        on_broken_bit(decoder);
        return;
    }
    decoder.second_half = false;
    decoder.cycles_begin_high = decoder.first_half_high;
    on_cycle(decoder, is_short, decoder.cycle_start, time);
}

// --- Edges. ---

// An edge from the signal; held back until the next one shows that the two
// are not a spike.
void on_raw_edge(TapeDecoder& decoder, double time, bool rising) {
    if (decoder.pending_edge >= 0) {
        if (time - decoder.pending_edge < glitch_share * decoder.short_half) {
            decoder.pending_edge = -1;
            return;
        }
        on_edge(decoder, decoder.pending_edge, !rising);
    }
    decoder.pending_edge = time;
}

double crossing(std::int64_t index, float before, float after) {
    // Where the line between the two samples meets zero.
    return static_cast<double>(index - 1) + before / (before - after);
}

// --- Conditioning. ---

// Polynomials in 1/z, lowest power first.
template <std::size_t A, std::size_t B>
std::array<std::complex<double>, A + B - 1> times(const std::array<std::complex<double>, A>& a,
                                                  const std::array<std::complex<double>, B>& b) {
    std::array<std::complex<double>, A + B - 1> product{};
    for (std::size_t i = 0; i < A; ++i) {
        for (std::size_t k = 0; k < B; ++k) {
            product[i + k] += a[i] * b[k];
        }
    }
    return product;
}

}  // namespace

void start_conditioner(Conditioner& c, double rate) {
    // (Field by field: a whole Conditioner{} would be a large temporary on
    // the stack, which is small in a browser.)
    c.filters = true;
    c.partial.fill(0);
    c.partial_count = 0;
    c.inputs.fill(0);
    c.outputs.fill(0);
    c.waiting = 0;
    c.filtered = 0;
    c.block_filled = 0;
    c.block_low = 0;
    c.block_high = 0;
    c.lows.fill(0);
    c.highs.fill(0);
    c.window_lows.fill(0);
    c.window_highs.fill(0);
    c.blocks = 0;
    c.step_count = 0;
    // Halved while it stays above the working rate.
    c.factor = 1;
    while (rate / static_cast<double>(2 * c.factor) >= working_rate && c.factor < most_averaged) {
        c.factor *= 2;
    }
    c.scale = 1.0F / static_cast<float>(c.factor);
    c.position_scale = static_cast<double>(c.factor);
    c.position_offset = (c.position_scale - 1) / 2;
    const double work = rate / static_cast<double>(c.factor);
    c.block = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::lround(step_block_seconds * work)), 2, most_step_block);
    c.lag = (step_window + 1) * c.block;
    const double two_pi = 2 * 3.14159265358979323846;
    // The bilinear transform of a Butterworth pair of poles.
    const double w = two_pi * high_pass_hz / work;
    const double alpha = std::sin(w) / (2 * std::sqrt(0.5));
    const double a0 = 1 + alpha;
    const double b0 = (1 + std::cos(w)) / 2 / a0;
    const double a1 = -2 * std::cos(w) / a0;
    const double a2 = (1 - alpha) / a0;
    // At low rates the rate itself limits the band, and a filter would shift
    // each edge by how far the samples before it had settled. (Recordings
    // averaged down keep it, with the same time constant.)
    const double gain = rate < 4 * low_pass_hz ? 1.0 : 1 - std::exp(-two_pi * low_pass_hz / work);
    // The filter's poles: the high-pass pair and the low-pass one.
    using Complex = std::complex<double>;
    const Complex root = std::sqrt(Complex(a1 * a1 - 4 * a2));
    const std::array<Complex, 3> poles{(-a1 + root) / 2.0, (-a1 - root) / 2.0, Complex(1 - gain)};
    // Each pole p: 1 / (1 - p/z) = (1 + p/z + p^2/z^2 + p^3/z^3) / (1 - p^4/z^4).
    // Numerator and denominator both multiplied by the first factors, the
    // recursion looks back only 4, 8 and 12 samples; the poles stay where
    // they were, so it is as stable as the filter itself.
    std::array<std::array<Complex, filter_lookahead>, 3> ahead{};
    std::array<std::array<Complex, 2>, 3> back{};
    for (std::size_t k = 0; k < poles.size(); ++k) {
        Complex power = 1;  // by multiplication: std::pow(0, 0) is no number
        for (std::size_t n = 0; n < filter_lookahead; ++n) {
            ahead[k][n] = power;
            power *= poles[k];
        }
        back[k] = {1.0, -power};
    }
    // The high-pass's zeros, both at DC.
    const std::array<Complex, 3> zeros{gain * b0, -2 * gain * b0, gain * b0};
    const auto fir = times(times(times(zeros, ahead[0]), ahead[1]), ahead[2]);
    static_assert(fir.size() == filter_taps);
    for (std::size_t n = 0; n < filter_taps; ++n) {
        c.fir[n] = static_cast<float>(fir[n].real());
    }
    const auto feedback = times(times(back[0], back[1]), back[2]);
    for (std::size_t n = 0; n < c.feedback.size(); ++n) {
        c.feedback[n] = static_cast<float>(feedback[n + 1].real());
    }
}

namespace {

// A sample that is not a number a recording holds (NaN fails every
// comparison, infinity this one) reads as silence.
float clean(float x) {
    return std::fabs(x) <= largest_sample ? x : 0.0F;
}

// The average of a group of factor cleaned samples, a pair at a time as
// whole groups are averaged, so that a group split between two calls gives
// the same working sample.
float group_average(std::array<float, most_averaged> group, std::size_t factor) {
    for (std::size_t width = factor; width > 1; width /= 2) {
        for (std::size_t n = 0; n < width / 2; ++n) {
            group[n] = (group[2 * n] + group[2 * n + 1]) * 0.5F;
        }
    }
    return group[0];
}

// Takes input samples (every stride-th of count) into the working samples
// of one stretch, averaged in groups of factor; returns how many it took,
// and sets made to the working samples now ready.
std::size_t average(Conditioner& c, const float* samples, std::size_t count, std::size_t stride,
                    std::size_t& made) {
    float* x = c.inputs.data() + filter_history + c.waiting;
    // The end of a group begun in the last call.
    std::size_t used = 0;
    made = 0;
    while (c.partial_count != 0 && used < count) {
        c.partial[c.partial_count] = clean(samples[used++ * stride]);
        if (++c.partial_count == c.factor) {
            x[made++] = group_average(c.partial, c.factor);
            c.partial_count = 0;
        }
    }
    // Whole groups, filter_stretch input samples at most at a time: the
    // samples cleaned and averaged a pair at a time (factor is a power of
    // two), from one buffer into another, each step a loop the compiler
    // vectorises.
    std::size_t groups = std::min((count - used) / c.factor, filter_stretch - made);
    while (groups > 0) {
        const std::size_t part = std::min(groups, filter_stretch / c.factor);
        const float* from = samples + used * stride;
        std::size_t width = part * c.factor;
        if (c.factor == 1) {
            for (std::size_t n = 0; n < width; ++n) {
                x[made + n] = clean(from[n * stride]);
            }
        } else {
            float* pairs = width == 2 * part ? x + made : c.scratch[0].data();
            width /= 2;
            if (stride == 1) {
                for (std::size_t n = 0; n < width; ++n) {
                    pairs[n] = (clean(from[2 * n]) + clean(from[2 * n + 1])) * 0.5F;
                }
            } else {
                for (std::size_t n = 0; n < width; ++n) {
                    pairs[n] =
                        (clean(from[2 * n * stride]) + clean(from[(2 * n + 1) * stride])) * 0.5F;
                }
            }
            for (std::size_t step = 1; width > part; ++step) {
                const float* in = c.scratch[(step + 1) % 2].data();
                float* out = width == 2 * part ? x + made : c.scratch[step % 2].data();
                width /= 2;
                for (std::size_t n = 0; n < width; ++n) {
                    out[n] = (in[2 * n] + in[2 * n + 1]) * 0.5F;
                }
            }
        }
        made += part;
        used += part * c.factor;
        groups -= part;
    }
    // The start of a group the next call ends.
    if (made < filter_stretch) {
        for (; used < count; ++used) {
            c.partial[c.partial_count++] = clean(samples[used * stride]);
        }
    }
    return used;
}

// Filters the working samples at buffer positions [from, to) into
// c.outputs (each after its history).
void filter(Conditioner& c, std::size_t from, std::size_t to) {
    const float* x = c.inputs.data() + filter_history;
    float* y = c.outputs.data() + filter_history;
    const auto& g = c.fir;
    const auto& e = c.feedback;
    // Written out so that the compiler computes four samples side by side:
    // the recursion looks back four at least. In one loop, the FIR's sums
    // fill the time each recursion step waits for the one before.
    for (std::size_t n = from; n < to; ++n) {
        const float* v = x + n;
        const float* out = y + n;  // the outputs before it lie before it in the buffer
        const float fir = ((g[0] * v[0] + g[1] * v[-1]) + (g[2] * v[-2] + g[3] * v[-3])) +
                          ((g[4] * v[-4] + g[5] * v[-5]) + (g[6] * v[-6] + g[7] * v[-7])) +
                          ((g[8] * v[-8] + g[9] * v[-9]) + (g[10] * v[-10] + g[11] * v[-11]));
        y[n] = fir - (e[0] * out[-4] + e[1] * out[-8] + e[2] * out[-12]);
    }
}

// From buffer position n on, the filter goes on as if the signal before it
// had had the step's level: its history of inputs scaled about the middle,
// of outputs (which hold no DC) as they are.
void take_step(Conditioner& c, std::size_t n, const LevelStep& step) {
    float* x = c.inputs.data() + n;
    float* y = c.outputs.data() + n;
    for (std::size_t k = 0; k < filter_history; ++k) {
        x[k] = step.middle + step.gain * (x[k] - step.middle);
        y[k] *= step.gain;
    }
}

// The first taken steps are behind the filter.
void taken_steps(Conditioner& c, std::size_t taken) {
    std::copy(c.steps.begin() + static_cast<std::ptrdiff_t>(taken),
              c.steps.begin() + static_cast<std::ptrdiff_t>(c.step_count), c.steps.begin());
    c.step_count -= taken;
}

// The first count samples waiting are filtered: keeps the history before
// the next, and the samples still waiting after it.
void keep_waiting(Conditioner& c, std::size_t count) {
    const std::size_t kept = filter_history + c.waiting - count;
    std::copy(c.inputs.begin() + static_cast<std::ptrdiff_t>(count),
              c.inputs.begin() + static_cast<std::ptrdiff_t>(count + kept), c.inputs.begin());
    for (std::size_t k = 0; k < filter_history; ++k) {
        const float in = c.inputs[k];
        c.inputs[k] = std::fabs(in) < tiny ? 0 : in;
    }
    c.waiting -= count;
    c.filtered += static_cast<std::int64_t>(count);
}

// Filters the first count samples waiting, through the steps found in
// them, and keeps the history for the next.
void filter_waiting(Conditioner& c, std::size_t count) {
    // The outputs before each step as they were: the step changes what the
    // filter goes on from, not what it gave out. (Not cleared: only those
    // of the steps taken are written and read.)
    std::array<std::array<float, filter_history>, most_steps> given;
    std::array<std::size_t, most_steps> given_at;  // in the buffer
    std::size_t from = 0;
    std::size_t taken = 0;
    for (; taken < c.step_count; ++taken) {
        const LevelStep& step = c.steps[taken];
        const std::int64_t at = step.at - c.filtered;
        if (at >= static_cast<std::int64_t>(count)) {
            break;
        }
        const std::size_t to =
            at < static_cast<std::int64_t>(from) ? from : static_cast<std::size_t>(at);
        if (c.filters) {
            filter(c, from, to);
            std::copy(c.outputs.begin() + static_cast<std::ptrdiff_t>(to),
                      c.outputs.begin() + static_cast<std::ptrdiff_t>(to + filter_history),
                      given[taken].begin());
            given_at[taken] = to;
            take_step(c, to, step);
        }
        from = to;
    }
    if (!c.filters) {
        // Only the steps the filter takes, and the samples it goes on from,
        // as the filtering conditioner will have them.
        taken_steps(c, taken);
        keep_waiting(c, count);
        return;
    }
    filter(c, from, count);
    taken_steps(c, taken);
    for (std::size_t k = 0; k < filter_history; ++k) {
        const float out = c.outputs[count + k];
        c.outputs[k] = std::fabs(out) < tiny ? 0 : out;
    }
    keep_waiting(c, count);
    // The history kept (as the filter goes on from it), the outputs given
    // out as they were, the latest step's first: its outputs may hold an
    // earlier step's. Those before the stretch were given out already.
    for (std::size_t s = taken; s-- > 0;) {
        for (std::size_t k = 0; k < filter_history; ++k) {
            if (given_at[s] + k >= filter_history) {
                c.outputs[given_at[s] + k] = given[s][k];
            }
        }
    }
}

// Where the ring keeps the k-th oldest of the latest 2 * step_window blocks
// once blocks have been counted. (A ring rather than shifting, whose wide
// moves would wait on the narrow stores before them.)
std::size_t ring_slot(std::int64_t blocks, std::size_t k) {
    static_assert((2 * step_window & (2 * step_window - 1)) == 0, "a power of two");
    return (static_cast<std::size_t>(blocks) + k) % (2 * step_window);
}

// The lowest and highest of the step_window blocks up to the k-th oldest in
// the ring, kept with it, so that each boundary's check reads two windows
// rather than folding eight blocks. (Folds of values, not
// std::max_element: its branches on the signal are no pattern a predictor
// learns.)
void take_window(Conditioner& c, std::size_t k) {
    const std::size_t first = k + 1 - step_window;
    float low = c.lows[ring_slot(c.blocks, first)];
    float high = c.highs[ring_slot(c.blocks, first)];
    for (std::size_t j = first + 1; j <= k; ++j) {
        low = std::min(low, c.lows[ring_slot(c.blocks, j)]);
        high = std::max(high, c.highs[ring_slot(c.blocks, j)]);
    }
    c.window_lows[ring_slot(c.blocks, k)] = low;
    c.window_highs[ring_slot(c.blocks, k)] = high;
}

// Whether the level drops at the boundary between the oldest step_window
// blocks kept and the newest (the boundary is block b), and if so, where.
// (Only drops: where the level rises again, the signal is large against
// the high-pass's answer to the step.)
void check_step(Conditioner& c, std::int64_t b) {
    const auto at_block = [&c](std::size_t k) { return ring_slot(c.blocks, k); };
    const float high = c.window_highs[at_block(step_window - 1)];
    const float low = c.window_lows[at_block(step_window - 1)];
    const float high_after = c.window_highs[at_block(2 * step_window - 1)];
    const float low_after = c.window_lows[at_block(2 * step_window - 1)];
    const float middle = (high + low) / 2;
    const float before = (high - low) / 2;
    const float after = std::max(high_after - middle, middle - low_after);
    // Only a signal that goes on about the same middle: a steady stretch
    // (the pause after the name) is no level of its own.
    if (!(before > tiny) || after * step_ratio > before || low_after > middle ||
        middle > high_after || c.step_count == most_steps) {
        return;
    }
    // The drop lies in the block before the boundary (the blocks after it
    // would otherwise have been all low one boundary sooner), after its last
    // sample at the old level.
    const float between = std::sqrt(before * std::max(after, before / 100));
    const auto block = static_cast<std::int64_t>(c.block);
    const std::int64_t boundary = b * block;
    const float* x = c.inputs.data() + filter_history;
    const auto sample = [&c, x](std::int64_t n) { return x[n - c.filtered]; };
    std::int64_t at = boundary - block;
    for (std::int64_t n = boundary - 1; n >= boundary - block; --n) {
        if (std::fabs(sample(n) - middle) > between) {
            at = n + 1;
            break;
        }
    }
    if (c.step_count > 0 && at <= c.steps[c.step_count - 1].at) {
        return;
    }
    // A drop into silence keeps a little of the high-pass's answer: the
    // signal's last swing back to zero still ends its last half-cycle.
    const float gain = std::max(after / before, 1 / most_step_gain);
    c.steps[c.step_count++] = LevelStep{at, gain, middle};
    // The blocks before the drop as the filter will now take them; the one
    // it lies in from its samples.
    for (std::size_t k = 0; k < 2 * step_window; ++k) {
        const std::size_t slot = at_block(k);
        const std::int64_t start =
            (b - static_cast<std::int64_t>(step_window) + static_cast<std::int64_t>(k)) * block;
        if (start + block <= at) {
            c.lows[slot] = middle + gain * (c.lows[slot] - middle);
            c.highs[slot] = middle + gain * (c.highs[slot] - middle);
        } else if (start < at) {
            float lowest = std::numeric_limits<float>::max();
            float highest = -lowest;
            for (std::int64_t n = start; n < start + block; ++n) {
                const float v = n < at ? middle + gain * (sample(n) - middle) : sample(n);
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
            c.lows[slot] = lowest;
            c.highs[slot] = highest;
        }
    }
    for (std::size_t k = step_window - 1; k < 2 * step_window; ++k) {
        take_window(c, k);
    }
}

// Takes a whole block's lowest and highest sample into the ring, and looks
// for a step at the boundary whose blocks after it are now all in.
void add_block(Conditioner& c, float low, float high) {
    // In the oldest one's slot.
    c.lows[ring_slot(c.blocks, 0)] = low;
    c.highs[ring_slot(c.blocks, 0)] = high;
    ++c.blocks;
    if (c.blocks >= static_cast<std::int64_t>(step_window)) {
        take_window(c, 2 * step_window - 1);
    }
    if (c.blocks >= static_cast<std::int64_t>(2 * step_window)) {
        check_step(c, c.blocks - static_cast<std::int64_t>(step_window));
    }
}

// Widens [low, high] to take in the count samples from x.
void widen(const float* x, std::size_t count, float& low, float& high) {
    for (std::size_t k = 0; k < count; ++k) {
        low = std::min(low, x[k]);
        high = std::max(high, x[k]);
    }
}

// Takes the made new samples waiting into the blocks' levels.
void find_steps(Conditioner& c, std::size_t made) {
    const float* x = c.inputs.data() + filter_history + c.waiting;
    const std::size_t block = c.block;
    std::size_t n = 0;
    // The end of a block begun in the last call.
    if (c.block_filled > 0) {
        n = std::min(made, block - c.block_filled);
        widen(x, n, c.block_low, c.block_high);
        c.block_filled += n;
        if (c.block_filled < block) {
            return;
        }
        c.block_filled = 0;
        add_block(c, c.block_low, c.block_high);
    }
    // Whole blocks, each from its own samples alone (so that one block's
    // comparisons need not wait for the last block's).
    for (; made - n >= block; n += block) {
        float low = x[n];
        float high = x[n];
        widen(x + n + 1, block - 1, low, high);
        add_block(c, low, high);
    }
    // The start of the next.
    if (n < made) {
        c.block_low = x[n];
        c.block_high = x[n];
        widen(x + n + 1, made - n - 1, c.block_low, c.block_high);
        c.block_filled = made - n;
    }
}

// In the pause after the name, once no edge has come for longer than any
// half-cycle of a bit, the pause has begun: from the returned sample on, the
// level the hysteresis measures against holds, and the hysteresis for
// leaving the pause's side (the other than the one that begins each cycle)
// widens.
// The pause is a steady stretch, which the machine reads as one side of
// zero; once AC coupling has let it decay towards zero, what wanders in it
// (a lossy codec's noise, its pre-echo before the bits resume) is no edge.
double level_held_from(const TapeDecoder& decoder) {
    const bool pause =
        (decoder.phase == name && decoder.in_file) || (decoder.after_pause && decoder.lost);
    if (!pause) {
        return std::numeric_limits<double>::infinity();
    }
    return std::max(decoder.pending_edge, decoder.last_edge) + pause_half * decoder.short_half;
}

struct EdgeSettings {
    bool holds = false;  // the level holds, rather than decaying
    float rise = 0;      // the share of the level to swing past, leaving low
    float fall = 0;      // and leaving high
    std::size_t persist = std::numeric_limits<std::size_t>::max();    // samples beyond zero
    std::size_t held_from = std::numeric_limits<std::size_t>::max();  // in the block
};

// Held in the pause: the level holds, and leaving the pause's side (the
// other than the one that begins each cycle) takes a wider swing; coming
// back to it (from an overshoot) does not.
EdgeSettings held_settings(const TapeDecoder& decoder) {
    EdgeSettings held;
    held.holds = true;
    held.rise = decoder.cycles_begin_high ? pause_hysteresis : hysteresis;
    held.fall = decoder.cycles_begin_high ? hysteresis : pause_hysteresis;
    return held;
}

// Where working sample n (a fraction for a crossing) lies in the input: in
// the middle of the group averaged into it.
double input_position(const Conditioner& c, double n) {
    return n * c.position_scale + c.position_offset;
}

// How many working samples a swing lasts to make an edge however small.
// (Through a signed integer, which converts in one instruction.)
std::size_t persist_samples(const TapeDecoder& decoder) {
    const auto per_input = static_cast<double>(decoder.conditioner.scale);
    return static_cast<std::size_t>(static_cast<std::int64_t>(
        std::max(least_persist, persist_share * decoder.short_half * per_input)));
}

// The settings from index first of the stretch that begins at working
// sample base (the stretch's start, or the sample after an edge).
EdgeSettings edge_settings(const TapeDecoder& decoder, std::int64_t base, std::size_t first) {
    EdgeSettings edges;
    const auto per_input = static_cast<double>(decoder.conditioner.scale);
    edges.rise = hysteresis;
    edges.fall = hysteresis;
    edges.persist = persist_samples(decoder);
    const double held = level_held_from(decoder);
    if (held < std::numeric_limits<double>::infinity()) {
        const double from = held * per_input - static_cast<double>(base);
        edges.held_from = std::max(first, from < 0 ? 0 : static_cast<std::size_t>(from) + 1);
    }
    return edges;
}

// Conditions one stretch: takes input samples (every stride-th of count),
// sets made to the working samples now in c.outputs (after its history),
// and returns how many input samples it took.
std::size_t condition_stretch(Conditioner& c, const float* samples, std::size_t count,
                              std::size_t stride, std::size_t& made) {
    std::size_t averaged = 0;
    const std::size_t used = average(c, samples, count, stride, averaged);
    find_steps(c, averaged);
    c.waiting += averaged;
    made = c.waiting > c.lag ? c.waiting - c.lag : 0;
    filter_waiting(c, made);
    return used;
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
bool may_persist(const TapeDecoder& decoder, double crossing_at) {
    const double last = std::max(decoder.pending_edge, decoder.last_edge);
    return input_position(decoder.conditioner, crossing_at) - last <
           persist_within * decoder.short_half;
}

// The edge finder's state, kept in locals while a block is read (edges
// are rare).
struct EdgeState {
    float level = 0;
    LevelRun run;
    std::size_t beyond = 0;
    bool high = false;
    double crossing_at = 0;
    EdgeSettings edges;
};

// The decoder's edge state, for a block that begins at working sample base.
EdgeState edge_state(const TapeDecoder& decoder, std::int64_t base) {
    EdgeState state;
    state.level = decoder.level;
    state.run = decoder.run;
    state.beyond = decoder.beyond;
    state.high = decoder.high;
    state.crossing_at = decoder.crossing;
    // The settings change only where the pause is held (from held_from on).
    state.edges = edge_settings(decoder, base, 0);
    return state;
}

// Keeps the edge state after the count samples of y.
void keep_edge_state(TapeDecoder& decoder, const EdgeState& state, const float* y,
                     std::size_t count) {
    if (count > 0) {
        decoder.previous = y[count - 1];
    }
    decoder.level = std::max(state.level, tiny);
    decoder.run = state.run;
    decoder.beyond = state.beyond;
    decoder.high = state.high;
    decoder.crossing = state.crossing_at;
}

// A crossing of zero at sample i of y (the first of the block at working
// sample base): the level takes in the run before it, and a new run begins.
void begin_crossing(const TapeDecoder& decoder, EdgeState& state, const float* y, std::size_t i,
                    std::int64_t base) {
    state.level = updated_level(decoder.decays, state.edges.holds, state.level, state.run);
    state.run = LevelRun{};
    const float before = i > 0 ? y[i - 1] : decoder.previous;
    state.crossing_at = crossing(base + static_cast<std::int64_t>(i), before, y[i]);
}

// Back on the held side before an edge: a swing too small and too short.
void swing_back(const TapeDecoder& decoder, EdgeState& state) {
    state.level = updated_level(decoder.decays, state.edges.holds, state.level, state.run);
    state.run = LevelRun{};
    state.beyond = 0;
}

// Sample v on the other side of zero: whether the swing now passes the
// hysteresis (limit) or lasts, which makes an edge.
bool swings_past(const TapeDecoder& decoder, EdgeState& state, float v, float limit) {
    ++state.beyond;
    LevelRun& run = state.run;
    ++run.length;
    // (Selects: where the peak falls is no pattern a branch predictor
    // learns.)
    const bool higher = std::fabs(v) > run.peak;
    run.peak_at = higher ? run.length : run.peak_at;
    run.peak = higher ? std::fabs(v) : run.peak;
    return (state.high ? v < limit : v > limit) ||
           (state.beyond >= state.edges.persist && may_persist(decoder, state.crossing_at));
}

// The edge at the crossing, found at sample i of the block at working
// sample base: the side held turns, and the settings follow the decoder.
// (Inlined: as a call, the edge state in its callers leaves the registers,
// which costs the decoding a tenth of its time.)
[[gnu::always_inline]] inline void make_edge(TapeDecoder& decoder, EdgeState& state, std::size_t i,
                                             std::int64_t base) {
    state.high = !state.high;
    state.beyond = 0;
    on_raw_edge(decoder, input_position(decoder.conditioner, state.crossing_at), state.high);
    EdgeSettings& edges = state.edges;
    if (edges.holds || level_held_from(decoder) < std::numeric_limits<double>::infinity()) {
        edges = edge_settings(decoder, base, i + 1);
    } else {
        // (Most edges, away from the pause: of the settings, only how long
        // a swing lasts follows the half-cycle.)
        edges.persist = persist_samples(decoder);
        edges.held_from = std::numeric_limits<std::size_t>::max();
    }
}

// Edges in samples [from, to) of y, sample by sample, where a run cannot be
// read whole (see find_edges). A run of samples on the side the hysteresis
// holds only adds to the level's peak; a sample on the other side is a
// crossing, and an edge once the swing passes the hysteresis or lasts.
void scan_samples(TapeDecoder& decoder, EdgeState& state, const float* y, std::size_t from,
                  std::size_t to, std::int64_t base) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    float& level = state.level;
    LevelRun& run = state.run;
    std::size_t& beyond = state.beyond;
    bool& high = state.high;
    EdgeSettings& edges = state.edges;
    const auto& decays = decoder.decays;
    std::size_t i = from;
    while (i < to) {
        if (i == edges.held_from) {
            // The level as it is when the pause begins holds.
            level = updated_level(decays, edges.holds, level, run);
            run = LevelRun{};
            edges = held_settings(decoder);
        }
        const std::size_t stop = edges.held_from > i ? std::min(to, edges.held_from) : to;
        if (beyond == 0) {
            if (!decoder.in_file && run.peak == 0.0F && (run.length > 0 || y[i] == 0.0F)) {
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
            begin_crossing(decoder, state, y, i, base);
        }
        // On the other side, from sample i on.
        const float limit = high ? -edges.fall * level : edges.rise * level;
        for (; i < stop; ++i) {
            const float v = y[i];
            if (high ? v >= 0.0F : v <= 0.0F) {
                swing_back(decoder, state);
                break;
            }
            if (swings_past(decoder, state, v, limit)) {
                make_edge(decoder, state, i, base);
                ++i;
                break;
            }
        }
    }
}

// A run of one sign on the other side of zero, of the count samples of y:
// a crossing at its start, then its samples one by one until the swing
// passes the hysteresis or lasts, which makes an edge. The rest of the run
// then lies on the side held, and only adds to the peak, which the run's
// own figures give.
void cross_run(TapeDecoder& decoder, EdgeState& state, const float* y, const SignRun& r,
               std::size_t count, std::int64_t base) {
    const std::size_t start = r.start;
    const std::size_t end = start + r.length;
    begin_crossing(decoder, state, y, start, base);
    const float limit =
        state.high ? -state.edges.fall * state.level : state.edges.rise * state.level;
    for (std::size_t i = start; i < end; ++i) {
        if (swings_past(decoder, state, y[i], limit)) {
            make_edge(decoder, state, i, base);
            if (state.edges.held_from < end) {
                // The pause begins inside the run.
                scan_samples(decoder, state, y, i + 1, end, base);
            } else {
                state.run = LevelRun{r.peak, r.length, std::size_t{r.peak_index} + 1};
            }
            return;
        }
    }
    if (end < count) {
        // (At the block's end, the run may go on in the next.)
        swing_back(decoder, state);
    }
}

// Edges in count conditioned samples, the first of them working sample base,
// cut into the runs given. Most runs are read whole: a run on the side held
// adds its peak, and a run on the other side makes a crossing and, within
// its first samples, an edge. Read sample by sample are the runs of exact
// zeros (digital silence), one that goes on from the block before, one in
// which the pause begins, and one that leaves silence before a file (which
// takes its side from it).
void find_edges_in_runs(TapeDecoder& decoder, const float* y, std::size_t count, std::int64_t base,
                        const SignRun* runs, std::size_t run_count) {
    EdgeState state = edge_state(decoder, base);
    for (std::size_t k = 0; k < run_count; ++k) {
        const SignRun& r = runs[k];
        const std::size_t end = r.start + std::size_t{r.length};
        const bool after_silence =
            !decoder.in_file && state.run.peak == 0.0F && state.run.length > 0;
        if (state.beyond != 0 || r.sign == 0 || state.edges.held_from < end || after_silence) {
            scan_samples(decoder, state, y, r.start, end, base);
        } else if ((r.sign > 0) == state.high) {
            if (r.peak > state.run.peak) {
                state.run.peak = r.peak;
                state.run.peak_at = state.run.length + r.peak_index + 1;
            }
            state.run.length += r.length;
        } else {
            cross_run(decoder, state, y, r, count, base);
        }
    }
    keep_edge_state(decoder, state, y, count);
}

// Edges in count conditioned samples, sample by sample, where the runs are
// not cut beforehand (on a thread of its own, cutting them first saves the
// decoder time; on the same thread, it costs more than it saves).
void find_edges(TapeDecoder& decoder, const float* y, std::size_t count, std::int64_t base) {
    EdgeState state = edge_state(decoder, base);
    scan_samples(decoder, state, y, 0, count, base);
    keep_edge_state(decoder, state, y, count);
}

// After count working samples made from input_count input samples: a file
// whose signal has gone quiet is lost, and a leader whose header was not
// read is reported once nothing follows it.
void after_samples(TapeDecoder& decoder, std::size_t count, std::size_t input_count) {
    if (decoder.trace != nullptr) {
        decoder.trace->rate = decoder.rate;
    }
    decoder.worked += static_cast<std::int64_t>(count);
    decoder.samples_seen += static_cast<std::int64_t>(input_count);
    // Silence makes no edges, and no broken half-cycle: the stream is lost
    // all the same.
    if (decoder.in_file && !decoder.lost &&
        now(decoder) - decoder.last_edge > quiet_seconds * decoder.rate) {
        lose(decoder);
    }
    check_lost(decoder, now(decoder));
    if (decoder.pending_leader && decoder.phase == hunting &&
        decoder_seconds(decoder) - decoder.pending_end > pending_report_seconds) {
        report_pending(decoder);
    }
}

}  // namespace

void start_decoder(TapeDecoder& decoder, double rate) {
    decoder = TapeDecoder{};
    decoder.rate = rate;
    start_conditioner(decoder.conditioner, rate);
    const double work = rate / static_cast<double>(decoder.conditioner.factor);
    for (std::size_t n = 0; n < decoder.decays.size(); ++n) {
        decoder.decays[n] =
            static_cast<float>(std::exp(-static_cast<double>(n) / (envelope_seconds * work)));
    }
    const double per_us = rate / 1e6;
    decoder.min_short = min_short_us * per_us;
    decoder.max_short = max_short_us * per_us;
    decoder.short_half = first_short_us * per_us;
    decoder.bit_period = 6 * decoder.short_half;
    decoder.cycle_phase = bit_start;
    decoder.phase = hunting;
}

void decode_samples(TapeDecoder& decoder, const float* samples, std::size_t count,
                    std::size_t stride) {
    // A stretch at a time: conditioned, then searched for edges.
    Conditioner& c = decoder.conditioner;
    std::size_t done = 0;
    while (done < count) {
        std::size_t made = 0;
        const std::size_t used =
            condition_stretch(c, samples + done * stride, count - done, stride, made);
        decode_conditioned(decoder, c.outputs.data() + filter_history, made, used);
        done += used;
    }
}

void condition_samples(Conditioner& conditioner, const float* samples, std::size_t count,
                       std::size_t stride, std::vector<float>& working) {
    std::size_t done = 0;
    while (done < count) {
        std::size_t made = 0;
        done += condition_stretch(conditioner, samples + done * stride, count - done, stride, made);
        const float* conditioned = conditioner.outputs.data() + filter_history;
        working.insert(working.end(), conditioned, conditioned + made);
    }
}

void average_samples(Conditioner& averager, const float* samples, std::size_t count,
                     std::size_t stride, AveragedSamples& averaged) {
    Conditioner& c = averager;
    std::size_t done = 0;
    while (done < count) {
        const auto first = static_cast<std::ptrdiff_t>(filter_history + c.waiting);
        const std::size_t found = c.step_count;
        std::size_t made = 0;
        done += average(c, samples + done * stride, count - done, stride, made);
        find_steps(c, made);
        averaged.samples.insert(averaged.samples.end(), c.inputs.begin() + first,
                                c.inputs.begin() + first + static_cast<std::ptrdiff_t>(made));
        averaged.steps.insert(averaged.steps.end(),
                              c.steps.begin() + static_cast<std::ptrdiff_t>(found),
                              c.steps.begin() + static_cast<std::ptrdiff_t>(c.step_count));
        c.waiting += made;
        const std::size_t filtered = c.waiting > c.lag ? c.waiting - c.lag : 0;
        averaged.stretches.push_back(Stretch{made, filtered});
        filter_waiting(c, filtered);
    }
}

void filter_averaged(Conditioner& conditioner, const AveragedSamples& averaged,
                     std::vector<float>& working) {
    Conditioner& c = conditioner;
    const std::vector<LevelStep>& steps = averaged.steps;
    std::size_t next = 0;  // the first step not yet with the filter
    const float* conditioned = c.outputs.data() + filter_history;
    std::size_t done = 0;
    for (const Stretch& stretch : averaged.stretches) {
        std::copy(averaged.samples.begin() + static_cast<std::ptrdiff_t>(done),
                  averaged.samples.begin() + static_cast<std::ptrdiff_t>(done + stretch.averaged),
                  c.inputs.begin() + static_cast<std::ptrdiff_t>(filter_history + c.waiting));
        c.waiting += stretch.averaged;
        done += stretch.averaged;
        // The steps this stretch's filtering reaches (no more than the
        // averaging conditioner held: those it found later lie beyond).
        const std::int64_t reached = c.filtered + static_cast<std::int64_t>(stretch.filtered);
        while (next < steps.size() && steps[next].at < reached && c.step_count < most_steps) {
            c.steps[c.step_count++] = steps[next++];
        }
        filter_waiting(c, stretch.filtered);
        working.insert(working.end(), conditioned, conditioned + stretch.filtered);
    }
    // Those beyond, for the next call.
    while (next < steps.size() && c.step_count < most_steps) {
        c.steps[c.step_count++] = steps[next++];
    }
}

void end_conditioning(Conditioner& conditioner, std::vector<float>& working) {
    const std::size_t count = conditioner.waiting;
    filter_waiting(conditioner, count);
    const float* conditioned = conditioner.outputs.data() + filter_history;
    working.insert(working.end(), conditioned, conditioned + count);
}

void find_sign_runs(const float* working, std::size_t count, std::vector<SignRun>& runs) {
    runs.clear();
    const float* y = working;
    std::size_t k = 0;
    while (k < count) {
        const float first = y[k];
        const auto sign = static_cast<std::int8_t>(first > 0.0F ? 1 : first < 0.0F ? -1 : 0);
        float peak = std::fabs(first);
        std::size_t peak_k = k;
        std::size_t n = k + 1;
        // (Selects rather than branches for the peak, as in the edges.)
        if (sign > 0) {
            for (; n < count && y[n] > 0.0F; ++n) {
                const bool higher = y[n] > peak;
                peak_k = higher ? n : peak_k;
                peak = higher ? y[n] : peak;
            }
        } else if (sign < 0) {
            for (; n < count && y[n] < 0.0F; ++n) {
                const bool higher = -y[n] > peak;
                peak_k = higher ? n : peak_k;
                peak = higher ? -y[n] : peak;
            }
        } else {
            while (n < count && y[n] == 0.0F) {
                ++n;
            }
        }
        runs.push_back(SignRun{static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(n - k),
                               peak, static_cast<std::uint32_t>(peak_k - k), sign});
        k = n;
    }
}

void decode_runs(TapeDecoder& decoder, const float* working, std::size_t count,
                 const std::vector<SignRun>& runs, std::size_t input_count) {
    find_edges_in_runs(decoder, working, count, decoder.worked, runs.data(), runs.size());
    after_samples(decoder, count, input_count);
}

void decode_conditioned(TapeDecoder& decoder, const float* working, std::size_t count,
                        std::size_t input_count) {
    find_edges(decoder, working, count, decoder.worked);
    after_samples(decoder, count, input_count);
}

void finish_decoder(TapeDecoder& decoder) {
    // The samples the filter still held back (none where another
    // conditioner did the conditioning).
    std::vector<float> rest;
    end_conditioning(decoder.conditioner, rest);
    decode_conditioned(decoder, rest.data(), rest.size(), 0);
    if (decoder.pending_edge >= 0) {
        on_edge(decoder, decoder.pending_edge, !decoder.high);
        decoder.pending_edge = -1;
    }
    if (decoder.in_file) {
        // The recording ends inside the file: it was cut short, unless the
        // signal had already gone.
        if (decoder.lost || now(decoder) - decoder.good_edge > quiet_seconds * decoder.rate) {
            emit(decoder, TapeFault::signal_lost,
                 decoder.lost ? decoder.lost_at : decoder.good_edge);
        } else {
            emit(decoder, TapeFault::cut_short, decoder.good_edge);
        }
    }
    report_pending(decoder);
    report_fragment(decoder);
}

double decoder_seconds(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen) / decoder.rate;
}

bool decoder_busy(const TapeDecoder& decoder) {
    return decoder.phase != hunting || decoder.pending_leader || !decoder.fragment_bits.empty();
}

double decoder_leader_seconds(const TapeDecoder& decoder) {
    if (decoder.pending_leader) {
        return decoder.pending_seconds;
    }
    if (decoder.phase == hunting) {
        return seconds_at(decoder, decoder.fragment_start);
    }
    return seconds_at(decoder, decoder.leader_start);
}

}  // namespace kelm
