/*
 * Makes test recordings and reads them back. A listing is converted to an image, the image becomes
 * a TapeFile, and either the encoder (render) or a hand-built square wave (render_timed) turns
 * that into Samples. The distortions then change the samples in place, while those that alter the
 * length return a new vector; they can be chained in any order, and decode runs the result through
 * the decoder. Randomness comes from explicit seeds, and filter state lives inside each call, so
 * no state passes from one call to the next.
 */
#include "tape_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "driver/command_line.h"
#include "driver/conversion.h"
#include "os/files.h"
#include "test_io.h"

namespace kelm {

namespace {

constexpr double two_pi = 2 * 3.14159265358979323846;

std::vector<std::uint8_t> convert_file(const std::filesystem::path& path) {
    std::FILE* input = open_input(path.u8string());
    std::FILE* output = scratch_stream();
    EXPECT_EQ(convert(input, output, make_name_field(path.filename().string())), SourceStatus::ok);
    std::fclose(input);
    // A stream opened for update must be repositioned between writing and reading; this also goes
    // back to the first byte.
    std::rewind(output);
    std::vector<std::uint8_t> image;
    // An int, so that a 0xFF byte in the image stays distinct from EOF.
    int c = 0;
    while ((c = std::fgetc(output)) != EOF) {
        image.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(output);
    return image;
}

// The listings of a set, in name order.
std::vector<std::filesystem::path> listing_paths(ListingSet set) {
    const std::filesystem::path folder = set == ListingSet::fixtures ? FIXTURES_DIR : LISTINGS_DIR;
    std::vector<std::filesystem::path> paths;
    // directory_iterator throws on a folder that does not exist; with this check a missing folder
    // gives an empty list instead.
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".bas") {
                paths.push_back(entry.path());
            }
        }
    }
    // Directory iteration has no specified order, so sorting is what keeps the listings, and the
    // sample taken by stride, the same between runs.
    std::sort(paths.begin(), paths.end());
    if (set == ListingSet::fixtures) {
        EXPECT_FALSE(paths.empty()) << "no listings at " << folder;
    }
    return paths;
}

}  // namespace

std::vector<ListingText> listing_texts(ListingSet set) {
    std::vector<ListingText> texts;
    for (const std::filesystem::path& path : listing_paths(set)) {
        // Binary mode keeps line ends as they are stored, on Windows too.
        std::ifstream file(path, std::ios::binary);
        texts.push_back({path.filename().string(), {std::istreambuf_iterator<char>(file), {}}});
    }
    return texts;
}

std::vector<ListingImage> listing_images(ListingSet set) {
    const std::vector<std::filesystem::path> paths = listing_paths(set);
    // Under the sanitizers, which slow the decoder twentyfold, a sample of
    // the shared listings keeps the run short.
    const std::size_t stride = set == ListingSet::fixtures ? 1 : TAPE_LISTING_STRIDE;
    std::vector<ListingImage> images;
    // With a stride of 8 and 20 paths this converts numbers 0, 8 and 16. The stride must be at
    // least 1 for the loop to advance.
    for (std::size_t i = 0; i < paths.size(); i += stride) {
        images.push_back({paths[i].filename().string(), convert_file(paths[i])});
    }
    return images;
}

TapeFile tape_file_of(const std::vector<std::uint8_t>& image) {
    TapeFile file;
    // EXPECT records a failure but does not stop the test, so the file is returned even when the
    // image was refused.
    EXPECT_EQ(image_to_tape_file(image.data(), image.size(), file), ImageProblem::none);
    return file;
}

Samples render(const TapeFile& file, const EncoderSettings& settings) {
    TapeEncoder encoder;
    start_encoder(encoder, file, settings);
    // The length is known only after start_encoder has set total_samples.
    Samples samples(encoder.total_samples);
    const std::size_t written = encode_samples(encoder, samples.data(), samples.size());
    EXPECT_EQ(written, samples.size());
    // A second call must yield nothing, which shows that total_samples was the true length and not
    // merely the size of the buffer.
    EXPECT_EQ(encode_samples(encoder, samples.data(), samples.size()), 0u);
    return samples;
}

