#include "distortions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelm {

namespace {

// row_recording calls render(file) without a rate, so the default rendering has to come out at
// this rate too: otherwise every frequency in hertz and every time in seconds in the table would
// be off by the ratio of the two.
constexpr double rate = distortion_rate;

// high_pass works in place; taking a copy and returning it turns the call into an expression that
// fits a one-line row.
Samples coupled(Samples s, double hz, int poles) {
    high_pass(s, rate, hz, poles);
    return s;
}

// Lowers the level to gain at 2 s, 3.5 s, 5 s and so on, as long as the dip begins before the end:
// a recording of 5 s gets two, at 2 and 3.5 s, and one of 2 s or less comes back unchanged. The
// gain is an amplitude ratio: 0.28 is -11 dB, 0.1 is -20 dB and 0.03 about -30 dB.
Samples dips(Samples s, double seconds, float gain) {
    const double length = static_cast<double>(s.size()) / rate;
    for (int k = 0; 2 + 1.5 * k < length; ++k) {
        dip(s, rate, 2 + 1.5 * k, seconds, gain);
    }
    return s;
}

// For rows whose distortion lies wholly in how the file is rendered: row_recording calls apply
// without a check, so such a row still needs a function there.
Samples same(Samples s) {
    return s;
}

// Turns every rising edge into a falling one, so that a cycle begins on the opposite side of zero.
Samples inverted(Samples s) {
    scale(s, -1);
    return s;
}

Samples channel(Samples s) {
    tape_channel(s, rate);
    return s;
}

Samples channel_inverted(Samples s) {
    return inverted(channel(std::move(s)));
}

// Square waves of other timings: lopsided halves whose duty wanders from 35
// to 65 % cycle to cycle; a long cycle 1.75 times the short one; the
// machine's own recordings.
Samples wandering(const TapeFile& file) {
    // Sets the duty range and the level alone; the lengths of the cycles stay at SquareTiming's
    // defaults.
    SquareTiming timing;
    timing.duty_from = 0.35;
    timing.duty_to = 0.65;
    timing.level = tape_level;
    return render_timed(file, rate, timing);
}

Samples long_of_1_75(const TapeFile& file) {
    SquareTiming timing;
    // A long half is 1.75 * 285 = 498.75 us, so a short cycle lasts 570 us and a long one 997.5
    // us. That is closer together than the usual ratio of two, and leaves less room for a
    // threshold between them.
    timing.short_high_us = timing.short_low_us = 285;
    timing.long_high_us = timing.long_low_us = 1.75 * 285;
    timing.level = tape_level;
    return render_timed(file, rate, timing);
}

Samples machine(const TapeFile& file) {
    return render_timed(file, rate, machine_timing());
}

Samples machine_one_byte_leader(const TapeFile& file) {
    // A copy, so the shorter leader stays in this rendering and the other rows with the machine's
    // timing keep theirs. The leader is short from the start here, where other rows cut it from
    // finished samples with shorten_leader.
    SquareTiming timing = machine_timing();
    timing.leader_bytes = 1;
    return render_timed(file, rate, timing);
}

// With the cutoff as a template argument each instance is a plain function that captures nothing,
// and can stand in a row like the other helpers. It is an int, so cutoffs are whole hertz.
template <int hz>
Samples low_pass_4_at(Samples s) {
    low_pass_4(s, rate, hz);
    return s;
}

}  // namespace

