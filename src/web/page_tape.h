// The page's entry points into the tape code: an image rendered as the WAV
// file that `kelmtape save` writes by default, and a recording's samples,
// fed block after block (from a worker, so that the page stays responsive),
// read by the same decoder as `kelmtape load`. Plain C functions, as in
// page_api.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tape/found_images.h"
#include "tape/recording_decoder.h"
#include "web/page_api.h"

// A recording being read, and what was found on it so far.
struct PageTape {
    RecordingDecoder recording;
    std::size_t channels = 0;
    std::vector<float> block;  // the caller's next frames, interleaved
    std::vector<FoundFile> found;
    std::vector<std::string> lines;       // as kelmtape load prints them
    std::vector<std::string> file_names;  // the image file each was written as
    ImageFolder images;                   // the names taken, as kelmtape load takes them
};

extern "C" {

// The image NAME as `kelmtape save NAME` renders it into NAME's .wav: 16-bit
// PCM, 44,100 Hz, mono. On failure the result holds kelmtape's message.
PageResult* kelm_tape_save(const std::uint8_t* image, std::size_t size, const char* name);

// The name `kelmtape save NAME` gives the sound file, zero-terminated; valid
// until the next call.
const char* kelm_tape_audio_name(const char* name);

// Starts reading a recording of channels channels at rate samples per second.
PageTape* kelm_tape_start(double rate, std::size_t channels);

// Room in the module's memory for the next frames (frames * channels floats,
// interleaved), valid until the next call.
float* kelm_tape_block(PageTape* tape, std::size_t frames);

// Decodes the frames put in the block; at_end finishes the recording after
// them. Returns how many files have been found in all.
std::size_t kelm_tape_decode(PageTape* tape, std::size_t frames, int at_end);

// How far the reading has got, in seconds of the recording.
double kelm_tape_seconds(const PageTape* tape);

// The index-th file found: its image (output), its line as kelmtape load
// prints it (message) and whether it was read without a fault (ok). The
// caller frees the result.
PageResult* kelm_tape_file(const PageTape* tape, std::size_t index);

// The file name the index-th image gets (NAME.vz, NAME.bad.vz, NAME-2.vz).
const char* kelm_tape_file_name(const PageTape* tape, std::size_t index);

// Where in the recording, in seconds, the index-th file's leader begins, and
// where reading it stopped.
double kelm_tape_file_start(const PageTape* tape, std::size_t index);
double kelm_tape_file_end(const PageTape* tape, std::size_t index);

// What came of reading the index-th file, for the page to colour it: "ok",
// "damaged" or "checksum_error".
const char* kelm_tape_file_result(const PageTape* tape, std::size_t index);

// Where the index-th file went wrong, in seconds: the last edge read well
// before the signal broke off; -1 where no single place is known.
double kelm_tape_file_fault_seconds(const PageTape* tape, std::size_t index);

// What kelmtape load says of a recording NAME that holds no program,
// zero-terminated; valid until the next call.
const char* kelm_tape_no_program(const char* name);

void kelm_tape_free(PageTape* tape);
}
