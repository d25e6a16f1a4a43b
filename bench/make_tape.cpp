// Writes a generated tape of about MINUTES minutes as a 16-bit 44.1 kHz WAV,
// for bench/tape_compare.sh.
// Usage: make_tape MINUTES OUTPUT.wav

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound/sound_file.h"
#include "tape/tape_encoder.h"
#include "tape_generator.h"

namespace kelm {}  // namespace kelm

int main(int argc, char** argv) {
    using namespace kelm;
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tape MINUTES OUTPUT.wav\n");
        return 2;
    }
    std::FILE* output = std::fopen(argv[2], "wb");
    SoundWriter writer;
    if (output == nullptr ||
        !open_sound_writer(output, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, writer)) {
        std::fprintf(stderr, "could not create %s\n", argv[2]);
        return 1;
    }
    std::vector<float> block(65536);
    bool ok = true;
    // The argument is in minutes and may have a fraction; generate_tape takes seconds, so 1.5 asks
    // for 90.
    for (const TapeFile& file : generate_tape(std::atof(argv[1]) * 60)) {
        TapeEncoder encoder;
        start_encoder(encoder, file, {});
        std::size_t count = 0;
        // A count of 0 marks the end of this file's samples. Once a write has failed, ok keeps the
        // remaining files from being encoded.
        while (ok && (count = encode_samples(encoder, block.data(), block.size())) > 0) {
            ok = write_frames(writer, block.data(), count);
        }
    }
    // The close call stands before && so that it runs even after a failed write. The writer is
    // closed before the stream it writes to, and a failure in either makes the run fail.
    ok = close_sound_writer(writer) && ok;
    ok = std::fclose(output) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
