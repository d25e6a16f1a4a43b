#include "tape/file_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "image/image_format.h"
#include "tape/file_realign.h"

namespace kelm {

namespace {

// A file has begun once its leader is this long, or once this many sync
// bytes follow a leader of any length (the machine itself needs very few
// leader bytes): from then on a stretch that cannot be read is recovered
// from, and a leader whose header cannot be read gets a line.
constexpr std::size_t long_leader = 16;
constexpr std::size_t sure_sync = 4;

// Recovery: how far the starts of the bits read in step may stray from an
// even spacing (a share of a bit).
constexpr double relock_spread = 0.25;
// A loss longer than the rest of the file would take, and this much more,
// is a signal lost.
constexpr double lost_grace_seconds = 0.5;
// No edge for this long inside a file: the signal is gone.
constexpr double quiet_seconds = 0.05;
// Eight leader bytes in a row while lost: the next file's leader.
constexpr std::size_t watched_leader_bytes = 8;
constexpr std::size_t watched_bits = 8 * watched_leader_bytes;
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

double seconds_at(const FileReader& r, double sample) {
    return sample / r.rate;
}

TracePart part_of(ReadPhase phase) {
    switch (phase) {
        case ReadPhase::leader:
            return TracePart::leader;
        case ReadPhase::sync:
            return TracePart::sync;
        case ReadPhase::name:
            return TracePart::name;
        case ReadPhase::addresses:
            return TracePart::addresses;
        case ReadPhase::data:
            return TracePart::data;
        case ReadPhase::checksum:
            return TracePart::checksum;
        default:
            return TracePart::none;
    }
}

void hunt(FileReader& r) {
    r.phase = ReadPhase::hunting;
    r.bits = 0;
    r.in_file = false;
    r.recovery.lost = false;
    r.recovery.after_pause = false;
}

void push_found(const Findings& findings, FoundFile found, const TraceFile& layout) {
    trace_file(findings.trace, layout);
    findings.files->push_back(std::move(found));
}

// A leader whose header could not be read gets its own line.
void report_pending(FileReader& r, const Findings& findings) {
    if (!r.pending_leader) {
        return;
    }
    r.pending_leader = false;
    FoundFile found;
    found.seconds = r.pending_seconds;
    found.fault = TapeFault::no_header;
    found.fault_seconds = r.pending_end;
    TraceFile layout;
    layout.leader = r.pending_seconds * r.rate;
    layout.end = r.pending_end * r.rate;
    layout.fault = TapeFault::no_header;
    layout.fault_seconds = r.pending_end;
    push_found(findings, std::move(found), layout);
}

// The bits collected with no file start, as bytes: of the eight ways to
// cut them into bytes, the one that gives the most zero bytes (the ends of
// BASIC lines, the padding of machine code) is the likeliest.
void report_fragment(FileReader& r, const Findings& findings) {
    std::vector<std::uint8_t>& bits = r.fragment_bits;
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
        report_pending(r, findings);
        FoundFile found;
        found.seconds = seconds_at(r, r.fragment_start);
        found.fault = TapeFault::fragment;
        found.fault_seconds = seconds_at(r, r.fragment_last);
        for (std::size_t at = shift; at + 8 <= bits.size(); at += 8) {
            unsigned byte = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                byte = byte << 1 | bits[at + k];
            }
            found.file.data.push_back(static_cast<std::uint8_t>(byte));
        }
        TraceFile layout;
        layout.leader = r.fragment_start;
        layout.data = r.fragment_start;
        layout.end = r.fragment_last;
        layout.fault = TapeFault::fragment;
        push_found(findings, std::move(found), layout);
    }
    bits.clear();
}

void collect_fragment_bit(FileReader& r, const Findings& findings, std::uint8_t bit, double start,
                          double end) {
    if (!r.keeps_fragments) {
        return;
    }
    if (r.fragment_bits.empty()) {
        r.fragment_start = start;
    }
    r.fragment_bits.push_back(bit);
    r.fragment_last = end;
    if (r.fragment_bits.size() >= fragment_most_bits) {
        report_fragment(r, findings);
    }
}