std::vector<FoundFile> decode(const Samples& samples, double rate, std::size_t block) {
    TapeDecoder decoder;
    start_decoder(decoder, rate);
    // The last block may be shorter: 10000 samples in blocks of 4096 go in as 4096, 4096 and 1808.
    // A block of 0 would never advance.
    for (std::size_t at = 0; at < samples.size(); at += block) {
        decode_samples(decoder, samples.data() + at, std::min(block, samples.size() - at));
    }
    finish_decoder(decoder);
    return decoder.found;
}

void add_noise(Samples& samples, double snr_db, unsigned seed) {
    std::mt19937 generator(seed);
    // The reference is the fixed tape_level, not the power measured in samples, so a recording
    // scaled beforehand ends up with a different real ratio. At 20 dB the noise has a hundredth of
    // the power, a deviation of a tenth of tape_level.
    const double power = tape_level * tape_level;
    std::normal_distribution<float> noise(
        0.0F, static_cast<float>(std::sqrt(power / std::pow(10, snr_db / 10))));
    for (float& sample : samples) {
        sample += noise(generator);
    }
}

void add_offset(Samples& samples, float offset) {
    for (float& sample : samples) {
        sample += offset;
    }
}

void scale(Samples& samples, float gain) {
    for (float& sample : samples) {
        sample *= gain;
    }
}

void low_pass(Samples& samples, double rate, double corner_hz) {
    // The bilinear transform of a Butterworth pair of poles.
    const double w = two_pi * corner_hz / rate;
    // A Q of sqrt(0.5) is what makes the pair Butterworth. The coefficients below are divided by
    // a0, and their sum gives a gain of exactly 1 for a constant signal, so an offset passes
    // unchanged.
    const double alpha = std::sin(w) / (2 * std::sqrt(0.5));
    const double a0 = 1 + alpha;
    const double b0 = (1 - std::cos(w)) / 2 / a0;
    const double b1 = (1 - std::cos(w)) / a0;
    const double a1 = -2 * std::cos(w) / a0;
    const double a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& sample : samples) {
        const double x = sample;
        const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        // The older value moves first; in the other order both delays would hold the same sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = static_cast<float>(y);
    }
}

void add_hum(Samples& samples, double rate, double hz, float level) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] +=
            level * static_cast<float>(std::sin(two_pi * hz * static_cast<double>(i) / rate));
    }
}

void fade(Samples& samples, float from, float to) {
    const double n = static_cast<double>(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The gain starts at from and ends one step short of to, since i / n stays below 1.
        samples[i] *= from + (to - from) * static_cast<float>(static_cast<double>(i) / n);
    }
}

namespace {

// Reads samples at the positions a wandering playback reaches.
template <typename Step>
Samples resample(const Samples& samples, Step step) {
    Samples out;
    // Room for playback down to 0.8 of the speed; slower playback only costs a reallocation.
    out.reserve(samples.size() * 5 / 4);
    double position = 0;
    // The bound guarantees that samples[at + 1] exists, and it turns an empty input into an empty
    // output. i counts output samples, not input positions.
    for (std::size_t i = 0; position + 1 < static_cast<double>(samples.size()); ++i) {
        const auto at = static_cast<std::size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(at));
        out.push_back(samples[at] + (samples[at + 1] - samples[at]) * fraction);
        position += step(i);
    }
    return out;
}

}  // namespace

// At 0.88 each output sample moves 0.88 input samples on, so 1000 samples become about 1136.
Samples change_speed(const Samples& samples, double speed) {
    return resample(samples, [speed](std::size_t) { return speed; });
}

// The sine runs on output time, so period is measured in seconds of the finished recording.
Samples drift_speed(const Samples& samples, double rate, double depth, double period) {
    return resample(samples, [=](std::size_t i) {
        return 1 + depth * std::sin(two_pi * static_cast<double>(i) / (rate * period));
    });
}

namespace {

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, normalised.
struct Biquad {
    // The order matters, because the functions below fill the struct by position. The a0 of the
    // usual formula is already divided out.
    double b0, b1, b2, a1, a2;
};

// Filters in place from a history of zeros, so a signal that does not start at zero shows a
// settling transient. The state is kept in double, and only the stored sample is rounded to float.
void run_biquad(Samples& samples, const Biquad& f) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& sample : samples) {
        const double x = sample;
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = static_cast<float>(y);
    }
}

