// Reads a recording and decodes it: a thread of its own reads the sound file
// ahead (decompressing, converting to floats) into a small ring of blocks,
// while the caller decodes each block in turn on the sample-by-sample path
// (decode_frames). The two overlap, and memory stays at a few blocks
// whatever the recording's length.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/sound_file.h"
#include "tape/recording_decoder.h"

namespace kelm {

constexpr std::size_t reader_blocks = 8;
// Once the ring is full, the reading thread sleeps until no more than this
// many blocks wait to be decoded: each wake then reads several blocks,
// sparing both threads a wake a block, and the caller still has blocks to
// decode while the reading starts again.
constexpr std::size_t reader_low_water = 2;

// A block as read: interleaved frames.
struct ReadBlock {
    std::vector<float> samples;
    std::size_t frames = 0;  // 0 at the end of the recording
    bool error = false;      // reading failed (the block is the end)
};

struct RecordingReader {
    SoundReader* sound = nullptr;
    std::size_t frames = 0;  // per block
    std::array<ReadBlock, reader_blocks> blocks;
    std::size_t next = 0;    // the block decoded next
    std::size_t filled = 0;  // blocks read and not yet decoded, from next on
    // Whether a thread waits for the other: the reading thread for the ring
    // to drain to reader_low_water, the caller for a block.
    bool reading_waits = false;
    bool decoding_waits = false;
    bool stop = false;   // the caller wants no more
    bool ended = false;  // the end has been decoded
    bool error = false;  // reading failed before the end
    std::mutex mutex;
    std::condition_variable changed;
    std::thread reading;
};

// Starts reading sound (open, and left to the reading thread until
// stop_reading) in blocks of frames frames.
void start_reading(RecordingReader& reader, SoundReader& sound, std::size_t frames);

// Decodes the next block into recording, or at the end of the recording
// (or a read error, which sets reader.error) finishes it; false once it has
// finished. The caller takes the files found (take_files) after each call.
bool decode_next_block(RecordingReader& reader, RecordingDecoder& recording);

// Stops the reading thread, at the end or before it; sound may then be
// closed.
void stop_reading(RecordingReader& reader);

}  // namespace kelm
