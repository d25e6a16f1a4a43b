// Reads a recording ahead on a thread of its own, block after block, and
// conditions each block's channels there too, so that reading a sound file
// (decompressing, converting to floats), conditioning its signal and
// decoding it overlap. Memory stays at a few blocks whatever the
// recording's length.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "tape/recording_decoder.h"
#include "tape/sound_file.h"

constexpr std::size_t read_ahead_blocks = 4;

struct ReadAhead {
    SoundReader* reader = nullptr;
    std::size_t frames = 0;                 // per block
    std::vector<float> samples;             // the thread's: a block as read
    std::vector<Conditioner> conditioners;  // the thread's
    std::array<ConditionedFrames, read_ahead_blocks> blocks;
    std::array<bool, read_ahead_blocks> full{};  // ready, and not yet handed back
    std::size_t taken = read_ahead_blocks;       // the block the caller holds, if any
    std::size_t next = 0;                        // the block it takes next
    bool error = false;                          // reading failed (the last block is the end)
    bool stop = false;                           // the caller wants no more
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};

// Starts reading reader (open, and left to the thread until stop_read_ahead)
// in blocks of frames frames.
void start_read_ahead(ReadAhead& ahead, SoundReader& reader, std::size_t frames);

// The next block, valid until the next call; its frames are 0 at the end of
// the recording, and error is then set when reading failed.
const ConditionedFrames& next_block(ReadAhead& ahead, bool& error);

// Stops the thread, at the end or before it; the reader may then be closed.
void stop_read_ahead(ReadAhead& ahead);
