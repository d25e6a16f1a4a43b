// Reads tape files out of a recording's samples, fed block after block;
// keeps the same small state whatever the recording's length, and collects
// every file it finds. Knows nothing of sound files.
//
// A sample goes through the stages in order, each a value of its own that
// hands the next one what it made:
//   conditioning  (conditioning.h) the input samples, averaged down to the
//                 working rate, filtered, the level's drops followed: the
//                 working samples, a stretch at a time;
//   edges         (edges.h) where the working samples change sides of zero,
//                 past a hysteresis, spikes taken out: an edge, in input
//                 samples;
//   cycles        (cycles.h) the half-cycle since the last edge, paired into
//                 short and long cycles, a bit from the cycles that make it:
//                 a bit, or a break where the cycles do not fit;
//   sign edges    (sign_edges.h) beside them, where the input samples
//                 themselves change sides of zero, after a DC block only
//                 (no filter, no hysteresis): an edge;
//   whole cycles  (whole_cycles.h) on those, two more readings: whole
//                 cycles from each rising edge to the next, and from each
//                 falling one, as the machine counts them; every reading
//                 makes bits by one rule (cycle_rule.h);
//   file reader   (file_reader.h) bytes from the bits, a file from the
//                 bytes (leader, sync, type, name, pause, addresses, data,
//                 checksum), recovered where the stream was lost, bits with
//                 no file start kept as a fragment: a FoundFile; each of
//                 the three readings has a file reader of its own;
//   choice        (reading_choice.h) each file from the reading that read it
//                 best, or merged from their damaged readings: in found;
//   trace         (tape_trace.h) where asked for, what each stage read in a
//                 window, for a view of the signal.
// The later stages tell the earlier ones what they need to know (the short
// half-cycle's estimate, whether a file or the pause after the name is
// being read) through cues, which the call that changes them returns.
// The first stages, conditioning and the raw sign's edges, take no cues:
// decoder_front.h holds them, and their blocks may be made in another thread
// and read here (decode_front_block).
// Around the decoder: sound/recording_reader.h reads a sound file's frames
// ahead, recording_decoder.h gives each channel a decoder of its own and
// hands out each file once, tape_copies.h mends a damaged file from another
// copy, and found/found_images.h writes the image files, named after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/cycles.h"
#include "tape/decoder_front.h"
#include "tape/edges.h"
#include "tape/file_reader.h"
#include "tape/found_file.h"
#include "tape/reading_choice.h"
#include "tape/tape_format.h"
#include "tape/tape_trace.h"
#include "tape/whole_cycles.h"

namespace kelm {

// A reading: a cycle stage, its file reader, the cues the file reader
// gives the cycle stage (as its latest call returned them), and the files it
// has found, to be chosen from.
template <typename Stage>
struct DecoderReading {
    Stage cycles;
    FileReader reader;
    CycleCues cues;
    std::vector<FoundFile> found;
};

// The whole-cycle readings, on the raw sign's rising edges and on its
// falling ones.
enum WholeIndex : std::size_t { sign_rising, sign_falling, whole_count };

struct TapeDecoder {
    double rate = 0;
    std::int64_t samples_seen = 0;  // input samples read
    RunningReadings readings;
    DecoderFront front;  // for decode_samples
    FrontBlock front_made;
    EdgeFinder edges;
    DecoderReading<Cycles> halves;
    std::array<DecoderReading<WholeCycles>, whole_count> whole;
    ReadingChoice choice;

    TapeTrace* trace = nullptr;  // set by the caller to collect a trace (of the half-cycle reading)

    // Every file found, in tape order. The caller may take them out between
    // blocks.
    std::vector<FoundFile> found;
};

// Prepares the decoder for a recording at rate samples per second (at least
// 8000). A trace, when wanted, is set afterwards (decoder.trace = &trace).
void start_decoder(TapeDecoder& decoder, double rate);

// Reads count samples, samples[0], samples[stride], ... (stride 2 reads one
// channel of interleaved stereo).
void decode_samples(TapeDecoder& decoder, const float* samples, std::size_t count,
                    std::size_t stride = 1);

// The recording has ended: the samples still being conditioned are read,
// and a file still being read is cut short.
void finish_decoder(TapeDecoder& decoder);

// The same, with the first stages run apart (decoder_front.h): a block they
// made, read; and the last block, then the end, as finish_decoder. The
// decoder's own front is then left unused: reading a recording this way or
// the other gives the same files.
void decode_front_block(TapeDecoder& decoder, const FrontBlock& block);
void finish_front_block(TapeDecoder& decoder, const FrontBlock& last);

// Whether the decoder is in a leader or a file (which began at leader_seconds).
bool decoder_busy(const TapeDecoder& decoder);

// Where the leader being read began, in seconds.
double decoder_leader_seconds(const TapeDecoder& decoder);

// Where the decoder has got to, in seconds.
double decoder_seconds(const TapeDecoder& decoder);

}  // namespace kelm