// The three b terms sum to zero, which removes a constant offset entirely once the filter has
// settled.
Biquad butterworth_high_pass(double rate, double hz) {
    const double w = two_pi * hz / rate;
    const double alpha = std::sin(w) / (2 * std::sqrt(0.5));
    const double a0 = 1 + alpha;
    const double c = std::cos(w);
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// q equals the gain at the corner frequency: sqrt(0.5) gives a Butterworth filter from one
// section, while other values are meant for cascades such as low_pass_4.
Biquad butterworth_low_pass(double rate, double hz, double q) {
    const double w = two_pi * hz / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double c = std::cos(w);
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// A peaking boost of gain_db at hz (bandwidth one octave).
Biquad peak(double rate, double hz, double gain_db) {
    // The gain at the centre is a squared, hence 40 and not 20: for 4 dB, a is 1.259 and the peak
    // gain 1.585. Far from hz the gain returns to 1.
    const double a = std::pow(10, gain_db / 40);
    const double w = two_pi * hz / rate;
    const double alpha = std::sin(w) / (2 * 1.4);
    const double a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0,
            -2 * std::cos(w) / a0, (1 - alpha / a) / a0};
}

Biquad all_pass(double rate, double hz) {
    const double w = two_pi * hz / rate;
    const double alpha = std::sin(w) / (2 * 0.7);
    const double a0 = 1 + alpha;
    // The b terms are the denominator's in reverse order, which keeps the gain at 1 for every
    // frequency and changes only the phase, by half a turn at hz.
    return {(1 - alpha) / a0, -2 * std::cos(w) / a0, (1 + alpha) / a0, -2 * std::cos(w) / a0,
            (1 - alpha) / a0};
}

}  // namespace

// Any value of poles other than 2 selects the single pole.
void high_pass(Samples& samples, double rate, double corner_hz, int poles) {
    if (poles == 2) {
        run_biquad(samples, butterworth_high_pass(rate, corner_hz));
        return;
    }
    // One pole: y = k (y1 + x - x1).
    const double k = 1 / (1 + two_pi * corner_hz / rate);
    double x1 = 0, y1 = 0;
    for (float& sample : samples) {
        const double y = k * (y1 + sample - x1);
        // The input must be saved before sample is overwritten with the output. On a constant
        // input x - x1 is 0, so y shrinks by the factor k with each sample.
        x1 = sample;
        y1 = y;
        sample = static_cast<float>(y);
    }
}

// tape_channel_in_phase repeats the first three filters with the same numbers. Change both
// together, or they will differ in more than phase.
void tape_channel(Samples& samples, double rate) {
    high_pass(samples, rate, 150, 2);
    run_biquad(samples, peak(rate, 90, 4));
    low_pass(samples, rate, 3500);
    run_biquad(samples, all_pass(rate, 1000));
}

void clip(Samples& samples, float level) {
    for (float& sample : samples) {
        sample = std::clamp(sample, -level, level);
    }
}

void saturate(Samples& samples, float level) {
    for (float& sample : samples) {
        // Quiet samples are doubled and loud ones flatten out: at level 1, 0.1 becomes 0.197 and 1
        // becomes 0.964. level must be above 0.
        sample = level * std::tanh(2 * sample / level);
    }
}

void dip(Samples& samples, double rate, double at, double seconds, float gain) {
    const auto from = static_cast<std::size_t>(at * rate);
    // The end is held to the recording's length, and a dip that starts beyond it changes nothing.
    const auto to = std::min(samples.size(), static_cast<std::size_t>((at + seconds) * rate));
    for (std::size_t i = from; i < to; ++i) {
        samples[i] *= gain;
    }
}

void add_clicks(Samples& samples, double rate, double per_second) {
    // per_second must not exceed rate, since a spacing of 0 would never advance. The first click
    // falls a third of a spacing in.
    const auto spacing = static_cast<std::size_t>(rate / per_second);
    // At 44100 Hz this is 8 samples; at very low rates it is still one.
    const auto width = std::max<std::size_t>(1, static_cast<std::size_t>(0.0002 * rate));
    for (std::size_t at = spacing / 3; at + width < samples.size(); at += spacing) {
        for (std::size_t k = 0; k < width; ++k) {
            // The click replaces the signal instead of adding to it, so its height does not depend
            // on what lay beneath.
            samples[at + k] = 1.5F;
        }
    }
}

