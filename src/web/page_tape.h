// The page's entry points into the tape code: an image rendered as the WAV
// file that `kelmtape save` writes by default, and a recording's samples,
// fed block after block (from a worker, so that the page stays responsive),
// read by the same decoder as `kelmtape load`. Plain C functions, as in
// page_api.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "found/found_images.h"
#include "tape/recording_decoder.h"
#include "tape/tape_copies.h"
#include "web/page_api.h"

namespace kelm {

// The decoders' state at a frame of the recording, kept while it is read so
// that any window of it can be read again with a trace, exactly as it was
// read the first time.
struct TapeCheckpoint {
    std::int64_t frame = 0;
    std::vector<TapeDecoder> channels;
};

// A recording being read, and what was found on it so far.
struct PageTape {
    RecordingDecoder recording;
    std::size_t channels = 0;
    double rate = 0;
    std::int64_t frames = 0;   // read so far
    std::vector<float> block;  // the caller's next frames, interleaved
    std::vector<FoundFile> found;
    std::vector<std::string> lines;          // as kelmtape load prints them
    std::vector<std::string> file_names;     // the image file each was written as
    ImageFolder images;                      // the names taken, as kelmtape load takes them
    TapeCopies copies;                       // damaged files, to mend from their copies
    std::vector<TapeTrace> traces;           // each channel's, for where its files' parts lie
    std::vector<TraceFile> layouts;          // where each file's parts lie
    std::vector<std::size_t> file_channels;  // the channel each was read from
    std::vector<std::vector<double>> fault_marks;
    std::vector<TapeCheckpoint> checkpoints;

    // A window read again: the channel's decoder, its trace, and the trace's
    // lists laid out for the page (see kelm_tape_trace_list).
    TapeDecoder replay;
    std::size_t replay_channel = 0;
    TapeTrace window;
    std::array<std::vector<double>, 3> lists;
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

// What the reading is in, as kelmtape record's live line says it: leader,
// name "HELLO", "HELLO" 120 of 2210 bytes, or waiting for a tape. Valid
// until the next call.
const char* kelm_tape_reading(const PageTape* tape);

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
// "damaged" (cut short, the signal lost, bad addresses, or bytes read while
// the stream was lost that the checksum does not confirm), "checksum_error",
// "fragment" or "no_header".
const char* kelm_tape_file_result(const PageTape* tape, std::size_t index);

// Where the index-th file went wrong, in seconds: the first of its fault
// marks; -1 where it has none.
double kelm_tape_file_fault_seconds(const PageTape* tape, std::size_t index);

// The index-th file's fault marks, in tape order: where the stream was lost
// in its header or data, where the signal broke off or the recording ended,
// where a leader's header could not be read.
std::size_t kelm_tape_file_fault_count(const PageTape* tape, std::size_t index);
double kelm_tape_file_fault_at(const PageTape* tape, std::size_t index, std::size_t mark);

// Where the index-th file's bits were re-aligned after a slip (a BASIC
// program's: file_realign.h), in tape order: the seconds of the damaged
// stretch after which they were, and the bits (read too many: positive).
std::size_t kelm_tape_file_realigned_count(const PageTape* tape, std::size_t index);
double kelm_tape_file_realigned_at(const PageTape* tape, std::size_t index, std::size_t mark);
int kelm_tape_file_realigned_bits(const PageTape* tape, std::size_t index, std::size_t mark);

// Where a part of the index-th file begins, in seconds: part 0 its leader, 1
// its header (the sync bytes), 2 its data, 3 where reading it ended; -1 for a
// part not reached.
double kelm_tape_file_part(const PageTape* tape, std::size_t index, int part);

// The channel the index-th file was read from.
std::size_t kelm_tape_file_channel(const PageTape* tape, std::size_t index);

// Reading a window [from_seconds, to_seconds] of one channel again, with a
// trace: returns the frame from which the caller feeds the recording's
// frames again (through kelm_tape_block, all channels interleaved, and
// kelm_tape_replay) until past to_seconds, at_end set on the last block.
// Needs the recording read up to the window first.
double kelm_tape_replay_start(PageTape* tape, double from_seconds, double to_seconds,
                              std::size_t channel);
void kelm_tape_replay(PageTape* tape, std::size_t frames, int at_end);

// The trace of the window read again, laid out as numbers: list 0 the
// half-cycles (start and length in seconds, kind as kelm_tape_half_kind names
// it, 1 when above zero), list 1 the bits (start and end in seconds, value),
// list 2 the bytes (start in seconds, value, part as kelm_tape_part names it,
// offset in the file's data). Count is the entries, each of 4, 3 and 4
// numbers; the data is valid until the next replay.
std::size_t kelm_tape_trace_count(const PageTape* tape, int list);
const double* kelm_tape_trace_list(const PageTape* tape, int list);
int kelm_tape_trace_truncated(const PageTape* tape);
const char* kelm_tape_half_kind(int kind);  // "short", "long", "other"
const char* kelm_tape_part(int part);       // "leader", "sync", "type", ...

// A recording made on the page, count frames of channels interleaved
// samples at rate, as a 16-bit PCM WAV file.
PageResult* kelm_wav_file(const float* frames, std::size_t count, std::size_t channels,
                          double rate);

// The input level kelmtape record shows for a peak: in dB of full scale
// (no lower than its meter's floor), and in words, zero-terminated, valid
// until the next call.
double kelm_level_db(float peak);
const char* kelm_level_text(float peak);

// What kelmtape record says of the gaps in its sound input, at seconds[0,
// count), zero-terminated (empty for none); valid until the next call.
const char* kelm_sound_gaps(const double* seconds, std::size_t count);

// What kelmtape load says of a recording NAME that holds no program,
// zero-terminated; valid until the next call.
const char* kelm_tape_no_program(const char* name);

void kelm_tape_free(PageTape* tape);
}

}  // namespace kelm
