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

// Even halves of an emulator's timing: 277.8 and 555.6 µs.
inline CycleHalves even_halves(bool is_short, std::size_t, bool) {
    const double half = is_short ? 277.8 : 555.6;
    return CycleHalves{half, half};
}

}  // namespace kelm
