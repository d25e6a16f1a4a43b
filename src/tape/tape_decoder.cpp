#include "tape/tape_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The filters' corners, in hertz, and the envelope's memory, in seconds. The
// bits' fundamentals lie near 0.9 and 1.9 kHz: the high-pass removes DC and
// the slow wander of the level, the low-pass some hiss above the edges.
constexpr double high_pass_hz = 20;
constexpr double low_pass_hz = 6000;
constexpr double envelope_seconds = 0.01;
// An edge is taken where the signal has swung past this share of its recent
// peak level on the other side of zero: noise near zero makes no edges. Each
// side has its own peak, as the high-pass leaves the level off centre for a
// while after a steady stretch such as the pause.
constexpr float hysteresis = 0.3F;

// Half-cycle lengths the estimate may take, in µs: 270 µs from 45 % to 220 %
// of its speed; a recording starts from the middle of the loader's window.
constexpr double min_short_us = 120;
constexpr double max_short_us = 600;
constexpr double first_short_us = 285;
// The pause after the name, or a slow recording's long half-cycle, may last
// up to here (the loader itself gives up after about 31 ms).
constexpr double pause_limit_us = 40000;
// How fast the estimate follows each half-cycle read (1/8 of the difference).
constexpr double follow = 0.125;
// While hunting, the estimate is this low quantile of the latest half-cycles:
// in the leader (0x80: 20 short and 14 long halves a byte) it is a short one.
constexpr std::size_t quantile_rank = 4;

// A leader this long, then this many sync bytes, start a file: noise or a
// program's data do not look like it.
constexpr std::size_t min_leader = 16;
constexpr std::size_t min_sync = 3;

// Where in a bit the next cycle falls. A bit is a short cycle, then two
// more short cycles for a 1 or one long cycle for a 0; after a long cycle a
// bit always begins, which keeps bits in step.
enum CyclePhase { bit_start, first_cycle, one_cycle };

enum ReadPhase { hunting, leader, sync, name, addresses, data, checksum };

double seconds_at(const TapeDecoder& decoder, double sample) {
    return sample / decoder.rate;
}

void hunt(TapeDecoder& decoder) {
    decoder.phase = hunting;
    decoder.bits = 0;
}

void emit(TapeDecoder& decoder, TapeFault fault) {
    decoder.current.fault = fault;
    decoder.current.end_seconds = seconds_at(decoder, decoder.last_edge);
    if (fault == TapeFault::cut_short) {
        decoder.current.fault_seconds = seconds_at(decoder, decoder.good_edge);
    }
    decoder.found.push_back(std::move(decoder.current));
    decoder.current = FoundFile{};
    hunt(decoder);
}

void begin_file(TapeDecoder& decoder, std::uint8_t type) {
    decoder.current = FoundFile{};
    decoder.current.file.type = type;
    decoder.current.seconds = decoder.leader_seconds;
    decoder.phase = name;
}

void read_addresses(TapeDecoder& decoder) {
    const auto& a = decoder.addresses;
    const auto start = static_cast<std::uint16_t>(a[0] | a[1] << 8);
    decoder.end = static_cast<std::uint16_t>(a[2] | a[3] << 8);
    decoder.current.file.start = start;
    decoder.sum = static_cast<std::uint16_t>(a[0] + a[1] + a[2] + a[3]);
    if (decoder.end < start) {
        emit(decoder, TapeFault::bad_addresses);
        return;
    }
    decoder.current.expected_size = decoder.end - start;
    decoder.current.file.data.reserve(decoder.current.expected_size);
    decoder.count = 0;
    decoder.phase = decoder.end == start ? checksum : data;
}

