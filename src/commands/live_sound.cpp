// kelmtape play, record and devices, through the audio device layer.

#include "commands/live_sound.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "commands/tape_work.h"
#include "driver/messages.h"
#include "found/reading_text.h"
#include "found/tape_messages.h"
#include "os/files.h"
#include "os/platform.h"
#include "sound/audio_device.h"
#include "sound/recording_reader.h"
#include "sound/sound_file.h"
#include "tape/tape_encoder.h"

namespace kelm {

namespace {

// record reads the input in blocks of this long: each file's line comes
// this soon after it ends, and Ctrl-C is answered as soon.
constexpr double record_block_seconds = 0.1;
// play writes the output in blocks of this many samples.
constexpr std::size_t play_frames = 2048;
// The live lines are drawn again this often.
constexpr auto redraw = std::chrono::milliseconds(200);
constexpr int meter_width = 20;  // the level meter's, from level_floor_db to 0 dB
constexpr int bar_width = 20;    // play's

// Ctrl-C: the run stops where it is, at the next block; a second Ctrl-C
// ends the process at once.
std::atomic<bool> stop_asked{false};

extern "C" void ask_stop(int signal_number) {
    if (stop_asked.exchange(true)) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
}

// Called after any output file is opened, whose own watch on the signals
// (removing its temporary file) this replaces for Ctrl-C.
void catch_ctrl_c() {
    std::signal(SIGINT, ask_stop);
}

// Starts the sound system and picks the device for use; null with the
// message given (the sound system then stopped).
const DeviceName* open_audio(const TapeOptions& options, DeviceUse use,
                             std::vector<DeviceName>& devices) {
    std::string problem;
    if (!start_audio(problem)) {
        fail("the sound system could not start: " + problem + "\n");
        return nullptr;
    }
    devices = audio_devices();
    const DeviceName* device = choose_device(devices, options.device, use, problem);
    if (device == nullptr) {
        stop_audio();
        fail(problem);
    }
    return device;
}

// A line on standard error that the next one overwrites, a few times a
// second, where standard error is a terminal.
struct LiveLine {
    bool shown = false;
    std::chrono::steady_clock::time_point next{};
};

void start_live_line(LiveLine& line) {
    line.shown = standard_error_is_terminal();
}

bool due(LiveLine& line) {
    const auto now = std::chrono::steady_clock::now();
    if (!line.shown || now < line.next) {
        return false;
    }
    line.next = now + redraw;
    return true;
}

void clear_live_line(const LiveLine& line) {
    if (line.shown) {
        write_to_terminal("\r\033[K");
    }
}

// [#####...............], full where part is whole.
std::string bar(double part, int width) {
    const double clamped = part < 0 ? 0 : part > 1 ? 1 : part;
    const int full = static_cast<int>(std::lround(clamped * width));
    return "[" + std::string(static_cast<std::size_t>(full), '#') +
           std::string(static_cast<std::size_t>(width - full), '.') + "]";
}

// The input level's meter and words from the highest peak since the last
// line.
std::string level_meter(float peak) {
    return bar(1 - level_db(peak) / level_floor_db, meter_width) + " " + level_text(peak);
}

// Completes the recording kept (a failed write to it included); false,
// said, when it could not be written whole.
bool finish_kept(OutputFile& output, SoundWriter& writer, const std::string& name) {
    if (!close_sound_writer(writer)) {
        discard_output(output);
    } else if (commit_output(output)) {
        return true;
    }
    fail(file_message(cannot_write_format, name));
    return false;
}

// Reads the tape from input until Ctrl-C or the time given, each file
// reported as it ends, the recording kept where asked for.
int read_live(const TapeOptions& options, const DeviceName& device, AudioStream& input,
              SoundWriter* keep) {
    const auto channels = static_cast<std::size_t>(input.channels);
    TapeReading reading;
    start_tape_reading(reading, options, input.rate, channels);
    LiveLine line;
    start_live_line(line);
    reading.before_line = [&line] { clear_live_line(line); };

    const std::uint64_t limit =
        options.seconds > 0 ? static_cast<std::uint64_t>(std::llround(options.seconds * input.rate))
                            : std::numeric_limits<std::uint64_t>::max();
    BlockSource source = [&input, limit](float* buffer, std::size_t frames, bool& error) {
        if (stop_asked || input.frames >= limit) {
            return std::size_t{0};
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(frames, limit - input.frames));
        if (!read_input(input, buffer, count)) {
            error = true;
            return std::size_t{0};
        }
        return count;
    };
    RecordingReader ahead;
    const auto block_frames =
        static_cast<std::size_t>(std::lround(input.rate * record_block_seconds));
    start_reading(ahead, source, channels, block_frames);
    bool kept = true;
    float peak = 0;
    while (const ReadBlock* block = next_block(ahead)) {
        if (keep != nullptr && kept) {
            kept = write_frames(*keep, block->samples.data(), block->frames);
        }
        for (std::size_t i = 0; i < block->frames * channels; ++i) {
            peak = std::max(peak, std::fabs(block->samples[i]));
        }
        read_tape_block(reading, block->samples.data(), block->frames);
        if (due(line)) {
            write_to_terminal("\r" + level_meter(peak) + "  " +
                              position_text(recording_seconds(reading.recording)) + "  " +
                              reading_text(reading.recording) + "\033[K");
            peak = 0;
        }
    }
    // The file being read is finished as the end of a recording finishes it.
    finish_tape_reading(reading);
    stop_reading(ahead);
    clear_live_line(line);
    if (!kept) {
        keep->failed = true;
    }
    if (ahead.error) {
        return fail("could not read the sound input " + device.name + "\n");
    }
    return tape_reading_status(reading, "the sound input " + device.name);
}

}  // namespace

int record(const TapeOptions& options) {
    const int keep_format = options.keep.empty() ? 0 : sound_format_for(options.keep);
    if (!options.keep.empty() && keep_format == 0) {
        std::fputs(("kelmtape: " + options.keep +
                    ": the sound file's name must end in .wav, .flac, .aif or .aiff\n")
                       .c_str(),
                   stderr);
        return 2;
    }
    const std::string folder = folder_problem(options);
    if (!folder.empty()) {
        return fail(folder);
    }
    std::vector<DeviceName> devices;
    const DeviceName* device = open_audio(options, DeviceUse::input, devices);
    if (device == nullptr) {
        return EXIT_FAILURE;
    }
    AudioStream input;
    std::string problem;
    if (device->rate < min_rate || !open_input(input, *device, problem)) {
        stop_audio();
        return fail("could not open the sound input " + device->name + ": " +
                    (problem.empty() ? "its rate is below 8000 Hz" : problem) + "\n");
    }
    OutputFile kept;
    SoundWriter writer;
    if (!options.keep.empty()) {
        if (!open_output(options.keep, kept) ||
            !open_sound_writer(kept.stream, keep_format, static_cast<int>(input.rate),
                               input.channels, writer)) {
            if (kept.stream != nullptr) {
                discard_output(kept);
            }
            close_audio_stream(input, false);
            stop_audio();
            return fail(file_message(cannot_create_format, options.keep));
        }
    }
    catch_ctrl_c();
    int status = read_live(options, *device, input, options.keep.empty() ? nullptr : &writer);
    close_audio_stream(input, false);
    stop_audio();
    if (!options.keep.empty() && !finish_kept(kept, writer, options.keep)) {
        status = EXIT_FAILURE;
    }
    std::fputs(gaps_line(input.gaps, DeviceUse::input).c_str(), stderr);
    return status;
}

int play(const TapeOptions& options) {
    // Every image is read first: a name mistyped fails before any sound.
    std::vector<TapeFile> files(options.images.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string message;
        if (!read_tape_file(options.images[i], options, files[i], message)) {
            return fail(message);
        }
    }
    std::vector<DeviceName> devices;
    const DeviceName* device = open_audio(options, DeviceUse::output, devices);
    if (device == nullptr) {
        return EXIT_FAILURE;
    }
    AudioStream output;
    std::string problem;
    // A device that takes no other rate than its own (WASAPI's shared mode)
    // gets the tape rendered at that rate.
    TapeOptions rendering = options;
    if (!open_output(output, *device, rendering.rate, problem) && device->rate >= min_rate &&
        device->rate <= max_rate && std::lround(device->rate) != rendering.rate) {
        rendering.rate = static_cast<int>(std::lround(device->rate));
        problem.clear();
        open_output(output, *device, rendering.rate, problem);
    }
    if (output.stream == nullptr) {
        stop_audio();
        return fail("could not open the sound output " + device->name + " at " +
                    std::to_string(options.rate) + " Hz: " + problem + "\n");
    }
    const double rate = rendering.rate;
    catch_ctrl_c();
    LiveLine line;
    start_live_line(line);
    std::vector<float> block(play_frames);
    bool failed = false;
    std::string stopped;  // where Ctrl-C stopped it
    for (std::size_t i = 0; i < files.size() && !failed && stopped.empty(); ++i) {
        TapeEncoder encoder;
        start_encoder(encoder, files[i], encoder_settings(rendering));
        std::size_t count = 0;
        while ((count = encode_samples(encoder, block.data(), block.size())) > 0) {
            const double played = static_cast<double>(encoder.sample) / rate;
            if (stop_asked) {
                stopped = options.images[i] + " at " + position_text(played);
                break;
            }
            if (!write_output(output, block.data(), count)) {
                failed = true;
                break;
            }
            if (due(line)) {
                const double total = static_cast<double>(encoder.total_samples) / rate;
                write_to_terminal("\rplaying " + options.images[i] + "  " + position_text(played) +
                                  " played, " + position_text(total - played) + " left  " +
                                  bar(played / total, bar_width) + "\033[K");
            }
        }
    }
    // What was written plays out, unless stopped.
    close_audio_stream(output, !failed && stopped.empty());
    stop_audio();
    clear_live_line(line);
    std::fputs(gaps_line(output.gaps, DeviceUse::output).c_str(), stderr);
    if (failed) {
        return fail("could not play into the sound output " + device->name + "\n");
    }
    if (!stopped.empty()) {
        return fail("stopped playing " + stopped + "\n");
    }
    return EXIT_SUCCESS;
}

int list_devices() {
    std::string problem;
    if (!start_audio(problem)) {
        return fail("the sound system could not start: " + problem + "\n");
    }
    const std::vector<DeviceName> devices = audio_devices();
    stop_audio();
    if (devices.empty()) {
        return fail("no sound devices found\n");
    }
    std::fputs(devices_text(devices).c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return fail(file_message(cannot_write_format, "standard output"));
    }
    return EXIT_SUCCESS;
}

}  // namespace kelm