// The file being read ends here, with fault (or none). Before its type was
// read it is a leader with no readable header.
void emit(FileReader& r, const BitClock& clock, const Findings& findings, TapeFault fault,
          double fault_sample) {
    if (r.phase < ReadPhase::name) {
        if (!r.pending_leader) {
            r.pending_leader = true;
            r.pending_seconds = seconds_at(r, r.leader_start);
        }
        r.pending_end = seconds_at(r, clock.last_edge);
        hunt(r);
        return;
    }
    FoundFile& current = r.current;
    current.fault = fault;
    if (fault == TapeFault::cut_short || fault == TapeFault::signal_lost ||
        fault == TapeFault::no_header) {
        current.fault_seconds = seconds_at(r, fault_sample);
    }
    realign_file(current, r.after_sum);
    r.after_sum.clear();
    TraceFile& layout = r.current_trace;
    layout.end = r.good_edge;
    layout.fault = fault;
    layout.fault_seconds = current.fault_seconds;
    layout.damaged = current.damaged;
    push_found(findings, std::move(current), layout);
    r.current = FoundFile{};
    hunt(r);
}

// The leader or the sync bytes show that a file begins: a leader whose
// header was not read just before is the same file's.
void begin_file(FileReader& r, const Findings& findings) {
    r.in_file = true;
    r.current = FoundFile{};
    r.current_trace = TraceFile{};
    // The bits since the leader began are no fragment.
    r.fragment_bits.clear();
    double start = r.leader_start;
    if (r.pending_leader && seconds_at(r, start) - r.pending_end < resumed_leader_seconds) {
        start = r.pending_seconds * r.rate;
        r.pending_leader = false;
    }
    report_pending(r, findings);
    r.leader_start = start;
    r.current.seconds = seconds_at(r, start);
    r.current_trace.leader = start;
}

void read_addresses(FileReader& r, const BitClock& clock, const Findings& findings) {
    const auto& a = r.addresses;
    const std::uint16_t start = from_little_endian(&a[0]);
    r.end = from_little_endian(&a[2]);
    r.current.file.start = start;
    r.sum = static_cast<std::uint16_t>(a[0] + a[1] + a[2] + a[3]);
    if (r.end < start) {
        emit(r, clock, findings, TapeFault::bad_addresses, r.good_edge);
        return;
    }
    r.current.expected_size = r.end - start;
    r.current.file.data.reserve(r.current.expected_size);
    r.count = 0;
    r.phase = r.end == start ? ReadPhase::checksum : ReadPhase::data;
    r.current.sum_read = true;
}

// A data byte read while the stream was lost joins the stretch of that loss.
void note_damage(FileReader& r, std::size_t offset) {
    auto& damaged = r.current.damaged;
    if (damaged.empty() || damaged.back().seconds != seconds_at(r, r.recovery.lost_at) ||
        damaged.back().offset + damaged.back().count != offset) {
        damaged.push_back({seconds_at(r, r.recovery.lost_at), offset, 0});
    }
    ++damaged.back().count;
}

void note_header_damage(FileReader& r) {
    if (!r.current.header_damaged) {
        r.current.header_damaged = true;
        r.current.header_damage_seconds = seconds_at(r, r.recovery.lost_at);
    }
}

void lose(FileReader& r, const BitClock& clock, const Findings& findings);

// The pause after the name: the stream starts afresh after it.
void await_pause(FileReader& r, const BitClock& clock) {
    r.phase = ReadPhase::addresses;
    r.count = 0;
    r.recovery.lost = true;
    r.recovery.after_pause = true;
    r.recovery.lost_at = r.good_edge;
    r.recovery.pause_end = clock.last_edge;
    r.recovery.relock_count = 0;
    r.recovery.leader_watch_count = 0;
    r.recovery.lost_seen = 0;
}

