#include "commands/tape_work.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "driver/messages.h"
#include "found/tape_messages.h"
#include "image/image_format.h"
#include "os/files.h"
#include "os/platform.h"

namespace kelm {

namespace {

// Reads the image; an image too large for the tape need not be read whole.
bool read_image(std::FILE* input, std::vector<std::uint8_t>& image) {
    constexpr std::size_t most = header_size + 0x10000;
    image.resize(most);
    const std::size_t got = std::fread(image.data(), 1, most, input);
    image.resize(got);
    return std::ferror(input) == 0;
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
// repaired where its own arithmetic gives lost bytes back.
void report_file(TapeReading& reading, const FoundFile& found) {
    if (reading.before_line) {
        reading.before_line();
    }
    for (const FoundReport& report : report_found(reading.copies, found)) {
        reading.unwritten =
            !keep_file(report.kept, report_line(report, ""), *reading.options, reading.images) ||
            reading.unwritten;
        account_report(reading.account, report);
    }
    ++reading.found;
}

void report_files(TapeReading& reading) {
    take_files(reading.recording, reading.files);
    if (reading.files.empty()) {
        return;
    }
    for (const FoundFile& file : reading.files) {
        report_file(reading, file);
    }
    reading.files.clear();
    // A line read live shows at once, even where standard output is a pipe.
    std::fflush(stdout);
}

}  // namespace

std::string input_missing_message(const std::string& name) {
    return file_message(is_folder(name) ? is_folder_format : not_found_format, name);
}

bool read_tape_file(const std::string& image_name, const TapeOptions& options, TapeFile& file,
                    std::string& message) {
    std::FILE* input = open_input(image_name);
    if (input == nullptr) {
        message = input_missing_message(image_name);
        return false;
    }
    std::vector<std::uint8_t> image;
    const bool read = read_image(input, image);
    std::fclose(input);
    if (!read) {
        message = file_message(cannot_read_format, image_name);
        return false;
    }
    const ImageProblem problem = image_to_tape_file(image.data(), image.size(), file);
    if (problem != ImageProblem::none) {
        message = image_problem_message(problem, image_name, file.type);
        return false;
    }
    if (options.named) {
        file.name = options.tape_name;
    }
    return true;
}

EncoderSettings encoder_settings(const TapeOptions& options) {
    EncoderSettings settings;
    settings.rate = options.rate;
    settings.speed_percent = options.speed_percent;
    settings.invert = options.invert;
    return settings;
}

std::string folder_problem(const TapeOptions& options) {
    std::error_code error;
    if (options.list_only || options.folder.empty() ||
        std::filesystem::is_directory(std::filesystem::u8path(options.folder), error)) {
        return {};
    }
    const bool exists = std::filesystem::exists(options.folder, error);
    return options.folder + (exists ? " is not a folder\n" : " does not exist\n");
}

void start_tape_reading(TapeReading& reading, const TapeOptions& options, double rate,
                        std::size_t channels) {
    reading.options = &options;
    start_recording(reading.recording, rate, channels);
    reading.images.folder = options.folder;
    while (reading.images.folder.size() > 1 && reading.images.folder.back() == '/') {
        reading.images.folder.pop_back();
    }
}

void read_tape_block(TapeReading& reading, const float* samples, std::size_t frames) {
    decode_frames(reading.recording, samples, frames);
    report_files(reading);
}

void finish_tape_reading(TapeReading& reading) {
    finish_recording(reading.recording);
    report_files(reading);
}

void read_tape_front(TapeReading& reading, const std::vector<FrontBlock>& blocks) {
    if (!blocks.empty() && blocks.front().last) {
        finish_front_blocks(reading.recording, blocks);
    } else {
        decode_front_blocks(reading.recording, blocks);
    }
    report_files(reading);
}

int tape_reading_status(TapeReading& reading, const std::string& recording_name) {
    // The lines are the list of what the tape holds: losing them is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return fail(file_message(cannot_write_format, "standard output"));
    }
    if (reading.found == 0) {
        return fail(no_program_message(recording_name));
    }
    // Read well, mended from copies or repaired: whole in the end.
    return !reading.unwritten && all_whole(reading.account) ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace kelm
