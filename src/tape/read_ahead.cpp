/*
 * Passes sound blocks from a reading thread to one caller through a ring of slots, both sides
 * going round it in the same order. A slot's full flag says whose it is: the thread fills it while
 * false, the caller reads it while true. The mutex guards the flags, not the blocks, so reading
 * and decoding can overlap.
 */
#include "tape/read_ahead.h"

#include <functional>

namespace {

// The reading thread: reads and conditions each block in turn once the
// caller has handed it back, up to the end of the recording.
void read_blocks(ReadAhead& ahead) {
    for (std::size_t slot = 0;; slot = (slot + 1) % read_ahead_blocks) {
        {
            std::unique_lock<std::mutex> lock(ahead.mutex);
            while (!ahead.stop && ahead.full[slot]) {
                ahead.changed.wait(lock);
            }
            if (ahead.stop) {
                return;
            }
        }
        bool error = false;
        // Runs without the lock, as the caller leaves a slot alone until it is marked full.
        const std::size_t count =
            read_frames(*ahead.reader, ahead.samples.data(), ahead.frames, error);
        condition_frames(ahead.conditioners, ahead.samples.data(), count, ahead.blocks[slot]);
        {
            const std::lock_guard<std::mutex> lock(ahead.mutex);
            ahead.full[slot] = true;
            ahead.error = error;
        }
        ahead.changed.notify_all();
        // The empty block is marked full before the thread ends, so a waiting caller wakes.
        if (count == 0) {
            return;
        }
    }
}

}  // namespace

void start_read_ahead(ReadAhead& ahead, SoundReader& reader, std::size_t frames) {
    ahead.reader = &reader;
    ahead.frames = frames;
    const auto channels = static_cast<std::size_t>(reader.info.channels);
    ahead.samples.resize(frames * channels);
    start_conditioners(ahead.conditioners, reader.info.samplerate, channels);
    ahead.thread = std::thread(read_blocks, std::ref(ahead));
}

const ConditionedFrames& next_block(ReadAhead& ahead, bool& error) {
    std::unique_lock<std::mutex> lock(ahead.mutex);
    // A taken of read_ahead_blocks, 4, is no slot: nothing is held to hand back.
    if (ahead.taken < read_ahead_blocks) {
        ahead.full[ahead.taken] = false;
        ahead.changed.notify_all();
    }
    const std::size_t slot = ahead.next;
    while (!ahead.full[slot]) {
        ahead.changed.wait(lock);
    }
    error = ahead.error;
    if (ahead.blocks[slot].frames == 0) {
        // The end stays the end: the block is not handed back.
        ahead.taken = read_ahead_blocks;
    } else {
        ahead.taken = slot;
        ahead.next = (slot + 1) % read_ahead_blocks;
    }
    return ahead.blocks[slot];
}

void stop_read_ahead(ReadAhead& ahead) {
    {
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        ahead.stop = true;
    }
    // Wakes a thread waiting for a free slot, which would otherwise keep the join waiting forever.
    ahead.changed.notify_all();
    if (ahead.thread.joinable()) {
        ahead.thread.join();
    }
}
