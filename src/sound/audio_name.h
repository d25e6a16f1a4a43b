// The sound file kelmtape save writes when none is named, for the command
// and the page alike.
#pragma once

#include <string>

namespace kelm {

// The image's name with its last extension replaced by .wav (prog.vz gives
// prog.wav, prog gives prog.wav).
std::string default_audio_name(const std::string& image_name);

}  // namespace kelm
