// kelmtape: renders a program image as cassette audio for the real machine,
// and recovers every program from a recording of a tape; plays images into
// a sound output and reads a tape live from a sound input (live_sound.h).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/front_ahead.h"
#include "commands/live_sound.h"
#include "commands/tape_command_line.h"
#include "commands/tape_work.h"
#include "driver/messages.h"
#include "found/tape_messages.h"
#include "os/files.h"
#include "os/platform.h"
#include "sound/recording_reader.h"
#include "sound/sound_file.h"
#include "tape/conditioning.h"
#include "tape/tape_encoder.h"

namespace kelm {

namespace {

constexpr int usage_status = 2;
constexpr std::size_t block_frames = 65536;
// The decoder reads a block of 16-bit samples float_frames at a time as it
// would read it whole: each piece ends where one of its stretches does.
static_assert(block_frames % float_frames == 0 &&
              float_frames % (filter_stretch * most_averaged) == 0);
// A progress line shows for recordings longer than this, on a terminal.
constexpr double progress_seconds = 5;

int usage_failure(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    return usage_status;
}

// Renders the whole file into the sound file, block after block.
bool render(const TapeFile& file, const TapeOptions& options, SoundWriter& writer) {
    TapeEncoder encoder;
    start_encoder(encoder, file, encoder_settings(options));
    std::vector<float> block(block_frames);
    std::size_t count = 0;
    while ((count = encode_samples(encoder, block.data(), block.size())) > 0) {
        if (!write_frames(writer, block.data(), count)) {
            return false;
        }
    }
    return true;
}

int save(const TapeOptions& options) {
    const int format = sound_format_for(options.audio);
    if (format == 0) {
        return usage_failure("kelmtape: " + options.audio +
                             ": the sound file's name must end in .wav, .flac, .aif or .aiff\n");
    }
    TapeFile file;
    std::string message;
    if (!read_tape_file(options.image, options, file, message)) {
        return fail(message);
    }
    if (is_same_file(options.image, options.audio)) {
        return fail(file_message(is_input_format, options.audio));
    }

    OutputFile output;
    if (!open_output(options.audio, output)) {
        return fail(file_message(cannot_create_format, options.audio));
    }
    SoundWriter writer;
    if (!open_sound_writer(output.stream, format, options.rate, 1, writer)) {
        discard_output(output);
        return fail(file_message(cannot_write_format, options.audio));
    }
    const bool rendered = render(file, options, writer);
    const bool closed = close_sound_writer(writer);
    if (!rendered || !closed) {
        discard_output(output);
        return fail(file_message(cannot_write_format, options.audio));
    }
    if (!commit_output(output)) {
        return fail(file_message(cannot_write_format, options.audio));
    }
    return EXIT_SUCCESS;
}

// How far the reading has got, on one line that the next overwrites, a few
// times a second.
struct Progress {
    bool shown = false;
    double total = 0;
    std::chrono::steady_clock::time_point next{};
};

void show_progress(Progress& progress, const std::string& name, double seconds) {
    const auto now = std::chrono::steady_clock::now();
    if (!progress.shown || now < progress.next) {
        return;
    }
    progress.next = now + std::chrono::milliseconds(200);
    write_to_terminal("\rreading " + name + ": " + position_text(seconds) + " of " +
                      position_text(progress.total) + " ");
}

void clear_progress(const Progress& progress) {
    if (progress.shown) {
        write_to_terminal("\r\033[K");
    }
}

int load(const TapeOptions& options) {
    std::FILE* probe = open_input(options.recording);
    if (probe == nullptr) {
        return fail(input_missing_message(options.recording));
    }
    std::fclose(probe);
    SoundReader reader;
    if (!open_sound(options.recording, reader)) {
        return fail(options.recording + " is not a sound file\n");
    }
    if (reader.info.samplerate < min_rate || reader.info.channels < 1) {
        close_sound(reader);
        return fail(options.recording + ": a rate of " + std::to_string(reader.info.samplerate) +
                    " Hz is too low to read (8000 Hz at least)\n");
    }
    const std::string folder = folder_problem(options);
    if (!folder.empty()) {
        close_sound(reader);
        return fail(folder);
    }

    const auto channels = static_cast<std::size_t>(reader.info.channels);
    TapeReading reading;
    start_tape_reading(reading, options, reader.info.samplerate, channels);
    Progress progress;
    progress.total = static_cast<double>(reader.info.frames) / reader.info.samplerate;
    progress.shown = standard_error_is_terminal() && progress.total > progress_seconds;
    reading.before_line = [&progress] { clear_progress(progress); };

    RecordingReader ahead;
    if (sound_is_16_bit(reader)) {
        start_reading_16(ahead, sound_file_source_16(reader), channels, block_frames);
    } else {
        start_reading(ahead, sound_file_source(reader), channels, block_frames);
    }
    // The first stages in a thread of their own, the readings in this one.
    FrontAhead made;
    start_front_ahead(made, ahead, reader.info.samplerate, channels);
    while (const std::vector<FrontBlock>* blocks = next_front_blocks(made)) {
        read_tape_front(reading, *blocks);
        show_progress(progress, options.recording, recording_seconds(reading.recording));
    }
    stop_front_ahead(made);
    stop_reading(ahead);
    close_sound(reader);
    clear_progress(progress);
    if (ahead.error) {
        return fail(file_message(cannot_read_format, options.recording));
    }
    return tape_reading_status(reading, options.recording);
}

}  // namespace

}  // namespace kelm

int main(int argc, char** argv) {
    using namespace kelm;
    TapeOptions options;
    const std::string error =
        parse_tape_command_line(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        return usage_failure(error);
    }
    switch (options.command) {
        case TapeCommand::help:
            std::fputs(tape_usage, stdout);
            return EXIT_SUCCESS;
        case TapeCommand::version:
            std::printf("kelmtape %s\n", KELMTOK_VERSION);
            return EXIT_SUCCESS;
        case TapeCommand::save:
            return save(options);
        case TapeCommand::play:
            return play(options);
        case TapeCommand::record:
            return record(options);
        case TapeCommand::devices:
            return list_devices();
        case TapeCommand::load:
            break;
    }
    return load(options);
}
