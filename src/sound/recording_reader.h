// Reads a recording ahead of its decoding: a thread of its own reads the
// source (a sound file, decompressed and converted to floats, or a sound
// device as it plays) into a small ring of blocks, while the caller takes
// each block in turn and decodes it (decode_frames). The two overlap, and
// memory stays at a few blocks whatever the recording's length.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

// A block as read: interleaved frames, as floats, or from a source of
// 16-bit samples as they are (block_floats makes floats of either).
struct ReadBlock {
    std::vector<float> samples;
    std::vector<std::int16_t> samples_16;
    std::size_t frames = 0;  // 0 at the end of the recording
    bool error = false;      // reading failed (the block is the end)
};

// Where the blocks come from: reads up to frames frames into buffer and
// returns how many, 0 at the end; sets error when reading failed. A source
// gives floats or, from a 16-bit sound file, its samples as they are
// stored: they are half as many bytes to hand from the reading thread to
// the decoding one, whose cache they reach cold, and libsndfile copies
// them rather than converting each (a load of a 16-bit WAV takes 5 to 7 %
// less CPU time).
using BlockSource = std::function<std::size_t(float* buffer, std::size_t frames, bool& error)>;
using BlockSource16 =
    std::function<std::size_t(std::int16_t* buffer, std::size_t frames, bool& error)>;

// A sound file's frames, as a source.
BlockSource sound_file_source(SoundReader& sound);
BlockSource16 sound_file_source_16(SoundReader& sound);

// The floats of a block of 16-bit samples are made this many frames at a
// time (a multiple of every stretch the decoder conditions at once, so
// that it reads them as it would the whole block), into a buffer small
// enough to stay in the cache while they are decoded.
constexpr std::size_t float_frames = 16384;

struct RecordingReader {
    BlockSource source;
    BlockSource16 source_16;  // or this one
    std::size_t channels = 1;
    std::size_t frames = 0;     // per block
    std::vector<float> floats;  // the floats of a block of 16-bit samples, in part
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

// The same, from a source of 16-bit samples.
void start_reading_16(RecordingReader& reader, BlockSource16 source, std::size_t channels,
                      std::size_t frames);

// The next block read, waited for; null at the end of the recording (or at
// a read error, which sets reader.error). The block is the caller's until
// the next call.
const ReadBlock* next_block(RecordingReader& reader);

// The block's frames from frame at on, as floats: returns how many (all
// those left of a block of floats, at most float_frames of one of 16-bit
// samples, made floats in reader.floats) and sets samples to them.
std::size_t block_floats(RecordingReader& reader, const ReadBlock& block, std::size_t at,
                         const float*& samples);

// Stops the reading thread, at the end or before it; sound may then be
// closed.
void stop_reading(RecordingReader& reader);

}  // namespace kelm
