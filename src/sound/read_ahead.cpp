#include "sound/read_ahead.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <functional>
#include <utility>

namespace kelm {

namespace {

// The filling thread: waits until block slot is free to fill; false once
// the caller wants no more.
bool await_free(BlockRing& ring, std::size_t slot) {
    std::unique_lock<std::mutex> lock(ring.mutex);
    while (!ring.stop && ring.full[slot]) {
        ring.changed.wait(lock);
    }
    return !ring.stop;
}

// The filling thread: block slot is ready.
void hand_on(BlockRing& ring, std::size_t slot) {
    {
        const std::lock_guard<std::mutex> lock(ring.mutex);
        ring.full[slot] = true;
    }
    ring.changed.notify_all();
}

// The taking thread: hands back the block it holds and waits for the next,
// or, when stopped, returns read_ahead_blocks. The end (keep) is not
// handed back, and taken again on the next call.
std::size_t take_next(BlockRing& ring, bool keep) {
    std::unique_lock<std::mutex> lock(ring.mutex);
    if (ring.taken < read_ahead_blocks) {
        if (keep) {
            ring.next = ring.taken;
        } else {
            ring.full[ring.taken] = false;
            ring.changed.notify_all();
        }
    }
    const std::size_t slot = ring.next;
    while (!ring.stop && !ring.full[slot]) {
        ring.changed.wait(lock);
    }
    if (ring.stop) {
        return read_ahead_blocks;
    }
    ring.taken = slot;
    ring.next = (slot + 1) % read_ahead_blocks;
    return slot;
}

void stop_ring(BlockRing& ring) {
    {
        const std::lock_guard<std::mutex> lock(ring.mutex);
        ring.stop = true;
    }
    ring.changed.notify_all();
}

// The reading thread: reads each block in turn into a free slot, up to the
// end of the recording.
void read_blocks(ReadAhead& ahead) {
    for (std::size_t slot = 0; await_free(ahead.read_ring, slot);
         slot = (slot + 1) % read_ahead_blocks) {
        ReadFrames& block = ahead.read[slot];
        block.error = false;
        block.frames = read_frames(*ahead.reader, block.samples.data(), ahead.frames, block.error);
        hand_on(ahead.read_ring, slot);
        if (block.frames == 0) {
            return;
        }
    }
}

// The reading thread where it conditions too: reads and conditions each
// block in turn into a free slot.
void read_and_condition_blocks(ReadAhead& ahead) {
    ReadFrames& read = ahead.read[0];
    for (std::size_t slot = 0; await_free(ahead.block_ring, slot);
         slot = (slot + 1) % read_ahead_blocks) {
        read.error = false;
        read.frames = read_frames(*ahead.reader, read.samples.data(), ahead.frames, read.error);
        condition_frames(ahead.conditioners, read.samples.data(), read.frames, ahead.blocks[slot]);
        ahead.errors[slot] = read.error;
        hand_on(ahead.block_ring, slot);
        if (read.frames == 0) {
            return;
        }
    }
}

// The stages after the reading, each on a thread of its own.
enum class Stage { condition, average, filter, cut };

// Stage's step on the block in slot from of the ring it takes from, into
// slot to of the ring it fills; whether the block was the end.
bool work_on(ReadAhead& ahead, Stage stage, std::size_t from, std::size_t to) {
    switch (stage) {
        case Stage::condition: {  // the block read, conditioned
            const ReadFrames& read = ahead.read[from];
            condition_frames(ahead.conditioners, read.samples.data(), read.frames,
                             ahead.blocks[to]);
            ahead.errors[to] = read.error;
            return read.frames == 0;
        }
        case Stage::average: {  // the block read, averaged
            const ReadFrames& read = ahead.read[from];
            average_frames(ahead.averagers, read.samples.data(), read.frames, ahead.averaged[to]);
            ahead.averaged_errors[to] = read.error;
            return read.frames == 0;
        }
        case Stage::filter:  // the block averaged, filtered
            filter_frames(ahead.conditioners, ahead.averaged[from], ahead.blocks[to]);
            ahead.errors[to] = ahead.averaged_errors[from];
            return ahead.averaged[from].frames == 0;
        case Stage::cut: {  // the block conditioned, cut into runs
            // (The samples change slots by a swap of their buffers, which
            // the conditioning thread then fills again.)
            ConditionedFrames& block = ahead.cut[to];
            block.frames = ahead.blocks[from].frames;
            std::swap(block.channels, ahead.blocks[from].channels);
            cut_frames(block);
            ahead.cut_errors[to] = ahead.errors[from];
            return block.frames == 0;
        }
    }
    return true;
}

// A stage's thread: takes each block in turn from the ring before it, and
// hands its work on in a free slot of the next, up to the end.
void pass_on(ReadAhead& ahead, Stage stage) {
    BlockRing& taken = stage == Stage::condition || stage == Stage::average ? ahead.read_ring
                       : stage == Stage::filter                             ? ahead.averaged_ring
                                                                            : ahead.block_ring;
    BlockRing& filled = stage == Stage::average ? ahead.averaged_ring
                        : stage == Stage::cut   ? ahead.cut_ring
                                                : ahead.block_ring;
    bool end = false;
    for (std::size_t slot = 0; !end && await_free(filled, slot);
         slot = (slot + 1) % read_ahead_blocks) {
        const std::size_t from = take_next(taken, false);
        if (from == read_ahead_blocks) {
            return;
        }
        end = work_on(ahead, stage, from, slot);
        hand_on(filled, slot);
    }
}

// The cores this process may run on: on Linux, those its affinity allows
// (taskset, a container's cpuset), which std::thread does not count.
unsigned usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

void start_read_ahead(ReadAhead& ahead, SoundReader& reader, std::size_t frames,
                      std::size_t threads) {
    ahead.reader = &reader;
    ahead.frames = frames;
    const auto channels = static_cast<std::size_t>(reader.info.channels);
    start_conditioners(ahead.conditioners, reader.info.samplerate, channels);
    if (threads < 2) {
        ahead.read[0].samples.resize(frames * channels);
        ahead.reading = std::thread(read_and_condition_blocks, std::ref(ahead));
        return;
    }
    for (ReadFrames& block : ahead.read) {
        block.samples.resize(frames * channels);
    }
    ahead.reading = std::thread(read_blocks, std::ref(ahead));
    if (threads < 3) {
        ahead.conditioning = std::thread(pass_on, std::ref(ahead), Stage::condition);
        return;
    }
    start_averagers(ahead.averagers, reader.info.samplerate, channels);
    ahead.averaging = std::thread(pass_on, std::ref(ahead), Stage::average);
    ahead.conditioning = std::thread(pass_on, std::ref(ahead), Stage::filter);
    if (threads >= 4) {
        ahead.cutting = std::thread(pass_on, std::ref(ahead), Stage::cut);
    }
}

std::size_t read_ahead_threads() {
    // As measured on machines of 2 to 15 cores: each stage, the caller's
    // too, on a core of its own where there are five; with four, the
    // caller cuts the runs itself as it reads the samples; with three, one
    // thread conditions. On two, the split conditioning still shares the
    // cores better than one thread that reads and conditions.
    const unsigned cores = usable_cores();
    return cores >= 5 ? 4 : cores == 4 ? 3 : cores == 3 ? 2 : cores == 2 ? 3 : 1;
}

const ConditionedFrames& next_block(ReadAhead& ahead, bool& error) {
    const bool cutting = ahead.cutting.joinable();
    BlockRing& ring = cutting ? ahead.cut_ring : ahead.block_ring;
    auto& blocks = cutting ? ahead.cut : ahead.blocks;
    const bool at_end = ring.taken < read_ahead_blocks && blocks[ring.taken].frames == 0;
    const std::size_t slot = take_next(ring, at_end);
    error = cutting ? ahead.cut_errors[slot] : ahead.errors[slot];
    return blocks[slot];
}

void stop_read_ahead(ReadAhead& ahead) {
    stop_ring(ahead.cut_ring);
    stop_ring(ahead.block_ring);
    stop_ring(ahead.averaged_ring);
    stop_ring(ahead.read_ring);
    for (std::thread* thread : {&ahead.cutting, &ahead.conditioning, &ahead.averaging}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
    if (ahead.reading.joinable()) {
        ahead.reading.join();
    }
}

}  // namespace kelm
