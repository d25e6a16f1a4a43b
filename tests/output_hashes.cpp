// Prints what the tape decoder finds in the recordings of one row of the
// distortion table, for tests/output_hashes.sh, which compares two builds:
// a line per recording with the row, the listing, every line kelmtape would
// print for it and an FNV-1a hash of each image found. With a file name, it
// also writes the row's first recording there as a 32-bit float WAV, for
// kelmtape load itself to read.
// Usage: output_hashes ROW [RECORDING.wav]; output_hashes --rows prints the
// number of rows.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "distortions.h"
#include "found/tape_messages.h"
#include "sound/sound_file.h"
#include "tape_signal.h"

namespace kelm {

namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325U;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3U;
    }
    return hash;
}

bool write_wav(const Samples& samples, const char* name) {
    std::FILE* output = std::fopen(name, "wb");
    SoundWriter writer;
    if (output == nullptr || !open_sound_writer(output, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                                static_cast<int>(distortion_rate), 1, writer)) {
        return false;
    }
    bool ok = write_frames(writer, samples.data(), samples.size());
    ok = close_sound_writer(writer) && ok;
    return std::fclose(output) == 0 && ok;
}

}  // namespace

}  // namespace kelm

int main(int argc, char** argv) {
    using namespace kelm;
    if (argc == 2 && std::strcmp(argv[1], "--rows") == 0) {
        std::printf("%zu\n", distortion_count);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: output_hashes ROW [RECORDING.wav] | --rows\n");
        return 2;
    }
    const std::size_t row_index = std::strtoul(argv[1], nullptr, 10);
    if (row_index >= distortion_count) {
        std::fprintf(stderr, "output_hashes: no row %zu\n", row_index);
        return 2;
    }
    const Distortion& row = distortions[row_index];
    const std::vector<ListingImage> images = listing_images(ListingSet::shared);
    for (std::size_t i = 0; i < images.size(); i += row.stride) {
        const Samples samples = row_recording(row, tape_file_of(images[i].image));
        if (i == 0 && argc == 3 && !write_wav(samples, argv[2])) {
            std::fprintf(stderr, "output_hashes: could not write %s\n", argv[2]);
            return 1;
        }
        std::string line = std::string(row.what) + " | " + images[i].name + " |";
        for (const FoundFile& found : decode(samples, distortion_rate)) {
            std::string said = found_line(found, "");
            said.pop_back();
            char hash[32];
            std::snprintf(hash, sizeof hash, " %016" PRIx64, fnv1a(tape_file_to_image(found.file)));
            line += " " + said + hash + " |";
        }
        std::puts(line.c_str());
    }
    return 0;
}