// Renders afresh on each call and keeps nothing between calls. A row without a maker gets render's
// default settings.
Samples row_recording(const Distortion& row, const TapeFile& file) {
    return row.apply(row.make != nullptr ? row.make(file) : render(file));
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Distortion; without it a failing case would show the object's bytes instead of the row's name.
void PrintTo(const Distortion& d, std::ostream* os) {
    *os << d.what;
}

const Distortion distortions[] = {
    {"plain", [](Samples s) { return s; }, 1, true},
    {"noise at 20 dB SNR",
     [](Samples s) {
         add_noise(s, 20, 1);
         return s;
     },
     1, true},
    {"DC offset of 30 percent",
     [](Samples s) {
         add_offset(s, 0.3F);
         return s;
     },
     1, true},
    {"gain 0.05",
     [](Samples s) {
         scale(s, 0.05F);
         return s;
     },
     1, true},
    {"gain 0.01",
     [](Samples s) {
         scale(s, 0.01F);
         return s;
     },
     1, true},
    {"inverted",
     [](Samples s) {
         scale(s, -1);
         return s;
     },
     1, true},
    {"low-pass at 3 kHz",
     [](Samples s) {
         low_pass(s, rate, 3000);
         return s;
     },
     1, true},
    {"speed 12 percent slow", [](Samples s) { return change_speed(s, 0.88); }, 1, true},
    {"speed 15 percent fast", [](Samples s) { return change_speed(s, 1.15); }, 1, true},
    {"sine drift of 5 percent", [](Samples s) { return drift_speed(s, rate, 0.05, 3); }, 1, true},
    // Flutter: the speed swings by a fifth ten times a second, several
    // percent between the name and the first bits after the pause.
    {"flutter of 20 percent", [](Samples s) { return drift_speed(s, rate, 0.2, 0.1); }, 3, true},
    {"hum of 50 Hz at 20 percent",
     [](Samples s) {
         add_hum(s, rate, 50, 0.2F * tape_level);
         return s;
     },
     1, true},
    {"fading to 10 percent",
     [](Samples s) {
         fade(s, 1, 0.1F);
         return s;
     },
     1, true},
    // A playback chain's AC coupling, alone and in a whole tape channel.
    // The rows from here on read every third listing (rendering and reading
    // each costs a few seconds for all of them).
    {"high-pass 1 pole 20 Hz", [](Samples s) { return coupled(std::move(s), 20, 1); }, 3, true},
    {"high-pass 1 pole 110 Hz", [](Samples s) { return coupled(std::move(s), 110, 1); }, 3, true},
    {"high-pass 1 pole 300 Hz", [](Samples s) { return coupled(std::move(s), 300, 1); }, 3, true},
    {"high-pass 2 poles 20 Hz", [](Samples s) { return coupled(std::move(s), 20, 2); }, 3, true},
    {"high-pass 2 poles 50 Hz", [](Samples s) { return coupled(std::move(s), 50, 2); }, 3, true},
    {"high-pass 2 poles 150 Hz", [](Samples s) { return coupled(std::move(s), 150, 2); }, 3, true},
    {"high-pass 2 poles 300 Hz", [](Samples s) { return coupled(std::move(s), 300, 2); }, 3, true},
    {"tape channel",
     [](Samples s) {
         tape_channel(s, rate);
         return s;
     },
     3, true},
    {"tape channel, clipped",
     [](Samples s) {
         tape_channel(s, rate);
         clip(s, 0.4F);
         return s;
     },
     3, true},
    {"tape channel, saturated",
     [](Samples s) {
         tape_channel(s, rate);
         saturate(s, 0.5F);
         return s;
     },
     3, true},
    {"tape channel, high-pass 2 poles 300 Hz, clipped",
     [](Samples s) {
         tape_channel(s, rate);
         high_pass(s, rate, 300, 2);
         clip(s, 0.3F);
         return s;
     },
     3, false},
    // A level change every 1.5 s from 2 s on, through leader, header and data.
    {"dips of 11 dB for 2 ms", [](Samples s) { return dips(std::move(s), 0.002, 0.28F); }, 3, true},
    // Clicks, hum, a short leader, samples that are not numbers.
    {"clicks, 3 a second",
     [](Samples s) {
         add_clicks(s, rate, 3);
         return s;
     },
     3, false},
    {"hum of 50 Hz at 100 percent",
     [](Samples s) {
         add_hum(s, rate, 50, tape_level);
         return s;
     },
     3, true},
    {"leader of 4 bytes", [](Samples s) { return shorten_leader(s, rate, 4); }, 3, true},
    {"leader of 1 byte", [](Samples s) { return shorten_leader(s, rate, 1); }, 3, true},
    {"inverted, leader of 1 byte",
     [](Samples s) {
         scale(s, -1);
         return shorten_leader(s, rate, 1);
     },
     3, true},
    // Level changes every 1.5 s from 2 s on, through leader, header and data.
    {"dips of 20 dB for 50 ms", [](Samples s) { return dips(std::move(s), 0.05, 0.1F); }, 3, true},
    {"dropouts to -30 dB for 2 ms", [](Samples s) { return dips(std::move(s), 0.002, 0.03F); }, 3,
     true},
    {"NaN and infinite samples",
     [](Samples s) {
         spoil_samples(s, 20000, 90001, std::nanf(""));
         spoil_samples(s, 50000, 130003, HUGE_VALF);
         return s;
     },
     3, true},
    {"old tape",
     [](Samples s) {
         // All at once: slow and drifting, dull, inverted, off centre, quiet, hissing.
         Samples t = drift_speed(change_speed(s, 0.92), rate, 0.03, 2);
         low_pass(t, rate, 3000);
         scale(t, -0.2F);
         add_offset(t, 0.05F);
         add_noise(t, 26, 2);
         return t;
     },
     1, true},
    {"hum of 60 Hz with harmonics at 100 percent",
     [](Samples s) {
         add_hum_harmonics(s, rate, 60, tape_level);
         return s;
     },
     3, true},
    // Lopsided halves, as on real cassettes: only whole cycles from the
    // edge that begins each cycle stay where they were recorded.
    {"duty wandering 35 to 65 percent", same, 3, true, wandering},
    {"duty wandering 35 to 65 percent, tape channel", channel, 3, false, wandering},
    {"long cycle 1.75 times the short", same, 3, true, long_of_1_75},
    {"inverted, duty wandering 35 to 65 percent", inverted, 3, true, wandering},
    {"inverted, duty wandering 35 to 65 percent, tape channel", channel_inverted, 3, false,
     wandering},
    {"inverted, long cycle 1.75 times the short", inverted, 3, true, long_of_1_75},
    // A dull tape: four poles.
    {"low-pass 4 poles at 1.2 kHz", low_pass_4_at<1200>, 3, true},
    {"low-pass 4 poles at 1.5 kHz", low_pass_4_at<1500>, 3, true},
    {"low-pass 4 poles at 1.8 kHz", low_pass_4_at<1800>, 3, true},
    {"clipped at 30 percent, off centre",
     [](Samples s) {
         tape_channel(s, rate);
         add_offset(s, 0.2F);
         clip(s, 0.3F);
         return s;
     },
     3, true},
    {"stereo head out of azimuth, mixed to mono",
     [](Samples s) {
         azimuth_mix(s, rate, 3300);
         return s;
     },
     3, true},
    {"dropouts to -30 dB for 5 ms", [](Samples s) { return dips(std::move(s), 0.005, 0.03F); }, 3,
     true},
    {"speed 200 percent", [](Samples s) { return change_speed(s, 2.0); }, 3, true},
    {"noise at 9 dB SNR",
     [](Samples s) {
         add_noise(s, 9, 5);
         return s;
     },
     3, true},
    // The machine's own timing: highs of fixed length, the saver's
    // bookkeeping in the lows.
    {"machine's timing", same, 3, true, machine},
    {"machine's timing, inverted", inverted, 3, true, machine},
    {"machine's timing, low-pass 4 poles at 1.2 kHz", low_pass_4_at<1200>, 3, true, machine},
    {"machine's timing, low-pass 4 poles at 1.8 kHz", low_pass_4_at<1800>, 3, true, machine},
    {"machine's timing, clicks, 3 a second",
     [](Samples s) {
         add_clicks(s, rate, 3);
         return s;
     },
     3, false, machine},
    {"machine's timing, tape channel without its phase shift",
     [](Samples s) {
         tape_channel_in_phase(s, rate);
         return s;
     },
     3, true, machine},
    {"machine's timing, tape channel", channel, 3, true, machine},
    {"machine's timing, tape channel, clipped",
     [](Samples s) {
         tape_channel(s, rate);
         clip(s, 0.4F);
         return s;
     },
     3, true, machine},
    {"machine's timing, tape channel, saturated",
     [](Samples s) {
         tape_channel(s, rate);
         saturate(s, 0.5F);
         return s;
     },
     3, true, machine},
    {"machine's timing, dips of 20 dB for 50 ms",
     [](Samples s) { return dips(std::move(s), 0.05, 0.1F); }, 3, true, machine},
    {"machine's timing, dropouts to -30 dB for 2 ms",
     [](Samples s) { return dips(std::move(s), 0.002, 0.03F); }, 3, true, machine},
    {"machine's timing, dropouts to -30 dB for 5 ms",
     [](Samples s) { return dips(std::move(s), 0.005, 0.03F); }, 3, true, machine},
    {"machine's timing, leader of 1 byte", same, 3, true, machine_one_byte_leader},
    {"machine's timing, flutter of 20 percent",
     [](Samples s) { return drift_speed(s, rate, 0.2, 0.1); }, 3, true, machine},
    // Torture: what a pulse-counting reader still reads. Each on every
    // ninth listing only: they cost more than most. (Of the bursts, a few
    // still turn a byte without a break in the reading: read where the
    // machine loads them.)
    {"bursts and thumps, 2 a second",
     [](Samples s) {
         add_bursts(s, rate, 2, 11);
         return s;
     },
     9, false, nullptr, true},
    {"tape channel, clipped at 30 percent of its peak",
     [](Samples s) {
         tape_channel(s, rate);
         float peak = 0;
         for (const float v : s) {
             peak = std::max(peak, std::fabs(v));
         }
         clip(s, 0.3F * peak);
         return s;
     },
     9, true},
    {"machine's timing, speed 200 percent", [](Samples s) { return change_speed(s, 2.0); }, 9, true,
     machine},
};

// Follows the table by itself when rows are added. As a constant expression it is set before any
// dynamic initialisation, so code that runs then can already use it.
const std::size_t distortion_count = sizeof distortions / sizeof distortions[0];

}  // namespace kelm
