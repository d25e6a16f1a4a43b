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
#include "driver/files.h"
#include "test_io.h"

namespace {

constexpr double two_pi = 2 * 3.14159265358979323846;

std::vector<std::uint8_t> convert_file(const std::filesystem::path& path) {
    std::FILE* input = open_input(path.u8string());
    std::FILE* output = scratch_stream();
    EXPECT_EQ(convert(input, output, make_name_field(path.filename().string())), SourceStatus::ok);
    std::fclose(input);
    std::rewind(output);
    std::vector<std::uint8_t> image;
    int c = 0;
    while ((c = std::fgetc(output)) != EOF) {
        image.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(output);
    return image;
}

}  // namespace

std::vector<ListingImage> listing_images() {
    std::vector<ListingImage> images;
    const std::filesystem::path listings = LISTINGS_DIR;
    if (!std::filesystem::is_directory(listings)) {
        return images;
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(listings)) {
        if (entry.path().extension() == ".bas") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    // Under the sanitizers, which slow the decoder twentyfold, a sample of
    // the listings keeps the run short.
    for (std::size_t i = 0; i < paths.size(); i += TAPE_LISTING_STRIDE) {
        images.push_back({paths[i].filename().string(), convert_file(paths[i])});
    }
    return images;
}

TapeFile tape_file_of(const std::vector<std::uint8_t>& image) {
    TapeFile file;
    EXPECT_EQ(image_to_tape_file(image.data(), image.size(), file), ImageProblem::none);
    return file;
}

Samples render(const TapeFile& file, const EncoderSettings& settings) {
    TapeEncoder encoder;
    start_encoder(encoder, file, settings);
    Samples samples(encoder.total_samples);
    const std::size_t written = encode_samples(encoder, samples.data(), samples.size());
    EXPECT_EQ(written, samples.size());
    EXPECT_EQ(encode_samples(encoder, samples.data(), samples.size()), 0u);
    return samples;
}

std::vector<FoundFile> decode(const Samples& samples, double rate, std::size_t block) {
    TapeDecoder decoder;
    start_decoder(decoder, rate);
    for (std::size_t at = 0; at < samples.size(); at += block) {
        decode_samples(decoder, samples.data() + at, std::min(block, samples.size() - at));
    }
    finish_decoder(decoder);
    return decoder.found;
}

void add_noise(Samples& samples, double snr_db, unsigned seed) {
    std::mt19937 generator(seed);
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
        samples[i] *= from + (to - from) * static_cast<float>(static_cast<double>(i) / n);
    }
}

namespace {

// Reads samples at the positions a wandering playback reaches.
template <typename Step>
Samples resample(const Samples& samples, Step step) {
    Samples out;
    out.reserve(samples.size() * 5 / 4);
    double position = 0;
    for (std::size_t i = 0; position + 1 < static_cast<double>(samples.size()); ++i) {
        const auto at = static_cast<std::size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(at));
        out.push_back(samples[at] + (samples[at + 1] - samples[at]) * fraction);
        position += step(i);
    }
    return out;
}

}  // namespace

Samples change_speed(const Samples& samples, double speed) {
    return resample(samples, [speed](std::size_t) { return speed; });
}

Samples drift_speed(const Samples& samples, double rate, double depth, double period) {
    return resample(samples, [=](std::size_t i) {
        return 1 + depth * std::sin(two_pi * static_cast<double>(i) / (rate * period));
    });
}