void on_byte(TapeDecoder& decoder, std::uint8_t byte) {
    switch (decoder.phase) {
        case leader:
            // Any number of 0x80, then the sync bytes.
            if (byte == leader_byte) {
                ++decoder.count;
            } else if (byte == sync_byte && decoder.count >= min_leader) {
                decoder.phase = sync;
                decoder.count = 1;
            } else {
                hunt(decoder);
            }
            break;
        case sync:
            // The first byte after the sync bytes is the file's type.
            if (byte == sync_byte) {
                ++decoder.count;
            } else if (decoder.count >= min_sync) {
                begin_file(decoder, byte);
            } else {
                hunt(decoder);
            }
            break;
        case name:
            // Up to 17 bytes and 0x00; the loader gives up on a longer name.
            if (byte == name_end) {
                decoder.phase = addresses;
                decoder.count = 0;
            } else if (decoder.current.file.name.size() == max_name_length) {
                hunt(decoder);
            } else {
                decoder.current.file.name.push_back(static_cast<char>(byte));
            }
            break;
        case addresses:
            // Start and exclusive end, low bytes first.
            decoder.addresses[decoder.count++] = byte;
            if (decoder.count == decoder.addresses.size()) {
                read_addresses(decoder);
            }
            break;
        case data:
            decoder.current.file.data.push_back(byte);
            decoder.sum = static_cast<std::uint16_t>(decoder.sum + byte);
            if (decoder.current.file.data.size() == decoder.current.expected_size) {
                decoder.phase = checksum;
                decoder.count = 0;
            }
            break;
        case checksum:
            // Low byte first.
            if (decoder.count++ == 0) {
                decoder.recorded_sum = byte;
            } else {
                decoder.recorded_sum = static_cast<std::uint16_t>(decoder.recorded_sum | byte << 8);
                emit(decoder, decoder.recorded_sum == decoder.sum ? TapeFault::none
                                                                  : TapeFault::checksum_error);
            }
            break;
        default:
            break;
    }
}

void on_bit(TapeDecoder& decoder, unsigned bit) {
    decoder.good_edge = decoder.last_edge;
    decoder.bits = ((decoder.bits << 1) | bit) & 0xFF;
    if (decoder.phase == hunting) {
        // The leader's 0x80 shows where bytes begin.
        if (decoder.bits == leader_byte) {
            decoder.phase = leader;
            decoder.count = 1;
            decoder.bit_count = 0;
            // It began 8 bits (48 short halves) ago.
            decoder.leader_seconds =
                seconds_at(decoder, std::max(0.0, decoder.last_edge - 8 * 6 * decoder.short_half));
        }
        return;
    }
    if (++decoder.bit_count == 8) {
        decoder.bit_count = 0;
        on_byte(decoder, static_cast<std::uint8_t>(decoder.bits));
    }
}

// A half-cycle that does not fit where it falls.
void on_broken_bit(TapeDecoder& decoder) {
    if (decoder.phase >= name) {
        emit(decoder, TapeFault::cut_short);
    } else if (decoder.phase != hunting) {
        hunt(decoder);
    }
}

