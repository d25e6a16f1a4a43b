// The yardstick for kelmtape load: a bare libsndfile read of a recording
// into floats, block after block as load reads it, and nothing else.
// Usage: tape_read RECORDING

#include <cstdio>
#include <vector>

#include "sound/sound_file.h"

namespace kelm {}  // namespace kelm

int main(int argc, char** argv) {
    using namespace kelm;
    if (argc != 2) {
        std::fputs("usage: tape_read RECORDING\n", stderr);
        return 2;
    }
    SoundReader reader;
    if (!open_sound(argv[1], reader)) {
        std::fprintf(stderr, "%s is not a sound file\n", argv[1]);
        return 1;
    }
    constexpr std::size_t block_frames = 16384;
    const auto channels = static_cast<std::size_t>(reader.info.channels);
    std::vector<float> block(block_frames * channels);
    bool error = false;
    double sum = 0;  // so that the reading cannot be left out
    std::size_t count = 0;
    while ((count = read_frames(reader, block.data(), block_frames, error)) > 0) {
        sum += block[0] + block[count * channels - 1];
    }
    close_sound(reader);
    std::printf("%g\n", sum);
    return error ? 1 : 0;
}
