#include "sound/sound_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "loader_model.h"
#include "sound_bytes.h"
#include "tape/recording_decoder.h"
#include "tape_signal.h"
#include "test_io.h"

namespace kelm {

namespace {

// Every sample of a sound file.
Samples samples_of(const std::vector<std::uint8_t>& bytes) {
    SoundReader reader;
    EXPECT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), reader));
    Samples samples(static_cast<std::size_t>(reader.info.frames * reader.info.channels));
    bool error = false;
    const std::size_t frames = read_frames(reader, samples.data(), samples.size(), error);
    EXPECT_FALSE(error);
    samples.resize(frames * static_cast<std::size_t>(reader.info.channels));
    close_sound(reader);
    return samples;
}

// What the recording holds, read as kelmtape load reads it.
std::vector<FoundFile> read_recording(const std::vector<std::uint8_t>& bytes) {
    SoundReader reader;
    EXPECT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), reader));
    RecordingDecoder recording;
    const auto channels = static_cast<std::size_t>(reader.info.channels);
    start_recording(recording, reader.info.samplerate, channels);
    std::vector<float> block(4096 * channels);
    std::vector<FoundFile> files;
    bool error = false;
    std::size_t count = 0;
    while ((count = read_frames(reader, block.data(), 4096, error)) > 0) {
        decode_frames(recording, block.data(), count);
        take_files(recording, files);
    }
    EXPECT_FALSE(error);
    finish_recording(recording);
    take_files(recording, files);
    close_sound(reader);
    return files;
}

// How a recording is stored.
struct FileVariant {
    const char* what;
    int format;
    int rate;
    int channels;
    int signal_channel;  // -1: every channel
    bool lossy;
    double bitrate_level = -1;  // a constant bit rate, as sound_bytes takes it
};

// The lossy codecs are slow: they take every eighth shared listing.
constexpr std::size_t lossy_stride = 8;

constexpr int wav = SF_FORMAT_WAV;

const FileVariant variants[] = {
    {"16-bit WAV", wav | SF_FORMAT_PCM_16, 44100, 1, 0, false},
    {"8-bit WAV", wav | SF_FORMAT_PCM_U8, 44100, 1, 0, false},
    {"24-bit WAV", wav | SF_FORMAT_PCM_24, 44100, 1, 0, false},
    {"float WAV", wav | SF_FORMAT_FLOAT, 44100, 1, 0, false},
    {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0, false},
    {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0, true},
    {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 0, true},
    {"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 0, true},
    // As recordings of old tapes are often shared: 32 kbit/s at 22,050 Hz
    // (of libsndfile's constant rates there, 160 down to 8 kbit/s).
    {"MP3 at 32 kbit/s", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, 0, true, 0.8421},
    {"8 kHz", wav | SF_FORMAT_PCM_16, 8000, 1, 0, false},
    {"96 kHz", wav | SF_FORMAT_PCM_16, 96000, 1, 0, false},
    {"stereo with a silent left channel", wav | SF_FORMAT_PCM_16, 44100, 2, 1, false},
    {"stereo with a silent right channel", wav | SF_FORMAT_PCM_16, 44100, 2, 0, false},
    {"stereo on both channels", wav | SF_FORMAT_PCM_16, 44100, 2, -1, false},
};

Samples spread(const Samples& mono, int channels, int signal_channel) {
    Samples frames(mono.size() * channels, 0.0F);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        for (int c = 0; c < channels; ++c) {
            if (signal_channel < 0 || c == signal_channel) {
                frames[i * channels + c] = mono[i];
            }
        }
    }
    return frames;
}