void add_bursts(Samples& samples, double rate, double per_second, unsigned seed) {
    // Measured before the first burst goes in, so that earlier bursts cannot raise the level of
    // later ones.
    float peak = 0;
    for (const float v : samples) {
        peak = std::max(peak, std::fabs(v));
    }
    std::uint32_t state = seed;
    const auto next = [&state](double from, double to) {
        state = state * 1664525U + 1013904223U;
        // The upper 24 bits divided by 2^24 give a share from 0 up to, but not including, 1.
        return from + (to - from) * static_cast<double>(state >> 8) / double{1U << 24};
    };
    const auto spacing = static_cast<std::size_t>(rate / per_second);
    std::size_t count = 0;
    for (std::size_t at = spacing / 3; at < samples.size(); at += spacing, ++count) {
        // Bursts 7, 15, 23 and so on are thumps. A thump skips two of the draws below, so changing
        // the order or number of draws changes all later bursts for the same seed.
        const bool thump = count % 8 == 7;
        // A thump: a low swing of 20 ms; a click: a decaying 1-3 kHz burst.
        const double hz = thump ? 40 : next(1000, 3000);
        const double seconds = thump ? 0.02 : next(0.0003, 0.0015);
        const double level = peak * next(0.5, 2.0);
        const double sign = next(0, 1) < 0.5 ? -1 : 1;
        const auto length = static_cast<std::size_t>(seconds * rate);
        for (std::size_t k = 0; k < length && at + k < samples.size(); ++k) {
            const double t = static_cast<double>(k) / rate;
            // The burst has fallen to exp(-3), about 5 %, by its end, so cutting it off there
            // leaves hardly a step.
            const double decay = std::exp(-3 * t / seconds);
            samples[at + k] += static_cast<float>(sign * level * decay * std::sin(two_pi * hz * t));
        }
    }
}

void add_hum_harmonics(Samples& samples, double rate, double hz, float level) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[i] += level * static_cast<float>(std::sin(two_pi * hz * t) +
                                                 std::sin(two_pi * 2 * hz * t + 1) / 2 +
                                                 std::sin(two_pi * 3 * hz * t + 2) / 3);
    }
}

void spoil_samples(Samples& samples, std::size_t first, std::size_t spacing, float value) {
    // spacing must be at least 1 for the loop to end.
    for (std::size_t i = first; i < samples.size(); i += spacing) {
        samples[i] = value;
    }
}

Samples shorten_leader(const Samples& samples, double rate, std::size_t leader_bytes) {
    // The leader starts after a second of silence; each 0x80 byte is 8 bits.
    const double byte_seconds = 8 * static_cast<double>(bit_us) / 1e6;
    const auto from = static_cast<std::size_t>(std::lround(rate));
    // Whole bytes are removed straight after the silence, so the wave resumes at the start of a
    // byte to within a sample's rounding. leader_bytes must not exceed leader_count, because the
    // subtraction is unsigned.
    const auto cut = static_cast<std::size_t>(
        std::lround(static_cast<double>(leader_count - leader_bytes) * byte_seconds * rate));
    Samples out(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(from));
    out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(from + cut), samples.end());
    return out;
}

void quantise_8_bit(Samples& samples) {
    for (float& sample : samples) {
        // Steps of 1/127 on both sides of zero: 0.5 becomes 64/127, about 0.504. Anything beyond
        // full scale is clipped first.
        sample = std::round(std::clamp(sample, -1.0F, 1.0F) * 127) / 127;
    }
}

Samples render_square(const TapeFile& file, double rate, double short_us, double long_us,
                      double pause_us) {
    SquareTiming timing;
    timing.short_high_us = timing.short_low_us = short_us;
    timing.long_high_us = timing.long_low_us = long_us;
    timing.pause_us = pause_us;
    return render_timed(file, rate, timing);
}

