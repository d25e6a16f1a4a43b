// Reads a recording ahead on threads of its own, block after block, so that
// the stages overlap: one thread reads the sound file (decompressing,
// converting to floats), a second conditions each block's channels (or the
// first does, with fewer cores), and the caller decodes them. With cores
// enough, the conditioning takes two threads, one averaging and finding the
// level steps, the other filtering, and a further thread cuts the samples
// into runs of one sign, which saves the caller time. Memory stays at a few
// blocks whatever the recording's length.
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

constexpr std::size_t read_ahead_blocks = 4;

// A ring of blocks that one thread fills and the next takes in turn, and
// hands back once it is done with it.
struct BlockRing {
    std::array<bool, read_ahead_blocks> full{};  // ready, and not yet handed back
    std::size_t taken = read_ahead_blocks;       // the block the taker holds, if any
    std::size_t next = 0;                        // the block it takes next
    bool stop = false;                           // the caller wants no more
    std::mutex mutex;
    std::condition_variable changed;
};

// A block as read: interleaved frames.
struct ReadFrames {
    std::vector<float> samples;
    std::size_t frames = 0;  // 0 at the end of the recording
    bool error = false;      // reading failed (the block is the end)
};

struct ReadAhead {
    SoundReader* reader = nullptr;
    std::size_t frames = 0;  // per block
    std::array<ReadFrames, read_ahead_blocks> read;
    BlockRing read_ring;  // from the reading thread to the conditioning one, if any
    // Averaged, where a thread of its own averages.
    std::vector<Conditioner> averagers;
    std::array<AveragedFrames, read_ahead_blocks> averaged;
    std::array<bool, read_ahead_blocks> averaged_errors{};
    BlockRing averaged_ring;                // from the averaging thread to the filtering one
    std::vector<Conditioner> conditioners;  // the conditioning (or filtering) thread's
    std::array<ConditionedFrames, read_ahead_blocks> blocks;
    std::array<bool, read_ahead_blocks> errors{};
    BlockRing block_ring;  // from the conditioning thread to the next
    // Cut into runs, where a thread of its own cuts them.
    std::array<ConditionedFrames, read_ahead_blocks> cut;
    std::array<bool, read_ahead_blocks> cut_errors{};
    BlockRing cut_ring;  // from the cutting thread to the caller
    std::thread reading;
    std::thread averaging;     // none where one thread conditions
    std::thread conditioning;  // none where the reading thread conditions
    std::thread cutting;       // none where the caller cuts
};

// Starts reading reader (open, and left to the threads until
// stop_read_ahead) in blocks of frames frames, on threads threads (1: one
// thread reads and conditions, 2: each on its own, 4: reading, averaging,
// filtering and cutting, each on its own).
void start_read_ahead(ReadAhead& ahead, SoundReader& reader, std::size_t frames,
                      std::size_t threads);

// The threads that suit this machine.
std::size_t read_ahead_threads();

// The next block, valid until the next call; its frames are 0 at the end of
// the recording, and error is then set when reading failed.
const ConditionedFrames& next_block(ReadAhead& ahead, bool& error);

// Stops the threads, at the end or before it; the reader may then be closed.
void stop_read_ahead(ReadAhead& ahead);

}  // namespace kelm
