// Reads a recording ahead of its decoding: a thread of its own reads the
// source (a sound file, decompressed and converted to floats, or a sound
// device as it plays) into a small ring of blocks, while the caller takes
// each block in turn and decodes it (decode_frames). The two overlap, and
// memory stays at a few blocks whatever the recording's length.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/sound_file.h"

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

// Where the blocks come from: reads up to frames frames into buffer and
// returns how many, 0 at the end; sets error when reading failed.
using BlockSource = std::function<std::size_t(float* buffer, std::size_t frames, bool& error)>;

// A sound file's frames, as a source.
BlockSource sound_file_source(SoundReader& sound);

struct RecordingReader {
    BlockSource source;
    std::size_t frames = 0;  // per block
    std::array<ReadBlock, reader_blocks> blocks;
    std::size_t next = 0;    // the block handed out next
    std::size_t filled = 0;  // blocks read and not yet given back, from next on
    bool taken = false;      // the caller holds the block before next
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

// Starts reading source (left to the reading thread until stop_reading) in
// blocks of frames frames of channels samples.
void start_reading(RecordingReader& reader, BlockSource source, std::size_t channels,
                   std::size_t frames);

// The next block read, waited for; null at the end of the recording (or at
// a read error, which sets reader.error). The block is the caller's until
// the next call.
const ReadBlock* next_block(RecordingReader& reader);

// Stops the reading thread, at the end or before it; sound may then be
// closed.
void stop_reading(RecordingReader& reader);

}  // namespace kelm
