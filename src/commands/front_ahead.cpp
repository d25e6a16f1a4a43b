/*
 * Hands front blocks from one thread to another through a ring of slots. The count filled, guarded
 * by mutex, says whose a slot is: make_blocks fills a free one and raises it, next_front_blocks
 * lowers it when the caller comes back for more. The members next, taken and ended belong to the
 * caller's side and need no lock. After start_front_ahead the caller takes blocks until null or
 * until it has enough, then calls stop_front_ahead, which must come before FrontAhead is
 * destroyed: destroying a joinable std::thread ends the program.
 */
#include "commands/front_ahead.h"

#include <functional>

namespace kelm {

namespace {

// The thread: each read block made into a slot the caller has read, up to
// the end of the recording, whose last blocks end the ring's stream.
void make_blocks(FrontAhead& ahead) {
    RecordingReader& reader = *ahead.reader;
    for (std::size_t slot = 0;; slot = (slot + 1) % front_ring) {
        {
            std::unique_lock<std::mutex> lock(ahead.mutex);
            // The slot the caller holds still counts as filled, so with four slots at most three
            // more wait ready behind it.
            ahead.changed.wait(lock, [&] { return ahead.stop || ahead.filled < front_ring; });
            if (ahead.stop) {
                return;
            }
        }
        std::vector<FrontBlock>& blocks = ahead.blocks[slot];
        // Slots are used again, so what the last round left in them has to go first.
        for (FrontBlock& block : blocks) {
            clear_front_block(block);
        }
        const ReadBlock* read = next_block(reader);
        if (read == nullptr) {
            finish_recording_front(ahead.front, blocks);
        } else {
            const float* samples = nullptr;
            // One read block may come in several pieces; all of them add to the same slot.
            for (std::size_t at = 0; at < read->frames;) {
                const std::size_t frames = block_floats(reader, *read, at, samples);
                front_frames(ahead.front, samples, frames, blocks);
                at += frames;
            }
        }
        {
            const std::lock_guard<std::mutex> lock(ahead.mutex);
            // The blocks were written without the lock. Counting them under it is what makes them
            // visible to the caller, so it must come after the last write, also for the closing
            // blocks.
            ++ahead.filled;
        }
        ahead.changed.notify_all();
        if (read == nullptr) {
            return;
        }
    }
}

}  // namespace

void start_front_ahead(FrontAhead& ahead, RecordingReader& reader, double rate,
                       std::size_t channels) {
    ahead.reader = &reader;
    start_recording_front(ahead.front, rate, channels);
    for (std::vector<FrontBlock>& blocks : ahead.blocks) {
        blocks.resize(channels);
    }
    ahead.making = std::thread(make_blocks, std::ref(ahead));
}

const std::vector<FrontBlock>* next_front_blocks(FrontAhead& ahead) {
    if (ahead.ended) {
        return nullptr;
    }
    // The slot handed out last goes back to the thread.
    if (ahead.taken) {
        {
            const std::lock_guard<std::mutex> lock(ahead.mutex);
            // Given back only now, so the blocks of the previous call stay untouched until this
            // one.
            --ahead.filled;
        }
        ahead.changed.notify_all();
        ahead.next = (ahead.next + 1) % front_ring;
        ahead.taken = false;
    }
    {
        std::unique_lock<std::mutex> lock(ahead.mutex);
        ahead.changed.wait(lock, [&] { return ahead.filled > 0; });
    }
    const std::vector<FrontBlock>& blocks = ahead.blocks[ahead.next];
    ahead.taken = true;
    // With no channels there is no block to carry the mark, so the stream ends at once.
    ahead.ended = blocks.empty() || blocks.front().last;
    return &blocks;
}

void stop_front_ahead(FrontAhead& ahead) {
    {
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        // Set under the lock, so that the thread cannot miss it between testing its condition and
        // going to sleep. A block being made is finished first, and the join waits for it.
        ahead.stop = true;
    }
    ahead.changed.notify_all();
    if (ahead.making.joinable()) {
        ahead.making.join();
    }
}

}  // namespace kelm
