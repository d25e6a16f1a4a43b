// What a cycle stage (the half-cycle or the whole-cycle reading) makes of
// the edges it is given, collected for the tests that compare it with what
// the edges hold; and recordings made cycle by cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tape/cycles.h"
#include "tape/tape_format.h"

namespace kelm {

struct Reading {
    std::vector<Bit> bits;
    std::size_t breaks = 0;
    std::vector<double> resumes;  // where the bits begin after a pause
};

// The cues of a file reader inside a file read well.
inline CycleCues reading_a_file() {
    CycleCues cues;
    cues.hunting = false;
    cues.following = true;
    return cues;
}

// The values of the bits read.
inline std::vector<unsigned> values(const Reading& reading) {
    std::vector<unsigned> bits;
    for (const Bit& bit : reading.bits) {
        bits.push_back(bit.value);
    }
    return bits;
}

inline void take(Reading& reading, const CycleEvent& event) {
    switch (event.output) {
        case CycleOutput::bit:
            reading.bits.push_back(event.bit);
            break;
        case CycleOutput::broken:
            ++reading.breaks;
            break;
        case CycleOutput::pause_end:
            reading.resumes.push_back(event.resume);
            break;
        default:
            break;
    }
}

// Edges of cycles from an edge at start on, for a cycle stage to read: each
// cycle turns at share of its length and ends with an edge of the kind it
// began with (rising, or where the chain inverts, falling). Lengths are in
// samples, or in another unit of scale samples (µs: rate / 1e6).
struct EdgeTrain {
    std::vector<Edge> edges;
    double time = 0;  // the last edge's, in samples
    double scale = 1;
    bool rising = true;  // the edge that begins each cycle
};

inline EdgeTrain edge_train(double start, double scale = 1, bool rising = true) {
    EdgeTrain e;
    e.scale = scale;
    e.rising = rising;
    e.time = start * scale;
    e.edges.push_back(Edge{e.time, rising});
    return e;
}

// One half-cycle of length: the next edge, of the other kind.
inline void add_half(EdgeTrain& e, double length) {
    e.time += length * e.scale;
    e.edges.push_back(Edge{e.time, !e.edges.back().rising});
}

inline void add_cycle(EdgeTrain& e, double cycle, double share = 0.5) {
    e.edges.push_back(Edge{e.time + share * cycle * e.scale, !e.rising});
    e.time += cycle * e.scale;
    e.edges.push_back(Edge{e.time, e.rising});
}

// A bit as the format has it: a short cycle, then two more for a 1 or a
// long one for a 0.
inline void add_bit(EdgeTrain& e, unsigned bit, double short_cycle, double long_cycle) {
    add_cycle(e, short_cycle);
    if (bit != 0) {
        add_cycle(e, short_cycle);
        add_cycle(e, short_cycle);
    } else {
        add_cycle(e, long_cycle);
    }
}

inline void add_byte(EdgeTrain& e, std::uint8_t byte, double short_cycle, double long_cycle) {
    for (int k = 7; k >= 0; --k) {
        add_bit(e, (byte >> k) & 1U, short_cycle, long_cycle);
    }
}

}  // namespace kelm

namespace kelm {

// Recordings made cycle by cycle, for the tests that need a signal no
// encoder writes (steeply lopsided halves, bits lost or doubled).

// The bits of a file as recorded, most significant first, and the bit after
// which the pause follows (the name's 0x00).
struct TapeBits {
    std::vector<unsigned> bits;
    std::size_t pause_after = 0;
};

inline TapeBits tape_bits(const TapeFile& file) {
    std::size_t name_end = 0;
    const std::vector<std::uint8_t> bytes = tape_bytes(file, name_end);
    TapeBits t;
    for (const std::uint8_t byte : bytes) {
        for (int k = 7; k >= 0; --k) {
            t.bits.push_back(byte >> k & 1U);
        }
    }
    t.pause_after = 8 * name_end + 7;
    return t;
}

// The halves of a cycle, in µs: the first (high, the machine's) and the
// second, for a short or a long cycle whose place is given (index: the
// cycle's bit; after_pause: the bit comes after the pause).
struct CycleHalves {
    double first_us = 0;
    double second_us = 0;
};
using CycleShape = std::function<CycleHalves(bool is_short, std::size_t bit, bool after_pause)>;

// Square waves of levels ±level from the cycles of bits, half a second of
// silence around them, a pause of pause_us of steady low after the bit
// pause_after, at rate.
inline std::vector<float> render_cycles(const TapeBits& t, double rate, const CycleShape& shape,
                                        double pause_us = 3000, float level = 0.6F) {
    std::vector<float> out(static_cast<std::size_t>(rate / 2), 0.0F);
    double time = 0.5;
    const auto span = [&](double us, float value) {
        time += us / 1e6;
        while (static_cast<double>(out.size()) < time * rate) {
            out.push_back(value);
        }
    };
    const auto cycle = [&](bool is_short, std::size_t bit) {
        const CycleHalves h = shape(is_short, bit, bit > t.pause_after);
        span(h.first_us, level);
        span(h.second_us, -level);
    };
    for (std::size_t i = 0; i < t.bits.size(); ++i) {
        cycle(true, i);
        if (t.bits[i] != 0) {
            cycle(true, i);
            cycle(true, i);
        } else {
            cycle(false, i);
        }
        if (i == t.pause_after) {
            span(pause_us, -level);
        }
    }
    span(500000, 0);
    return out;
}

// A real cassette's cycles, as measured on an old commercial tape: short
// cycles of 540 to 660 µs whose first half lies near 270 or near 400 µs
// (from 245 to 295 or 380 to 420, at least 200 µs each), long cycles of 960
// to 1,080 µs whose second half is 585 to 700 µs. Only the edge that begins
// each cycle lies where the machine put it. A small generator of its own,
// so that the spread is the same in every build.
struct CassetteCycles {
    std::uint32_t state = 1;
    double next(double from, double to) {
        state = state * 1664525U + 1013904223U;
        return from + (to - from) * static_cast<double>(state >> 8) / double{1U << 24};
    }
    CycleHalves cycle(bool is_short) {
        if (is_short) {
            const double us = next(540, 660);
            const double half = next(0, 1) < 0.5 ? next(245, 295) : next(380, 420);
            const double first = half < 200 ? 200 : half > us - 200 ? us - 200 : half;
            return CycleHalves{first, us - first};
        }
        const double us = next(960, 1080);
        const double second = next(585, 700);
        return CycleHalves{us - second, second};
    }
};

// Even halves of an emulator's timing: 277.8 and 555.6 µs.
inline CycleHalves even_halves(bool is_short, std::size_t, bool) {
    const double half = is_short ? 277.8 : 555.6;
    return CycleHalves{half, half};
}

}  // namespace kelm
