// Runs the tape reader's first stages (tape/decoder_front.h: conditioning
// and the raw sign's edges, which take no cues from the stages after them)
// in a thread of their own, between the reading thread
// (sound/recording_reader.h) and the decoding one: on two cores, they run
// beside the readings, and a long recording reads in little more than half
// the time. The blocks they make go round a small ring, as the read blocks
// do; the files found are those a reading in one thread finds.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/recording_reader.h"
#include "tape/recording_decoder.h"

namespace kelm {

constexpr std::size_t front_ring = 4;

struct FrontAhead {
    RecordingReader* reader = nullptr;
    RecordingFront front;
    // Each slot: a block for each channel, made of one read block.
    std::array<std::vector<FrontBlock>, front_ring> blocks;
    std::size_t next = 0;    // the slot handed out next
    std::size_t filled = 0;  // slots made and not yet given back, from next on
    bool taken = false;      // the caller holds the slot before next
    bool stop = false;       // the caller wants no more
    bool ended = false;      // the last blocks have been handed out
    std::mutex mutex;
    std::condition_variable changed;
    std::thread making;
};

// Starts making blocks of what reader reads (from now on, only this thread
// takes reader's blocks), for a recording at rate with channels channels.
void start_front_ahead(FrontAhead& ahead, RecordingReader& reader, double rate,
                       std::size_t channels);

// The next blocks made (one for each channel), waited for; the recording's
// last ones are marked last (FrontBlock::last), and after them comes null.
// The blocks are the caller's until the next call.
const std::vector<FrontBlock>* next_front_blocks(FrontAhead& ahead);

// Stops the thread, at the end or before it; the reader may then be stopped.
void stop_front_ahead(FrontAhead& ahead);

}  // namespace kelm
