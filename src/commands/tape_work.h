// What kelmtape's commands share: an image read as a tape file and rendered
// (save, play), and a recording's blocks read into lines and images as each
// file ends (load, record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/tape_command_line.h"
#include "found/found_images.h"
#include "found/found_reports.h"
#include "tape/recording_decoder.h"
#include "tape/tape_copies.h"
#include "tape/tape_encoder.h"

namespace kelm {

// Why an input could not be opened: a folder is said to be one.
std::string input_missing_message(const std::string& name);

// Reads the image named as a tape file, with the name --name gives; false
// with the message to give when it cannot be read or put on tape.
bool read_tape_file(const std::string& image_name, const TapeOptions& options, TapeFile& file,
                    std::string& message);

EncoderSettings encoder_settings(const TapeOptions& options);

// A recording being read: the decoder, and what its files have made so far.
struct TapeReading {
    const TapeOptions* options = nullptr;
    RecordingDecoder recording;
    ImageFolder images;
    TapeCopies copies;
    TapeAccount account;
    std::size_t found = 0;   // files reported
    bool unwritten = false;  // an image that could not be written
    std::vector<FoundFile> files;
    std::function<void()> before_line;  // clears a progress line, where there is one
};

// Why the images cannot go where options say; empty when they can.
std::string folder_problem(const TapeOptions& options);

void start_tape_reading(TapeReading& reading, const TapeOptions& options, double rate,
                        std::size_t channels);

// Decodes frames interleaved frames, and reports each file that ended in
// them: its lines on standard output, its images in the folder.
void read_tape_block(TapeReading& reading, const float* samples, std::size_t frames);

// The recording has ended: the file being read is finished and reported.
void finish_tape_reading(TapeReading& reading);

// The same two, from the blocks the first stages made apart (one for each
// channel; commands/front_ahead.h): the last ones end the recording.
void read_tape_front(TapeReading& reading, const std::vector<FrontBlock>& blocks);

// The exit status at the end, and the message of a failure, naming the
// recording: the lines lost, no program found, a file not read whole or an
// image not written.
int tape_reading_status(TapeReading& reading, const std::string& recording_name);

}  // namespace kelm
