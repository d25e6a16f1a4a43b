#include "commands/tape_command_line.h"

#include <cstdlib>

#include "sound/audio_name.h"

namespace kelm {

const char tape_usage[] =
    "usage: kelmtape save IMAGE [AUDIO] [--rate HZ] [--speed PERCENT] [--invert]\n"
    "                     [--name NAME]\n"
    "       kelmtape load RECORDING [-d|--folder FOLDER] [-n|--list]\n"
    "       kelmtape play IMAGE... [--device NAME] [--rate HZ] [--speed PERCENT]\n"
    "                     [--invert]\n"
    "       kelmtape record [-d|--folder FOLDER] [--device NAME] [--seconds N]\n"
    "                       [--keep RECORDING] [-n|--list]\n"
    "       kelmtape devices\n"
    "       kelmtape --help | --version\n"
    "\n"
    "save   renders a .vz program image as cassette audio (.wav, .flac, .aiff)\n"
    "       to play into the machine; AUDIO defaults to IMAGE with .wav\n"
    "       --rate HZ        sample rate, 8000 to 192000 (default 44100)\n"
    "       --speed PERCENT  80 to 120: faster or slower than 100 (default)\n"
    "       --invert         low first in each cycle, for a chain that inverts\n"
    "       --name NAME      the name on the tape, that CLOAD \"NAME\" finds\n"
    "                        (default: the image's name field)\n"
    "load   finds every program on a recording and writes each as an image\n"
    "       -d, --folder FOLDER  where the images go (default: here)\n"
    "       -n, --list           only list what the recording holds\n"
    "play   plays each image into a sound output as save renders it (options\n"
    "       as for save)\n"
    "       --device NAME        the output, by its name or a unique part of it\n"
    "                            (default: the system's default output)\n"
    "record reads programs live from a sound input, as load reads a recording,\n"
    "       until Ctrl-C (or N seconds); options as for load, and\n"
    "       --device NAME        the input (default: the system's default input)\n"
    "       --seconds N          stop after N seconds\n"
    "       --keep RECORDING     also write what was read (.wav, .flac, .aiff)\n"
    "devices  lists the sound inputs and outputs, the defaults marked\n";

namespace {

std::string usage_error(const std::string& what) {
    return "kelmtape: " + what + " (kelmtape --help shows how to use it)\n";
}

// A number within [low, high], all of the text; false otherwise.
bool read_number(const std::string& text, double low, double high, double& value) {
    // strtod turns empty text into 0 with end on the terminator, so a range that includes 0 would
    // otherwise accept it.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Text left over fails, as in 48k, where end stops at the k. NaN fails both comparisons, while
    // 1e4 passes as 10000.
    return *end == 0 && value >= low && value <= high;
}

// An option's value: after '=' in the same word, or the next word.
bool option_value(const std::vector<std::string>& arguments, std::size_t& i,
                  const std::string& word, const std::string& option, std::string& value) {
    if (word.size() > option.size() && word.compare(0, option.size() + 1, option + "=") == 0) {
        value = word.substr(option.size() + 1);
        return true;
    }
    if (i + 1 >= arguments.size()) {
        return false;
    }
    // Moving the caller's index keeps the value from being read again as an option or a file name.
    // The word is taken even when it begins with a dash.
    value = arguments[++i];
    return true;
}

bool is_option(const std::string& word, const char* long_form) {
    const std::string name = long_form;
    // Needs the whole name, alone or followed by '=': --rates matches neither form of --rate and
    // ends up as an unknown option.
    return word == name || word.compare(0, name.size() + 1, name + "=") == 0;
}

// The options of save and play that shape the sound: whether word is one
// (its value taken), and the usage error where its value is wrong.
bool rendering_option(const std::vector<std::string>& arguments, std::size_t& i,
                      TapeOptions& options, std::string& error) {
    const std::string& word = arguments[i];
    std::string value;
    double number = 0;
    if (is_option(word, "--rate")) {
        if (!option_value(arguments, i, word, "--rate", value) ||
            !read_number(value, min_rate, max_rate, number) || number != static_cast<int>(number)) {
            error = usage_error("--rate takes a whole number of hertz from 8000 to 192000");
        } else {
            options.rate = static_cast<int>(number);
        }
    } else if (is_option(word, "--speed")) {
        if (!option_value(arguments, i, word, "--speed", value) ||
            !read_number(value, min_speed, max_speed, number)) {
            error = usage_error("--speed takes a percentage from 80 to 120");
        } else {
            options.speed_percent = number;
        }
    } else if (word == "--invert") {
        options.invert = true;
    } else {
        return false;
    }
    return true;
}

// The options of load and record that say where the images go.
bool folder_option(const std::vector<std::string>& arguments, std::size_t& i, TapeOptions& options,
                   std::string& error) {
    const std::string& word = arguments[i];
    if (word == "-d" || is_option(word, "--folder")) {
        const std::string option = word == "-d" ? "-d" : "--folder";
        if (!option_value(arguments, i, word, option, options.folder) || options.folder.empty()) {
            error = usage_error(option + " needs a folder");
        }
    } else if (word == "-n" || word == "--list") {
        options.list_only = true;
    } else {
        return false;
    }
    return true;
}

bool device_option(const std::vector<std::string>& arguments, std::size_t& i, TapeOptions& options,
                   std::string& error) {
    const std::string& word = arguments[i];
    if (!is_option(word, "--device")) {
        return false;
    }
    if (!option_value(arguments, i, word, "--device", options.device) || options.device.empty()) {
        error = usage_error("--device needs a device's name (kelmtape devices lists them)");
    }
    return true;
}

std::string parse_save(const std::vector<std::string>& arguments, TapeOptions& options) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        std::string error;
        if (rendering_option(arguments, i, options, error)) {
            if (!error.empty()) {
                return error;
            }
        } else if (is_option(word, "--name")) {
            if (!option_value(arguments, i, word, "--name", options.tape_name) ||
                options.tape_name.size() > 17) {
                return usage_error("--name takes a name of at most 17 bytes");
            }
            options.named = true;
        } else if (word.size() > 1 && word[0] == '-') {
            return usage_error("unknown option " + word + " for save");
        } else {
            names.push_back(word);
        }
    }
    if (names.empty() || names.size() > 2) {
        return usage_error(names.empty() ? "save needs an image"
                                         : "save takes an image and one sound file");
    }
    options.image = names[0];
    options.audio = names.size() == 2 ? names[1] : default_audio_name(names[0]);
    return {};
}

