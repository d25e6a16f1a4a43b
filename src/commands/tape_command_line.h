// What a kelmtape command line asks for.
#pragma once

#include <string>
#include <vector>

namespace kelm {

enum class TapeCommand { save, load, help, version };

struct TapeOptions {
    TapeCommand command = TapeCommand::help;
    std::string image;  // save: the image, and the sound file (may be empty)
    std::string audio;
    bool named = false;  // save: the name recorded on the tape, when given
    std::string tape_name;
    std::string recording;  // load: the recording, and where images go
    std::string folder;
    int rate = 44100;
    double speed_percent = 100;
    bool invert = false;
    bool list_only = false;
};

constexpr int min_rate = 8000;
constexpr int max_rate = 192000;
constexpr double min_speed = 80;
constexpr double max_speed = 120;

// Reads the arguments after the command's own name. Returns an empty string,
// or the one line that describes a usage error.
std::string parse_tape_command_line(const std::vector<std::string>& arguments,
                                    TapeOptions& options);

extern const char tape_usage[];  // the lines of kelmtape --help

}  // namespace kelm
