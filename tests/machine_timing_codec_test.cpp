// Recordings in the machine's own timing (tape_signal.h: machine_timing)
// through a lossy codec at a low rate, as recordings are shared: wherever
// the model of the machine's loader loads the decoded recording, kelmtape
// reads it byte for byte; elsewhere it hands out no wrong image as a good
// one, and finds each fixture's program, named (or its name marked
// damaged).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "loader_model.h"
#include "sound/sound_file.h"
#include "sound_bytes.h"
#include "tape/recording_decoder.h"
#include "tape_signal.h"

namespace kelm {

namespace {

constexpr int opus_rate = 48000;
// libsndfile sets Opus' bit rate from its compression level, evenly from
// 256 kbit/s at 0 down to 6 kbit/s at 1.
constexpr double opus_24_kbits_level = (256.0 - 24) / (256 - 6);

// The decoded samples, and what kelmtape's reading of them finds.
struct Decoded {
    Samples samples;
    std::vector<FoundFile> found;
};

Decoded decode_bytes(const std::vector<std::uint8_t>& bytes) {
    Decoded d;
    SoundReader reader;
    EXPECT_TRUE(open_sound_bytes(bytes.data(), bytes.size(), reader));
    EXPECT_EQ(reader.info.channels, 1);
    RecordingDecoder recording;
    start_recording(recording, reader.info.samplerate, 1);
    std::vector<float> block(4096);
    bool error = false;
    std::size_t count = 0;
    while ((count = read_frames(reader, block.data(), block.size(), error)) > 0) {
        d.samples.insert(d.samples.end(), block.begin(),
                         block.begin() + static_cast<std::ptrdiff_t>(count));
        decode_frames(recording, block.data(), count);
        take_files(recording, d.found);
    }
    EXPECT_FALSE(error);
    finish_recording(recording);
    take_files(recording, d.found);
    close_sound(reader);
    return d;
}

void reads_what_the_machine_loads(ListingSet set, std::size_t stride, bool found_named) {
    const std::vector<ListingImage> images = listing_images(set);
    if (images.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    std::size_t loaded = 0;
    for (std::size_t i = 0; i < images.size(); i += stride) {
        const TapeFile file = tape_file_of(images[i].image);
        const Samples samples = render_timed(file, opus_rate, machine_timing());
        const std::vector<std::uint8_t> bytes =
            sound_bytes(samples, SF_FORMAT_OGG | SF_FORMAT_OPUS, opus_rate, 1, opus_24_kbits_level);
        // The rate the codec kept to, within a few kbit/s.
        const double seconds = static_cast<double>(samples.size()) / opus_rate;
        EXPECT_NEAR(static_cast<double>(bytes.size()) * 8 / seconds / 1000, 24, 4)
            << images[i].name;
        const Decoded d = decode_bytes(bytes);
        const std::vector<TapeFile> loads = machine_loads(d.samples, opus_rate);
        const bool machine = std::any_of(loads.begin(), loads.end(), [&](const TapeFile& f) {
            return tape_file_to_image(f) == images[i].image;
        });
        loaded += machine ? 1 : 0;
        if (!machine) {
            for (const FoundFile& found : d.found) {
                if (found.fault == TapeFault::none) {
                    EXPECT_EQ(tape_file_to_image(found.file), images[i].image) << images[i].name;
                }
            }
            // The codec's ringing splits the halves, and the half-cycle
            // reading loses the header; the whole cycles keep it: the
            // program is found, named, as one file, damaged as it may be.
            // (Of the shared listings, some lose bits of the name unnoticed
            // too, which no checksum covers, and a few break up.)
            if (!found_named) {
                continue;
            }
            // Where the readings dispute a character of the name, it is
            // marked lost, and the header damaged.
            ASSERT_EQ(d.found.size(), 1u) << images[i].name;
            const FoundFile& found = d.found[0];
            EXPECT_EQ(found.file.type, file.type) << images[i].name;
            ASSERT_EQ(found.file.name.size(), file.name.size()) << images[i].name;
            for (std::size_t c = 0; c < file.name.size(); ++c) {
                if (found.file.name[c] == '?') {
                    EXPECT_TRUE(found.header_damaged) << images[i].name;
                } else {
                    EXPECT_EQ(found.file.name[c], file.name[c]) << images[i].name;
                }
            }
            continue;
        }
        ASSERT_EQ(d.found.size(), 1u) << images[i].name << " (the machine loads it)";
        EXPECT_EQ(d.found[0].fault, TapeFault::none) << images[i].name;
        EXPECT_EQ(tape_file_to_image(d.found[0].file), images[i].image) << images[i].name;
    }
    std::printf("the machine's loader read %zu of the listings\n", loaded);
}

TEST(MachineTimingCodec, FixturesAsOpusAt24Kbits) {
    reads_what_the_machine_loads(ListingSet::fixtures, 1, true);
}

TEST(MachineTimingCodec, SharedListingsAsOpusAt24Kbits) {
    reads_what_the_machine_loads(ListingSet::shared, 8, false);
}

}  // namespace

}  // namespace kelm