void on_byte(FileReader& r, const BitClock& clock, const Findings& findings, std::uint8_t byte,
             bool damaged) {
    trace_byte(findings.trace, r.rate,
               TraceByte{r.byte_start, byte, part_of(r.phase), r.current.file.data.size()});
    switch (r.phase) {
        case ReadPhase::leader:
            // Any number of 0x80, then the sync bytes.
            if (byte == leader_byte || (damaged && r.in_file)) {
                if (++r.leader_count == long_leader && !r.in_file) {
                    begin_file(r, findings);
                }
            } else if (byte == sync_byte) {
                r.phase = ReadPhase::sync;
                r.count = 1;
                r.current_trace.header = r.byte_start;
            } else if (r.in_file) {
                emit(r, clock, findings, TapeFault::no_header, r.good_edge);
            } else {
                hunt(r);
            }
            break;
        case ReadPhase::sync:
            // The first byte after the sync bytes is the file's type.
            if (r.count < sync_count && (byte == sync_byte || damaged)) {
                if (++r.count == sure_sync && !r.in_file) {
                    begin_file(r, findings);
                }
            } else if (byte == sync_byte && !damaged && r.count < 2 * sync_count) {
                ++r.count;  // more sync bytes than CSAVE writes
            } else if (r.in_file) {
                r.current.file.type = byte;
                if (damaged) {
                    note_header_damage(r);
                    r.current.name_damaged = true;
                }
                r.phase = ReadPhase::name;
            } else {
                hunt(r);
            }
            break;
        case ReadPhase::name:
            // Up to 17 bytes and 0x00; the loader gives up on a longer name.
            if (damaged) {
                note_header_damage(r);
                r.current.name_damaged = true;
            }
            if (byte == name_end && !damaged) {
                await_pause(r, clock);
            } else if (r.current.file.name.size() == max_name_length) {
                emit(r, clock, findings, TapeFault::no_header, r.good_edge);
            } else {
                r.current.file.name.push_back(damaged ? '?' : static_cast<char>(byte));
            }
            break;
        case ReadPhase::addresses:
            // Start and exclusive end, low bytes first. A damaged one is a
            // guess (most often the first bits after the pause, read a cycle
            // out of step); the checksum, which covers them, tells.
            if (damaged) {
                note_header_damage(r);
            }
            if (r.count == 0) {
                r.current_trace.data = r.byte_start;
            }
            r.addresses[r.count++] = byte;
            if (r.count == r.addresses.size()) {
                read_addresses(r, clock, findings);
            }
            break;
        case ReadPhase::data:
            if (damaged) {
                note_damage(r, r.current.file.data.size());
            }
            r.current.file.data.push_back(byte);
            r.sum = static_cast<std::uint16_t>(r.sum + byte);
            if (r.current.file.data.size() == r.current.expected_size) {
                r.phase = ReadPhase::checksum;
                r.count = 0;
            }
            break;
        case ReadPhase::checksum:
            // Low byte first.
            if (damaged) {
                r.current.sum_read = false;
            }
            if (r.count++ == 0) {
                r.current.recorded_sum = byte;  // for a file cut short here
            } else {
                const std::array<std::uint8_t, 2> sum{
                    static_cast<std::uint8_t>(r.current.recorded_sum), byte};
                r.current.recorded_sum = from_little_endian(sum.data());
                // A right sum vouches for the addresses and the data only.
                const bool right = r.current.sum_read && r.current.recorded_sum == r.sum;
                const TapeFault fault = !right                   ? TapeFault::checksum_error
                                        : r.current.name_damaged ? TapeFault::name_damaged
                                                                 : TapeFault::none;
                if (fault == TapeFault::checksum_error && r.current.file.type == image_type &&
                    !r.current.damaged.empty()) {
                    // Re-aligned, the sum may lie up to a byte further on.
                    r.sum_fault = fault;
                    r.phase = ReadPhase::after_sum;
                } else {
                    emit(r, clock, findings, fault, r.good_edge);
                }
            }
            break;
        case ReadPhase::after_sum:
            if (!damaged) {
                r.after_sum.push_back(byte);
            }
            emit(r, clock, findings, r.sum_fault, r.good_edge);
            break;
        default:
            break;
    }
}