// A variant, tried on a set of listings.
struct VariantCase : FileVariant {
    ListingSet set;
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<VariantCase> variants_on(ListingSet set) {
    std::vector<VariantCase> cases;
    for (const FileVariant& v : variants) {
        cases.push_back({v, set});
    }
    return cases;
}

class SoundFileVariant : public testing::TestWithParam<VariantCase> {};

TEST_P(SoundFileVariant, EveryListingSurvives) {
    const VariantCase& v = GetParam();
    const std::vector<ListingImage> images = listing_images(v.set);
    if (images.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    // The same listings in every build: a sanitizer build's shared set is
    // thinned already.
    const std::size_t every = v.lossy && v.set == ListingSet::shared
                                  ? std::max<std::size_t>(lossy_stride / TAPE_LISTING_STRIDE, 1)
                                  : 1;
    std::size_t tried = 0;
    std::size_t damaged = 0;
    for (std::size_t i = 0; i < images.size(); i += every) {
        const ListingImage& listing = images[i];
        EncoderSettings settings;
        settings.rate = v.rate;
        const Samples frames =
            spread(render(tape_file_of(listing.image), settings), v.channels, v.signal_channel);
        const std::vector<std::uint8_t> bytes =
            sound_bytes(frames, v.format, v.rate, v.channels, v.bitrate_level);
        const std::vector<FoundFile> found = read_recording(bytes);
        ++tried;
        const bool read_whole = found.size() == 1 && found[0].fault == TapeFault::none;
        if (v.lossy && !read_whole) {
            // A lossy codec may damage a recording past what the machine's
            // own loader reads (Opus does so to about one in forty). The
            // reader is then to report the damage, not to hand out a wrong
            // image as a good one.
            const std::vector<TapeFile> loads = machine_loads(samples_of(bytes), v.rate);
            if (std::none_of(loads.begin(), loads.end(), [&](const TapeFile& file) {
                    return tape_file_to_image(file) == listing.image;
                })) {
                ++damaged;
                for (const FoundFile& file : found) {
                    EXPECT_NE(file.fault, TapeFault::none) << listing.name;
                }
                continue;
            }
        }
        ASSERT_EQ(found.size(), 1u) << listing.name;
        EXPECT_EQ(found[0].fault, TapeFault::none) << listing.name;
        EXPECT_EQ(tape_file_to_image(found[0].file), listing.image) << listing.name;
    }
    // A codec that damages more recordings is no longer one they survive.
    EXPECT_LT(damaged * 4, tried);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SoundFileVariant,
                         testing::ValuesIn(variants_on(ListingSet::fixtures)), CaseName());
INSTANTIATE_TEST_SUITE_P(SharedListings, SoundFileVariant,
                         testing::ValuesIn(variants_on(ListingSet::shared)), CaseName());

// Lossy decoders give samples beyond full scale (libsndfile's MP3 decoding
// of a recording at full scale peaks at 1.6 to 1.9): they are read as they
// are, not clipped. The tape's signal at 0.3 rides on a swing of 1.5 at
// 3 Hz, reaching 1.8: clipped at full scale, a sixth of it on each side
// would be flat; as it is, the reading is that of the same recording
// divided by its peak.
TEST(SoundFile, SamplesBeyondFullScaleAreReadAsTheyAre) {
    constexpr float peak = 1.8F;
    for (const ListingImage& listing : listing_images(ListingSet::fixtures)) {
        const Samples signal = render(tape_file_of(listing.image));
        const float signal_peak = *std::max_element(signal.begin(), signal.end());
        Samples loud(signal.size());
        for (std::size_t i = 0; i < signal.size(); ++i) {
            const double swing =
                1.5 * std::sin(2 * 3.141592653589793 * 3 * static_cast<double>(i) / 44100.0);
            loud[i] = static_cast<float>(signal[i] * (0.3F / signal_peak) + swing);
        }
        Samples quiet = loud;
        scale(quiet, 1 / peak);
        const int float_wav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const std::vector<std::uint8_t> loud_bytes = sound_bytes(loud, float_wav, 44100, 1);
        const Samples read = samples_of(loud_bytes);
        EXPECT_NEAR(*std::max_element(read.begin(), read.end()), peak, 1e-3) << listing.name;
        const std::vector<FoundFile> found = read_recording(loud_bytes);
        const std::vector<FoundFile> divided =
            read_recording(sound_bytes(quiet, float_wav, 44100, 1));
        ASSERT_EQ(found.size(), 1u) << listing.name;
        ASSERT_EQ(divided.size(), 1u) << listing.name;
        EXPECT_EQ(found[0].fault, TapeFault::none) << listing.name;
        EXPECT_EQ(tape_file_to_image(found[0].file), listing.image) << listing.name;
        EXPECT_EQ(divided[0].fault, TapeFault::none) << listing.name;
        EXPECT_EQ(divided[0].file.data, found[0].file.data) << listing.name;
        EXPECT_NEAR(divided[0].seconds, found[0].seconds, 1e-3) << listing.name;
    }
}

// Every 16-bit sample, read as stored and made a float, is the float that
// libsndfile reads: the sample over 32768. The WAV by hand: RIFF header,
// "fmt " chunk of PCM, mono, 44,100 Hz, 2 bytes a frame, 16 bits; then the
// samples, little-endian, from -32768 up.
TEST(SoundFile, SixteenBitSamplesAsStoredMakeTheFloatsLibsndfileReads) {
    constexpr std::uint32_t count = 65536;
    std::vector<std::uint8_t> wav;
    const auto put = [&wav](std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            wav.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        }
    };
    const auto tag = [&wav](const char* text) { wav.insert(wav.end(), text, text + 4); };
    tag("RIFF");
    put(36 + 2 * count, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);         // chunk size
    put(1, 2);          // PCM
    put(1, 2);          // channels
    put(44100, 4);      // rate
    put(2 * 44100, 4);  // bytes a second
    put(2, 2);          // bytes a frame
    put(16, 2);         // bits a sample
    tag("data");
    put(2 * count, 4);
    for (std::uint32_t k = 0; k < count; ++k) {
        put(k + 0x8000, 2);  // -32768 + k, as two's complement
    }
    SoundReader floats;
    SoundReader stored;
    ASSERT_TRUE(open_sound_bytes(wav.data(), wav.size(), floats));
    ASSERT_TRUE(open_sound_bytes(wav.data(), wav.size(), stored));
    EXPECT_TRUE(sound_is_16_bit(stored));
    std::vector<float> read(count);
    std::vector<std::int16_t> samples(count);
    bool error = false;
    ASSERT_EQ(read_frames(floats, read.data(), count, error), count);
    ASSERT_EQ(read_frames_16(stored, samples.data(), count, error), count);
    EXPECT_FALSE(error);
    for (std::uint32_t k = 0; k < count; ++k) {
        const int sample = static_cast<int>(k) - 32768;
        ASSERT_EQ(samples[k], sample);
        const float expected = static_cast<float>(sample) / 32768.0F;
        // Bit for bit (a compare of floats would take -0 for 0).
        const auto bits = [](float value) {
            std::uint32_t word = 0;
            std::memcpy(&word, &value, sizeof word);
            return word;
        };
        ASSERT_EQ(bits(read[k]), bits(expected)) << sample;
        ASSERT_EQ(bits(float_of_16(samples[k])), bits(expected)) << sample;
    }
    close_sound(floats);
    close_sound(stored);
}

// Only plain 16-bit PCM is read as stored: a codec's or a wider sample's
// floats are libsndfile's own.
TEST(SoundFile, WhichFilesAreReadAsStored) {
    const Samples tone(4410, 0.25F);
    const struct {
        int format;
        bool as_stored;
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},   {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, false},  {SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
    };
    for (const auto& row : cases) {
        const std::vector<std::uint8_t> bytes = sound_bytes(tone, row.format, 44100, 1);
        SoundReader sound;
        ASSERT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), sound));
        EXPECT_EQ(sound_is_16_bit(sound), row.as_stored) << std::hex << row.format;
        close_sound(sound);
    }
}

TEST(SoundFile, FormatFromTheExtension) {
    EXPECT_EQ(sound_format_for("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(sound_format_for("dir.x/A.WAV"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(sound_format_for("a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(sound_format_for("a.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    EXPECT_EQ(sound_format_for("a.mp3"), 0);
    EXPECT_EQ(sound_format_for("wav"), 0);
    EXPECT_EQ(sound_format_for("a.wav/b"), 0);
}

TEST(SoundFile, BytesThatAreNoSoundFile) {
    const std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    SoundReader reader;
    EXPECT_FALSE(open_sound_bytes(bytes.data(), bytes.size(), reader));
}

TEST(SoundFile, WriteToAFullDeviceFails) {
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    SoundWriter writer;
    bool ok = open_sound_writer(full, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, writer);
    if (ok) {
        const Samples samples(100000, 0.5F);
        ok = write_frames(writer, samples.data(), samples.size());
        ok = close_sound_writer(writer) && ok;
    }
    EXPECT_FALSE(ok);
    std::fclose(full);
}

}  // namespace

}  // namespace kelm
