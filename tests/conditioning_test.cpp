#include "tape/conditioning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "tape_signal.h"

namespace kelm {

namespace {

constexpr double two_pi = 2 * 3.14159265358979323846;

// The working samples of count input samples, fed in blocks of block (every
// stride-th sample), with those the filter held back at the end.
std::vector<float> condition(const float* samples, std::size_t count, double rate,
                             std::size_t block, std::size_t stride = 1) {
    Conditioner conditioner;
    start_conditioner(conditioner, rate);
    std::vector<float> working;
    for (std::size_t at = 0; at < count; at += block) {
        const float* from = samples + at * stride;
        std::size_t left = std::min(block, count - at);
        while (left > 0) {
            const Conditioned stretch = condition_stretch(conditioner, from, left, stride);
            const float* made = conditioned_samples(conditioner);
            working.insert(working.end(), made, made + stretch.made);
            from += stretch.used * stride;
            left -= stretch.used;
        }
    }
    const std::size_t rest = flush_conditioner(conditioner);
    const float* made = conditioned_samples(conditioner);
    working.insert(working.end(), made, made + rest);
    return working;
}

std::vector<float> condition(const Samples& samples, double rate, std::size_t block = 4096) {
    return condition(samples.data(), samples.size(), rate, block);
}

Samples sine(double rate, double hz, float amplitude, double seconds) {
    Samples samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] =
            amplitude * static_cast<float>(std::sin(two_pi * hz * static_cast<double>(n) / rate));
    }
    return samples;
}

// The largest size of the working samples from the seconds-th second on.
float peak_after(const std::vector<float>& working, double working_rate, double seconds) {
    float peak = 0;
    for (auto n = static_cast<std::size_t>(seconds * working_rate); n < working.size(); ++n) {
        peak = std::max(peak, std::fabs(working[n]));
    }
    return peak;
}

struct RateCase {
    double rate;
    std::size_t factor;  // the largest power of two, at most 8, that leaves 22,050 Hz or more
};

class ConditioningRate : public testing::TestWithParam<RateCase> {};

TEST_P(ConditioningRate, AveragesDownToTheWorkingRate) {
    const RateCase& c = GetParam();
    Conditioner conditioner;
    start_conditioner(conditioner, c.rate);
    const WorkingRate& working = conditioner.working;
    EXPECT_EQ(working.factor, c.factor);
    EXPECT_EQ(working.scale, 1.0F / static_cast<float>(c.factor));
    // Working sample n stands for input samples n * factor to
    // n * factor + factor - 1: it lies in their middle.
    const auto factor = static_cast<double>(c.factor);
    EXPECT_EQ(input_position(working, 0), (factor - 1) / 2);
    EXPECT_EQ(input_position(working, 10), 10 * factor + (factor - 1) / 2);
    EXPECT_EQ(input_position(working, 2.5), 2.5 * factor + (factor - 1) / 2);
    // As many working samples as whole groups.
    const Samples samples = sine(c.rate, 1000, 0.5F, 0.1);
    EXPECT_EQ(condition(samples, c.rate).size(), samples.size() / c.factor);
}

INSTANTIATE_TEST_SUITE_P(Rates, ConditioningRate,
                         testing::Values(RateCase{8000, 1}, RateCase{22050, 1}, RateCase{32000, 1},
                                         RateCase{44100, 2}, RateCase{48000, 2}, RateCase{96000, 4},
                                         RateCase{176400, 8}, RateCase{192000, 8},
                                         RateCase{384000, 8}));

// A sample that no recording holds (not a number, infinite, beyond a
// million) reads exactly as silence, in a group averaged or alone.
TEST(Conditioning, SamplesThatAreNoNumbersReadAsSilence) {
    for (const double rate : {22050.0, 44100.0}) {
        Samples spoilt = sine(rate, 1200, 0.5F, 0.3);
        Samples silent = spoilt;
        const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e7F, -1e7F};
        for (std::size_t k = 0; k < 5; ++k) {
            const std::size_t at = 1000 + 777 * k;
            spoilt[at] = bad[k];
            silent[at] = 0;
        }
        const std::vector<float> read = condition(spoilt, rate);
        for (const float sample : read) {
            ASSERT_TRUE(std::isfinite(sample)) << rate;
        }
        EXPECT_EQ(read, condition(silent, rate)) << rate;
    }
}