// A bit in its place in the byte stream; lost bits read as 0.
void deliver_bit(FileReader& r, const BitClock& clock, const Findings& findings, unsigned bit,
                 double start, double end, bool missing) {
    r.bits = ((r.bits << 1) | bit) & 0xFF;
    if (!r.in_file && !missing) {
        collect_fragment_bit(r, findings, static_cast<std::uint8_t>(bit), start, end);
    }
    if (r.phase == ReadPhase::hunting) {
        // The leader's 0x80 shows where bytes begin.
        if (r.bits == leader_byte) {
            r.phase = ReadPhase::leader;
            r.leader_count = 1;
            r.bit_count = 0;
            r.byte_lost = false;
            // It began 8 bits ago.
            r.leader_start = std::max(0.0, end - 8 * clock.bit_period);
        }
        return;
    }
    if (r.bit_count == 0) {
        r.byte_start = start;
    }
    r.byte_lost = r.byte_lost || missing;
    if (++r.bit_count == 8) {
        r.bit_count = 0;
        const bool damaged = r.byte_lost;
        r.byte_lost = false;
        on_byte(r, clock, findings, static_cast<std::uint8_t>(r.bits), damaged);
    }
}

// How many bits of the file are still to come from where the stream is.
std::size_t bits_to_come(const FileReader& r) {
    const auto done = static_cast<std::size_t>(r.bit_count);
    switch (r.phase) {
        case ReadPhase::data:
            return (r.current.expected_size - r.current.file.data.size()) * 8 + 16 - done;
        case ReadPhase::checksum:
            return 16 - r.count * 8 - done;
        case ReadPhase::addresses:
            return (4 - r.count) * 8 + std::size_t{0x10000} * 8;
        default:
            return 8 * (sync_count + 2 + max_name_length);
    }
}

void lose(FileReader& r, const BitClock& clock, const Findings& findings) {
    if (r.phase == ReadPhase::after_sum) {
        // The file was read; what follows it is not needed.
        emit(r, clock, findings, r.sum_fault, r.good_edge);
        return;
    }
    if (!r.in_file) {
        // Not yet a file: look for the next leader. What was collected with
        // no file start is a fragment.
        report_fragment(r, findings);
        if (r.phase != ReadPhase::hunting) {
            hunt(r);
        }
        return;
    }
    if (r.phase == ReadPhase::name && !r.recovery.lost && r.bit_count == 7 &&
        (r.bits & 0x7F) == 0) {
        // The name's 0x00 ends in a long cycle whose second half runs on
        // into the pause.
        r.bit_count = 0;
        await_pause(r, clock);
        return;
    }
    if (!r.recovery.lost) {
        r.recovery.lost = true;
        r.recovery.lost_at = r.good_edge;
        r.recovery.remaining_bits = bits_to_come(r);
        r.recovery.leader_watch_count = 0;
        r.recovery.lost_seen = 0;
    }
    r.recovery.relock_count = 0;
}

// A lost bit: one read while lost that began where it should have, else 0.
unsigned guess_bit(const FileReader& r, double start, double period) {
    const std::size_t seen = std::min(r.recovery.lost_seen, r.recovery.lost_starts.size());
    for (std::size_t k = 0; k < seen; ++k) {
        if (std::fabs(r.recovery.lost_starts[k] - start) < relock_spread * period) {
            return r.recovery.lost_values[k];
        }
    }
    return 0;
}

