// The distortions an old tape and its transfer add, each a row that the
// decoder's tests read every listing through; the output hashes read them
// too.
#pragma once

#include <cstddef>
#include <ostream>

#include "tape_signal.h"

namespace kelm {

// Every shared listing's image, through one distortion of the recording.
// Each row is also played to the model of the machine's loader: wherever
// the machine loads a file, kelmtape must read it byte for byte; rows marked
// must_read kelmtape must read whatever the machine does.
struct Distortion {
    const char* what;
    Samples (*apply)(Samples samples);
    std::size_t stride;  // every stride-th listing
    bool must_read;
    // The recording the distortion is applied to, where it is not the
    // encoder's (render): a square wave of another timing.
    Samples (*make)(const TapeFile& file) = nullptr;
    // Read as kelmtape load reads it: a file still damaged counts once the
    // repair (file_repair.h) makes it whole (a click may cost the byte it
    // falls in).
    bool repaired = false;
};

// The rate the rows' recordings are rendered at.
constexpr double distortion_rate = 44100;

extern const Distortion distortions[];
extern const std::size_t distortion_count;

void PrintTo(const Distortion& d, std::ostream* os);

// The row's recording of a file, distorted.
Samples row_recording(const Distortion& row, const TapeFile& file);

}  // namespace kelm
