// Made-up tapes of any length, for measuring: machine-code files of 16 KiB
// of varied bytes, one after another, the same for the same length.
#pragma once

#include <cstddef>
#include <vector>

#include "tape/tape_format.h"

namespace kelm {

// Files enough for about seconds of audio at 100 % speed.
std::vector<TapeFile> generate_tape(double seconds);

// Those files rendered one after another as kelmtape save renders each, at
// 44.1 kHz.
std::vector<float> render_tape(const std::vector<TapeFile>& files);

}  // namespace kelm