std::string parse_load(const std::vector<std::string>& arguments, TapeOptions& options) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        std::string error;
        if (folder_option(arguments, i, options, error)) {
            if (!error.empty()) {
                return error;
            }
        } else if (word.size() > 1 && word[0] == '-') {
            return usage_error("unknown option " + word + " for load");
        } else {
            names.push_back(word);
        }
    }
    if (names.size() != 1) {
        return usage_error(names.empty() ? "load needs a recording" : "load takes one recording");
    }
    options.recording = names[0];
    return {};
}

std::string parse_play(const std::vector<std::string>& arguments, TapeOptions& options) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        std::string error;
        if (rendering_option(arguments, i, options, error) ||
            device_option(arguments, i, options, error)) {
            if (!error.empty()) {
                return error;
            }
        } else if (word.size() > 1 && word[0] == '-') {
            return usage_error("unknown option " + word + " for play");
        } else {
            options.images.push_back(word);
        }
    }
    if (options.images.empty()) {
        return usage_error("play needs an image");
    }
    return {};
}

std::string parse_record(const std::vector<std::string>& arguments, TapeOptions& options) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        std::string error;
        if (folder_option(arguments, i, options, error) ||
            device_option(arguments, i, options, error)) {
            if (!error.empty()) {
                return error;
            }
        } else if (is_option(word, "--seconds")) {
            std::string value;
            if (!option_value(arguments, i, word, "--seconds", value) ||
                !read_number(value, 0, max_record_seconds, options.seconds) ||
                options.seconds <= 0) {
                return usage_error("--seconds takes a number of seconds, more than 0");
            }
        } else if (is_option(word, "--keep")) {
            if (!option_value(arguments, i, word, "--keep", options.keep) || options.keep.empty()) {
                return usage_error("--keep needs a sound file");
            }
        } else {
            return usage_error(word.size() > 1 && word[0] == '-'
                                   ? "unknown option " + word + " for record"
                                   : "record reads a sound input, not " + word);
        }
    }
    return {};
}

}  // namespace

std::string parse_tape_command_line(const std::vector<std::string>& arguments,
                                    TapeOptions& options) {
    options = TapeOptions{};
    for (const std::string& word : arguments) {
        if (word == "--help" || word == "-h") {
            options.command = TapeCommand::help;
            return {};
        }
        if (word == "--version") {
            options.command = TapeCommand::version;
            return {};
        }
    }
    if (arguments.empty()) {
        return usage_error("say save, load, play, record or devices");
    }
    if (arguments[0] == "save") {
        options.command = TapeCommand::save;
        return parse_save(arguments, options);
    }
    if (arguments[0] == "load") {
        options.command = TapeCommand::load;
        return parse_load(arguments, options);
    }
    if (arguments[0] == "play") {
        options.command = TapeCommand::play;
        return parse_play(arguments, options);
    }
    if (arguments[0] == "record") {
        options.command = TapeCommand::record;
        return parse_record(arguments, options);
    }
    if (arguments[0] == "devices") {
        options.command = TapeCommand::devices;
        return arguments.size() == 1 ? std::string{} : usage_error("devices takes no arguments");
    }
    return usage_error("unknown command " + arguments[0] +
                       ", say save, load, play, record or devices");
}

}  // namespace kelm