// Builds the wave cycle by cycle from the tape's bytes, highest bit first. A 1 bit is three short
// cycles and a 0 bit a short and a long one, so with the default timing both last 1620 µs.
Samples render_timed(const TapeFile& file, double rate, const SquareTiming& timing) {
    std::size_t name_end_index = 0;
    std::vector<std::uint8_t> bytes = tape_bytes(file, name_end_index);
    // The min keeps the unsigned subtraction from wrapping when a longer leader is asked for; the
    // full leader is then used.
    const std::size_t cut = leader_count - std::min(timing.leader_bytes, leader_count);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    // The index has to follow the bytes just erased from the front, or the pause would come too
    // late.
    name_end_index -= cut;
    Samples out;
    double t = 0;  // µs
    const auto span = [&](double us, float level) {
        t += us;
        // Each end is rounded from the exact running time, so rounding errors do not add up. At
        // 44100 Hz a half of 270 µs is 11.907 samples: the first five halves get 12 samples and
        // the sixth 11.
        const auto until = static_cast<std::size_t>(std::lround(t * rate / 1e6));
        while (out.size() < until) {
            out.push_back(level * timing.level);
        }
    };
    // A small generator, so that the wandering is the same in every build.
    std::uint32_t state = timing.seed;
    const auto wander = [&state] {
        state = state * 1664525U + 1013904223U;
        return static_cast<double>(state >> 8) / double{1U << 24};
    };
    const auto cycle = [&](double high_us, double low_us, double extra_low_us) {
        if (timing.duty_from > 0) {
            const double whole = high_us + low_us;
            const double duty = timing.duty_from + (timing.duty_to - timing.duty_from) * wander();
            // Only the split moves and the cycle's length stays: a duty of 0.4 makes 540 µs into
            // 216 high and 324 low. The extra time at a byte's end is added afterwards and is not
            // shared out.
            high_us = duty * whole;
            low_us = whole - high_us;
        }
        span(high_us, 1);
        span(low_us + extra_low_us, -1);
    };
    span(500000, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int b = 7; b >= 0; --b) {
            // Bit 0 is sent last, so the extra time falls on the byte's final low half, whichever
            // kind of cycle ends it.
            const double extra = b == 0 ? timing.byte_end_us : 0;
            cycle(timing.short_high_us, timing.short_low_us, 0);
            if ((bytes[i] >> b & 1) != 0) {
                cycle(timing.short_high_us, timing.short_low_us, 0);
                cycle(timing.short_high_us, timing.short_low_us, extra);
            } else {
                cycle(timing.long_high_us, timing.long_low_us, extra);
            }
        }
        if (i == name_end_index) {
            // The pause stays at the low level and so lengthens the last low half instead of
            // returning to silence.
            span(timing.pause_us, -1);
        }
    }
    span(500000, 0);
    return out;
}

// Short cycles last 577 µs and long ones 1137 µs, so a 1 bit takes 1731 µs and a 0 bit 1714 µs,
// not quite the same.
SquareTiming machine_timing() {
    SquareTiming timing;
    timing.short_high_us = 282;
    timing.short_low_us = 295;
    timing.long_high_us = 562;
    timing.long_low_us = 575;
    timing.byte_end_us = 20;
    timing.pause_us = 3000;
    timing.level = tape_level;
    return timing;
}

void low_pass_4(Samples& samples, double rate, double corner_hz) {
    // A fourth-order Butterworth as two pairs of poles.
    for (const double q : {0.5411961, 1.3065630}) {
        run_biquad(samples, butterworth_low_pass(rate, corner_hz, q));
    }
}

void tape_channel_in_phase(Samples& samples, double rate) {
    high_pass(samples, rate, 150, 2);
    run_biquad(samples, peak(rate, 90, 4));
    low_pass(samples, rate, 3500);
}

void azimuth_mix(Samples& samples, double rate, double null_hz) {
    // The second channel lags by half a period of the null.
    const double delay = rate / (2 * null_hz);
    const auto whole = static_cast<std::size_t>(delay);
    const double part = delay - static_cast<double>(whole);
    // A copy, because the loop overwrites samples that later steps still need as the lagged
    // channel.
    const Samples in = samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Before the recording begins the lagging channel is silent; the test also keeps the
        // unsigned index from wrapping.
        const float a = i >= whole ? in[i - whole] : 0.0F;
        const float b = i >= whole + 1 ? in[i - whole - 1] : 0.0F;
        const double lagged = (1 - part) * a + part * b;
        samples[i] = static_cast<float>((in[i] + lagged) / 2);
    }
}

}  // namespace kelm