// The high-pass takes out DC and hum at 50 Hz (a second-order Butterworth
// at 200 Hz leaves (50/200)^2, -24 dB, of it); the bits' band, 0.9 to
// 1.9 kHz, passes within 1 dB; at 44.1 kHz the averaging and the low-pass
// (one pole at 6 kHz) take hiss at 8 kHz down by 3 dB and more.
TEST(Conditioning, TakesOutDcAndHumAndKeepsTheBits) {
    constexpr double rate = 44100;
    constexpr double working_rate = rate / 2;
    EXPECT_LT(peak_after(condition(Samples(22050, 0.5F), rate), working_rate, 0.4), 1e-3F);
    EXPECT_LT(peak_after(condition(sine(rate, 50, 0.5F, 1), rate), working_rate, 0.5),
              0.5F * 0.08F);
    for (const double hz : {900.0, 1900.0}) {
        const float peak =
            peak_after(condition(sine(rate, hz, 0.5F, 0.3), rate), working_rate, 0.1);
        EXPECT_GT(peak, 0.5F * 0.89F) << hz;
        EXPECT_LT(peak, 0.5F * 1.01F) << hz;
    }
    EXPECT_LT(peak_after(condition(sine(rate, 8000, 0.5F, 0.3), rate), working_rate, 0.1),
              0.5F * 0.71F);
}

// Where the level drops at once, the filter goes on from the new level.
// Over a long half-cycle the high-pass lets a square wave droop (at 200 Hz,
// by a good part of its level), so that its state at each edge holds that
// much of the old level, and would swamp a signal dropped out to -30 dB
// for a millisecond or more. A square wave of twelve samples a half-cycle
// at 22,050 Hz (a long half-cycle of a bit) drops out so in the middle of a
// high half-cycle: the conditioned signal keeps the square wave's side of
// zero at every sample but those next to an edge.
TEST(Conditioning, ALevelThatDropsKeepsItsSides) {
    constexpr double rate = 22050;
    constexpr std::size_t half = 12;
    Samples square(static_cast<std::size_t>(0.4 * rate));
    const std::size_t drop = 2 * half * 250 + half / 2;
    const auto high = [](std::size_t n) { return (n / half) % 2 == 0; };
    for (std::size_t n = 0; n < square.size(); ++n) {
        const float level = n < drop ? 1.0F : 0.03F;
        square[n] = high(n) ? level : -level;
    }
    const std::vector<float> working = condition(square, rate);
    ASSERT_EQ(working.size(), square.size());
    std::size_t wrong = 0;
    for (auto n = static_cast<std::size_t>(0.05 * rate); n < square.size(); ++n) {
        const std::size_t in_half = n % half;
        if (in_half == 0 || in_half == half - 1) {
            continue;  // next to an edge, which the filters move by a fraction of a sample
        }
        wrong += (working[n] > 0) != high(n);
    }
    EXPECT_EQ(wrong, 0u);
}

// Whether two conditionings agree: sample for sample, but for the filter's
// history, set to zero below 1e-30 wherever a stretch ends (so that silence
// does not slow the filter down).
testing::AssertionResult same_samples(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) {
        return testing::AssertionFailure() << a.size() << " samples against " << b.size();
    }
    for (std::size_t n = 0; n < a.size(); ++n) {
        if (std::fabs(a[n] - b[n]) > 1e-29F) {
            return testing::AssertionFailure()
                   << "sample " << n << ": " << a[n] << " against " << b[n];
        }
    }
    return testing::AssertionSuccess();
}

// How the input is cut into blocks changes no sample: through groups split
// between blocks (odd block sizes), and through the level's drops (dips of
// 20 dB), at rates averaged by 1, 2 and 4.
TEST(Conditioning, IsTheSameInAnyBlocks) {
    TapeFile file;
    file.type = 0xF0;
    file.name = "STEPS";
    file.start = 0x7AE9;
    for (std::size_t i = 0; i < 300; ++i) {
        file.data.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
    for (const int at_rate : {22050, 44100, 96000}) {
        EncoderSettings settings;
        settings.rate = at_rate;
        Samples samples = render(file, settings);
        const double length = static_cast<double>(samples.size()) / at_rate;
        for (int k = 0; 1.2 + 0.7 * k < length; ++k) {
            dip(samples, at_rate, 1.2 + 0.7 * k, 0.05, 0.1F);
        }
        const std::vector<float> once = condition(samples, at_rate, samples.size());
        EXPECT_EQ(once.size(), samples.size() / static_cast<std::size_t>(at_rate / 22050))
            << at_rate;
        for (const std::size_t block :
             {std::size_t{1}, std::size_t{333}, std::size_t{1001}, std::size_t{65536}}) {
            EXPECT_TRUE(same_samples(condition(samples, at_rate, block), once))
                << at_rate << " Hz, blocks of " << block;
        }
    }
}

// Every stride-th sample, as one channel of interleaved frames.
TEST(Conditioning, StrideTakesOneChannel) {
    constexpr double rate = 44100;
    const Samples left = sine(rate, 1500, 0.5F, 0.2);
    Samples frames;
    for (const float sample : left) {
        frames.push_back(sample);
        frames.push_back(-1.0F);
        frames.push_back(std::numeric_limits<float>::quiet_NaN());
    }
    EXPECT_EQ(condition(frames.data(), left.size(), rate, 1000, 3), condition(left, rate, 1000));
}

}  // namespace

}  // namespace kelm
