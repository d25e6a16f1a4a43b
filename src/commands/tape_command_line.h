// What a kelmtape command line asks for.
#pragma once

#include <string>
#include <vector>

namespace kelm {

enum class TapeCommand { save, load, play, record, devices, help, version };

struct TapeOptions {
    TapeCommand command = TapeCommand::help;
    std::string image;  // save: the image, and the sound file (may be empty)
    std::string audio;
    bool named = false;  // save: the name recorded on the tape, when given
    std::string tape_name;
    std::string recording;  // load: the recording; load, record: where images go
    std::string folder;
    std::vector<std::string> images;  // play: the images, in turn
    std::string device;               // play, record: part of its name; empty for the default
    double seconds = 0;               // record: how long (0: until stopped)
    std::string keep;                 // record: the sound file that keeps what was read
    int rate = 44100;
    double speed_percent = 100;
    bool invert = false;
    bool list_only = false;
};

constexpr int min_rate = 8000;
constexpr int max_rate = 192000;
constexpr double min_speed = 80;
constexpr double max_speed = 120;
constexpr double max_record_seconds = 24 * 3600;

// Reads the arguments after the command's own name. Returns an empty string,
// or the one line that describes a usage error.
std::string parse_tape_command_line(const std::vector<std::string>& arguments,
                                    TapeOptions& options);

extern const char tape_usage[];  // the lines of kelmtape --help

}  // namespace kelm
