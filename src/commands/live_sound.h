// kelmtape's commands on sound devices: play, record and devices. Built
// with PortAudio (live_sound.cpp), or without it (live_sound_missing.cpp),
// where each says that kelmtape was built without it.
#pragma once

#include "commands/tape_command_line.h"

namespace kelm {

// Plays each image into a sound output as save renders it.
int play(const TapeOptions& options);
// Reads a tape live from a sound input, as load reads a recording.
int record(const TapeOptions& options);
// Lists the sound inputs and outputs.
int list_devices();

}  // namespace kelm