// The stream is found again: the bits lost in between are counted from the
// time that passed, at the mean of the bit length before and after (which
// follows a speed that changed meanwhile), and read as 0; then the bits
// read since follow.
void relock(FileReader& r, BitClock& clock, const Findings& findings) {
    const std::size_t n = r.recovery.relock_count;
    const double after = (r.recovery.relock_starts[n - 1] - r.recovery.relock_starts[0]) /
                         static_cast<double>(n - 1);
    const double anchor = r.recovery.after_pause ? r.recovery.pause_end : r.recovery.lost_at;
    const double period = r.recovery.after_pause ? after : (clock.bit_period + after) / 2;
    const double gap = (r.recovery.relock_starts[0] - anchor) / period;
    const auto missed = static_cast<std::size_t>(std::max(0.0, std::floor(gap + 0.5)));
    const auto values = r.recovery.relock_values;
    const auto starts = r.recovery.relock_starts;
    const double last_end = clock.last_edge;
    if (!r.recovery.after_pause && missed > r.recovery.remaining_bits + 8) {
        // Found again past the file's end: what follows is not this file's.
        emit(r, clock, findings, TapeFault::signal_lost, r.recovery.lost_at);
    } else {
        r.recovery.lost = false;
        r.recovery.after_pause = false;
        clock.bit_period = after;
        for (std::size_t i = 0; i < missed && r.in_file; ++i) {
            const double start = anchor + static_cast<double>(i) * period;
            deliver_bit(r, clock, findings, guess_bit(r, start, period), start, start + period,
                        true);
        }
        r.recovery.lost_seen = 0;
    }
    for (std::size_t i = 0; i < n && !r.recovery.lost; ++i) {
        const double end = i + 1 < n ? starts[i + 1] : last_end;
        r.good_edge = end;
        deliver_bit(r, clock, findings, values[i], starts[i], end, false);
    }
}

// A bit read while the stream is lost: kept until enough bits in a row,
// evenly spaced, show that the stream is found again.
void relock_bit(FileReader& r, BitClock& clock, const Findings& findings, unsigned bit,
                double start, double end) {
    // A new leader: the file's signal did not come back.
    r.recovery.leader_watch = (r.recovery.leader_watch << 1) | bit;
    ++r.recovery.leader_watch_count;
    if (r.recovery.leader_watch_count >= watched_bits &&
        r.recovery.leader_watch == leader_pattern) {
        emit(r, clock, findings, TapeFault::signal_lost, r.recovery.lost_at);
        r.phase = ReadPhase::leader;
        r.leader_count = watched_leader_bytes;
        r.bit_count = 0;
        r.leader_start = std::max(0.0, end - static_cast<double>(watched_bits) * clock.bit_period);
        return;
    }
    if (r.recovery.lost_seen < r.recovery.lost_starts.size()) {
        r.recovery.lost_starts[r.recovery.lost_seen] = start;
        r.recovery.lost_values[r.recovery.lost_seen] = static_cast<std::uint8_t>(bit);
    }
    ++r.recovery.lost_seen;
    auto& starts = r.recovery.relock_starts;
    auto& values = r.recovery.relock_values;
    std::size_t& n = r.recovery.relock_count;
    starts[n] = start;
    values[n] = static_cast<std::uint8_t>(bit);
    ++n;
    // The bits must follow each other a bit apart (the speed may change
    // meanwhile): one that does not starts the count afresh.
    const double period = clock.bit_period;
    if (n > 1 && std::fabs(starts[n - 1] - starts[n - 2] - period) > relock_spread * period) {
        starts[0] = starts[n - 1];
        values[0] = values[n - 1];
        n = 1;
    }
    if (n == relock_bits) {
        relock(r, clock, findings);
    }
}

}  // namespace

void start_file_reader(FileReader& r, double rate) {
    r = FileReader{};
    r.rate = rate;
}

CycleCues cycle_cues(const FileReader& r) {
    CycleCues cues;
    cues.hunting = r.phase == ReadPhase::hunting;
    cues.following = !r.recovery.lost || r.recovery.after_pause;
    cues.after_pause = r.recovery.after_pause;
    cues.nothing_since_pause = r.recovery.lost_seen == 0;
    return cues;
}

bool reader_lost(const FileReader& r) {
    return r.recovery.lost;
}

