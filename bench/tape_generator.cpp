/*
 * Builds a repeatable list of tape files from a fixed seed, adding files until their estimated
 * playing time reaches the length asked for, and renders such a list into one run of samples. The
 * estimate only decides how many files there are; the rendered length comes from the encoder.
 */
#include "tape_generator.h"

#include <string>

#include "tape/tape_encoder.h"

namespace kelm {

namespace {

constexpr std::size_t file_size = 16 * 1024;

// The seconds a file takes: its bytes, the pause and two silences.
double file_seconds(std::size_t data_size) {
    const double bytes = leader_count + sync_count + 1 + 6 + 1 + 6 + data_size + trailer_count;
    return (bytes * 8 * bit_us + pause_us + 2 * silence_us) / 1e6;
}

}  // namespace

std::vector<TapeFile> generate_tape(double seconds) {
    std::vector<TapeFile> files;
    std::uint32_t state = 12345;
    double total = 0;
    while (total < seconds) {
        TapeFile file;
        file.type = 0xF1;
        file.name = "PART" + std::to_string(files.size() + 1);
        file.start = 0x8000;
        for (std::size_t i = 0; i < file_size; ++i) {
            // The state wraps at 32 bits and runs on across files, so their data differ.
            state = state * 1103515245 + 12345;  // any bytes, all values
            file.data.push_back(static_cast<std::uint8_t>(state >> 16));
        }
        files.push_back(std::move(file));
        total += file_seconds(file_size);
    }
    return files;
}

std::vector<float> render_tape(const std::vector<TapeFile>& files) {
    std::vector<float> all;
    for (const TapeFile& file : files) {
        TapeEncoder encoder;
        start_encoder(encoder, file, {});
        const std::size_t at = all.size();
        all.resize(at + encoder.total_samples);
        // The pointer is taken after the resize, which may move the samples; hence the offset kept
        // above.
        encode_samples(encoder, all.data() + at, encoder.total_samples);
    }
    return all;
}

}  // namespace kelm