// Bits from the stream of short and long cycles.
void on_cycle(TapeDecoder& decoder, bool is_short) {
    switch (decoder.cycle_phase) {
        case bit_start:
            decoder.cycle_phase = is_short ? first_cycle : bit_start;
            if (!is_short) {
                on_broken_bit(decoder);  // a long cycle cannot begin a bit
            }
            break;
        case first_cycle:
            decoder.cycle_phase = is_short ? one_cycle : bit_start;
            if (!is_short) {
                on_bit(decoder, 0);
            }
            break;
        default:
            decoder.cycle_phase = bit_start;
            if (is_short) {
                on_bit(decoder, 1);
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

// Half-cycles are paired into cycles, and a cycle is called short or long by
// its whole length: an uneven duty cycle, or a level left off centre, makes
// one half longer and the other shorter by as much.
void on_edge(TapeDecoder& decoder, double time) {
    const double length = time - decoder.last_edge;
    decoder.last_edge = time;
    if (decoder.phase == hunting) {
        hunt_estimate(decoder, length);
    }
    const double estimate = decoder.short_half;
    // The pause after the name lengthens its last half-cycle.
    const double longest = decoder.phase == name ? decoder.pause_limit : 3.3 * estimate;
    if (length < 0.4 * estimate || length > longest) {
        on_broken_half(decoder);
        return;
    }
    if (!decoder.second_half) {
        decoder.first_half = length;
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
        on_broken_bit(decoder);
        return;
    }
    decoder.second_half = false;
    if (decoder.phase != hunting && cycle < 5.5 * estimate) {
        const double half = is_short ? cycle / 2 : cycle / 4;
        decoder.short_half =
            std::clamp(estimate + (half - estimate) * follow, decoder.min_short, decoder.max_short);
    }
    on_cycle(decoder, is_short);
}

double crossing(std::int64_t index, float before, float after) {
    // Where the line between the two samples meets zero.
    return static_cast<double>(index - 1) + before / (before - after);
}

}  // namespace

void start_decoder(TapeDecoder& decoder, double rate) {
    decoder = TapeDecoder{};
    decoder.rate = rate;
    const double two_pi = 2 * 3.14159265358979323846;
    decoder.high_pass = static_cast<float>(1 - std::exp(-two_pi * high_pass_hz / rate));
    // At low rates the rate itself limits the band, and a filter would shift
    // each edge by how far the samples before it had settled.
    decoder.low_pass = rate < 4 * low_pass_hz
                           ? 1.0F
                           : static_cast<float>(1 - std::exp(-two_pi * low_pass_hz / rate));
    decoder.envelope_decay = static_cast<float>(std::exp(-1 / (envelope_seconds * rate)));
    const double per_us = rate / 1e6;
    decoder.min_short = min_short_us * per_us;
    decoder.max_short = max_short_us * per_us;
    decoder.short_half = first_short_us * per_us;
    decoder.pause_limit = pause_limit_us * per_us;
    decoder.cycle_phase = bit_start;
    decoder.phase = hunting;
}

void decode_samples(TapeDecoder& decoder, const float* samples, std::size_t count,
                    std::size_t stride) {
    // The per-sample state lives in locals; edges are rare.
    float dc = decoder.dc;
    float filtered = decoder.filtered;
    float peak_high = decoder.peak_high;
    float peak_low = decoder.peak_low;
    bool high = decoder.high;
    const float high_pass = decoder.high_pass;
    const float low_pass = decoder.low_pass;
    const float decay = decoder.envelope_decay;
    const std::int64_t base = decoder.samples_seen;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = samples[i * stride];
        dc += (x - dc) * high_pass;
        const float y = filtered + ((x - dc) - filtered) * low_pass;
        peak_high = std::max(y, peak_high * decay);
        peak_low = std::max(-y, peak_low * decay);
        if (high) {
            if (y < 0.0F && filtered >= 0.0F) {
                decoder.down_crossing = crossing(base + static_cast<std::int64_t>(i), filtered, y);
            }
            if (y < -hysteresis * peak_low) {
                high = false;
                on_edge(decoder, decoder.down_crossing);
            }
        } else {
            if (y >= 0.0F && filtered < 0.0F) {
                decoder.up_crossing = crossing(base + static_cast<std::int64_t>(i), filtered, y);
            }
            if (y > hysteresis * peak_high) {
                high = true;
                on_edge(decoder, decoder.up_crossing);
            }
        }
        filtered = y;
    }
    // Long silences would otherwise decay into slow subnormal numbers.
    constexpr float tiny = 1e-30F;
    decoder.dc = std::fabs(dc) < tiny ? 0 : dc;
    decoder.filtered = std::fabs(filtered) < tiny ? 0 : filtered;
    decoder.peak_high = std::max(peak_high, tiny);
    decoder.peak_low = std::max(peak_low, tiny);
    decoder.high = high;
    decoder.samples_seen = base + static_cast<std::int64_t>(count);
}

void finish_decoder(TapeDecoder& decoder) {
    if (decoder.phase >= name) {
        emit(decoder, TapeFault::cut_short);
    }
}

double decoder_seconds(const TapeDecoder& decoder) {
    return static_cast<double>(decoder.samples_seen) / decoder.rate;
}

bool decoder_busy(const TapeDecoder& decoder) {
    return decoder.phase != hunting;
}