bool reader_in_pause(const FileReader& r) {
    return (r.phase == ReadPhase::name && r.in_file) || (r.recovery.after_pause && r.recovery.lost);
}

void read_bit(FileReader& r, BitClock& clock, const Bit& bit, const Findings& findings) {
    if (r.recovery.lost) {
        relock_bit(r, clock, findings, bit.value, bit.start, bit.end);
        return;
    }
    r.good_edge = bit.end;
    deliver_bit(r, clock, findings, bit.value, bit.start, bit.end, false);
}

void read_break(FileReader& r, const BitClock& clock, const Findings& findings) {
    if (r.phase != ReadPhase::hunting || !r.fragment_bits.empty()) {
        lose(r, clock, findings);
    }
}

CycleCues take_cycle_event(FileReader& r, BitClock& clock, const CycleEvent& event,
                           const Findings& findings) {
    switch (event.output) {
        case CycleOutput::bit:
            read_bit(r, clock, event.bit, findings);
            break;
        case CycleOutput::broken:
            read_break(r, clock, findings);
            break;
        case CycleOutput::pause_end:
            resume_after_pause(r, event.resume);
            break;
        case CycleOutput::nothing:
            break;
    }
    return cycle_cues(r);
}

// Whether the stream has been lost longer than the rest of the file takes.
CycleCues check_lost(FileReader& r, const BitClock& clock, double sample,
                     const Findings& findings) {
    if (!r.recovery.lost) {
        return cycle_cues(r);
    }
    const double waited =
        sample - (r.recovery.after_pause ? r.recovery.pause_end : r.recovery.lost_at);
    const double allowed =
        (r.recovery.after_pause
             ? 0
             : static_cast<double>(r.recovery.remaining_bits) * clock.bit_period) +
        lost_grace_seconds * r.rate;
    if (waited > allowed) {
        emit(r, clock, findings, TapeFault::signal_lost, r.recovery.lost_at);
    }
    return cycle_cues(r);
}

void resume_after_pause(FileReader& r, double resume) {
    r.recovery.relock_count = 0;
    r.recovery.lost_seen = 0;  // what was read before is the pause's noise
    r.recovery.pause_end = resume;
}

CycleCues read_quiet(FileReader& r, const BitClock& clock, double now, const Findings& findings) {
    // Silence makes no edges, and no broken half-cycle: the stream is lost
    // all the same.
    if (r.in_file && !r.recovery.lost && now - clock.last_edge > quiet_seconds * r.rate) {
        lose(r, clock, findings);
    }
    check_lost(r, clock, now, findings);
    if (r.pending_leader && r.phase == ReadPhase::hunting &&
        now / r.rate - r.pending_end > pending_report_seconds) {
        report_pending(r, findings);
    }
    return cycle_cues(r);
}

CycleCues finish_reading(FileReader& r, const BitClock& clock, double now,
                         const Findings& findings) {
    if (r.phase == ReadPhase::after_sum) {
        emit(r, clock, findings, r.sum_fault, r.good_edge);
    } else if (r.in_file) {
        // The recording ends inside the file: it was cut short, unless the
        // signal had already gone.
        if (r.recovery.lost || now - r.good_edge > quiet_seconds * r.rate) {
            emit(r, clock, findings, TapeFault::signal_lost,
                 r.recovery.lost ? r.recovery.lost_at : r.good_edge);
        } else {
            emit(r, clock, findings, TapeFault::cut_short, r.good_edge);
        }
    }
    report_pending(r, findings);
    report_fragment(r, findings);
    return cycle_cues(r);
}

bool reader_busy(const FileReader& r) {
    return r.phase != ReadPhase::hunting || r.pending_leader || !r.fragment_bits.empty();
}

double reader_leader_seconds(const FileReader& r) {
    if (r.pending_leader) {
        return r.pending_seconds;
    }
    if (r.phase == ReadPhase::hunting) {
        return seconds_at(r, r.fragment_start);
    }
    return seconds_at(r, r.leader_start);
}

}  // namespace kelm
