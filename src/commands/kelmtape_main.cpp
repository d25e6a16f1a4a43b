// kelmtape: renders a program image as cassette audio for the real machine,
// and recovers every program from a recording of a tape.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/tape_command_line.h"
#include "driver/messages.h"
#include "found/found_images.h"
#include "found/found_reports.h"
#include "found/tape_messages.h"
#include "image/image_format.h"
#include "os/files.h"
#include "os/platform.h"
#include "sound/recording_reader.h"
#include "sound/sound_file.h"
#include "tape/recording_decoder.h"
#include "tape/tape_encoder.h"

namespace kelm {

namespace {

constexpr int usage_status = 2;
constexpr std::size_t block_frames = 65536;
// A progress line shows for recordings longer than this, on a terminal.
constexpr double progress_seconds = 5;

// Why an input could not be opened: a folder is said to be one.
std::string input_missing_message(const std::string& name) {
    return file_message(is_folder(name) ? is_folder_format : not_found_format, name);
}

int usage_failure(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    return usage_status;
}

// Reads the image; an image too large for the tape need not be read whole.
bool read_image(std::FILE* input, std::vector<std::uint8_t>& image) {
    constexpr std::size_t most = header_size + 0x10000;
    image.resize(most);
    const std::size_t got = std::fread(image.data(), 1, most, input);
    image.resize(got);
    return std::ferror(input) == 0;
}

// Renders the whole file into the sound file, block after block.
bool render(const TapeFile& file, const TapeOptions& options, SoundWriter& writer) {
    EncoderSettings settings;
    settings.rate = options.rate;
    settings.speed_percent = options.speed_percent;
    settings.invert = options.invert;
    TapeEncoder encoder;
    start_encoder(encoder, file, settings);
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
    std::FILE* input = open_input(options.image);
    if (input == nullptr) {
        return fail(input_missing_message(options.image));
    }
    std::vector<std::uint8_t> image;
    const bool read = read_image(input, image);
    std::fclose(input);
    if (!read) {
        return fail(file_message(cannot_read_format, options.image));
    }
    TapeFile file;
    const ImageProblem problem = image_to_tape_file(image.data(), image.size(), file);
    if (problem != ImageProblem::none) {
        return fail(image_problem_message(problem, options.image, file.type));
    }
    if (options.named) {
        file.name = options.tape_name;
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

// What the file found is kept as: its image, or a fragment's bytes as they
// were read; nothing for a leader whose header was not read.
std::vector<std::uint8_t> kept_bytes(const FoundFile& found) {
    if (found.fault == TapeFault::fragment) {
        return found.file.data;
    }
    return tape_file_to_image(found.file);
}

// Writes what is kept of the file (unless only listing) and prints line
// with the path, with "same as PATH" when the folder holds it already, or
// with "could not write PATH", which then follows on standard error too (the
// lines may go to a file). False when it could not be written.
bool keep_file(const FoundFile& found, const std::string& line_without_path,
               const TapeOptions& options, ImageFolder& images) {
    std::string path;
    bool written = true;
    if (!options.list_only && found.fault != TapeFault::no_header) {
        const Stored stored = store_image(images, found, kept_bytes(found), path);
        if (stored == Stored::failed) {
            // The words of the message, without its line feed.
            path = file_message(cannot_write_format, path);
            path.pop_back();
            written = false;
        }
        if (stored == Stored::same) {
            path = "same as " + path;
        }
    }
    std::string line = line_without_path;
    line.pop_back();  // its line feed
    if (!path.empty()) {
        line += "  " + path;
    }
    std::fputs((line + "\n").c_str(), stdout);
    if (!written) {
        std::fflush(stdout);
        fail(path + "\n");
    }
    return written;
}

// The lines for one file and their images: the file, then the file mended
// from it and its earlier copies when they make it whole; else the file
// repaired where its own arithmetic gives lost bytes back. False when an
// image could not be written (its line says so).
bool report_file(const FoundFile& found, const TapeOptions& options, ImageFolder& images,
                 TapeCopies& copies, TapeAccount& account, const Progress& progress) {
    clear_progress(progress);
    bool written = true;
    for (const FoundReport& report : report_found(copies, found)) {
        written = keep_file(report.kept, report_line(report, ""), options, images) && written;
        account_report(account, report);
    }
    return written;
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
    std::error_code error;
    if (!options.list_only && !options.folder.empty() &&
        !std::filesystem::is_directory(std::filesystem::u8path(options.folder), error)) {
        close_sound(reader);
        const bool exists = std::filesystem::exists(options.folder, error);
        return fail(options.folder + (exists ? " is not a folder\n" : " does not exist\n"));
    }

    const auto channels = static_cast<std::size_t>(reader.info.channels);
    RecordingDecoder recording;
    start_recording(recording, reader.info.samplerate, channels);
    Progress progress;
    progress.total = static_cast<double>(reader.info.frames) / reader.info.samplerate;
    progress.shown = standard_error_is_terminal() && progress.total > progress_seconds;
    ImageFolder images;
    TapeCopies copies;
    images.folder = options.folder;
    while (images.folder.size() > 1 && images.folder.back() == '/') {
        images.folder.pop_back();
    }

    RecordingReader ahead;
    start_reading(ahead, reader, block_frames);
    std::vector<FoundFile> files;
    std::size_t found = 0;
    TapeAccount account;
    bool unwritten = false;  // an image that could not be written
    bool more = true;
    while (more) {
        more = decode_next_block(ahead, recording);
        take_files(recording, files);
        for (const FoundFile& file : files) {
            unwritten = !report_file(file, options, images, copies, account, progress) || unwritten;
            ++found;
        }
        files.clear();
        show_progress(progress, options.recording, recording_seconds(recording));
    }
    stop_reading(ahead);
    close_sound(reader);
    clear_progress(progress);
    if (ahead.error) {
        return fail(file_message(cannot_read_format, options.recording));
    }
    // The lines are the list of what the tape holds: losing them is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return fail(file_message(cannot_write_format, "standard output"));
    }
    if (found == 0) {
        return fail(no_program_message(options.recording));
    }
    // Read well, mended from copies or repaired: whole in the end.
    return !unwritten && all_whole(account) ? EXIT_SUCCESS : EXIT_FAILURE;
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
        case TapeCommand::load:
            break;
    }
    return load(options);
}
