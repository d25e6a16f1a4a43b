/*
 * Passes blocks from a reading thread to the caller through a ring of slots under one mutex and
 * one condition variable. The start functions set the source, size the slots and start the thread;
 * next_block lends out one slot and takes the previous one back; stop_reading ends and joins the
 * thread. The count filled decides who may touch a slot, so samples are read and decoded without
 * the lock. A block of no frames travels through the ring like the others and tells the caller of
 * the end.
 */
#include "sound/recording_reader.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kelm {

namespace {

// The reading thread: reads each block in turn into a slot the caller has
// decoded, up to the end of the recording (a block of no frames).
void read_blocks(RecordingReader& reader) {
    for (std::size_t slot = 0;; slot = (slot + 1) % reader_blocks) {
        {
            std::unique_lock<std::mutex> lock(reader.mutex);
            // With 8 slots and a low water of 2, the thread sleeps at 8 filled and goes on once 2
            // are left, so it has six free slots to fill before it can sleep again.
            if (reader.filled == reader_blocks) {
                reader.reading_waits = true;
                reader.changed.wait(
                    lock, [&] { return reader.stop || reader.filled <= reader_low_water; });
                reader.reading_waits = false;
            }
            if (reader.stop) {
                return;
            }
        }
        // This slot is not counted in filled yet, so the caller keeps off it and no lock is needed
        // while the source reads, however long that takes.
        ReadBlock& block = reader.blocks[slot];
        // Slots are used again, and a source sets error only on failure.
        block.error = false;
        block.frames = reader.source_16
                           ? reader.source_16(block.samples_16.data(), reader.frames, block.error)
                           : reader.source(block.samples.data(), reader.frames, block.error);
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(reader.mutex);
            // Counting the block is what hands it over, the empty last one included: it has to be
            // counted before the thread returns, or the caller would wait for it forever.
            ++reader.filled;
            wake = reader.decoding_waits;
        }
        if (wake) {
            reader.changed.notify_all();
        }
        if (block.frames == 0) {
            return;
        }
    }
}

}  // namespace

BlockSource sound_file_source(SoundReader& sound) {
    // The source holds a reference, so sound must stay in place and open until the reading thread
    // is joined.
    return [&sound](float* buffer, std::size_t frames, bool& error) {
        return read_frames(sound, buffer, frames, error);
    };
}

BlockSource16 sound_file_source_16(SoundReader& sound) {
    return [&sound](std::int16_t* buffer, std::size_t frames, bool& error) {
        return read_frames_16(sound, buffer, frames, error);
    };
}

namespace {

// Sizes the blocks' samples (floats or 16-bit ones) and starts the reading
// thread on the source set.
template <typename Sample>
void start_blocks(RecordingReader& reader, std::vector<Sample> ReadBlock::*samples,
                  std::size_t channels, std::size_t frames) {
    reader.channels = channels;
    reader.frames = frames;
    // Sized before the thread starts and not resized afterwards, so the sample pointers stay valid
    // while the blocks go round.
    for (ReadBlock& block : reader.blocks) {
        (block.*samples).resize(frames * channels);
    }
    reader.reading = std::thread(read_blocks, std::ref(reader));
}

}  // namespace

void start_reading(RecordingReader& reader, BlockSource source, std::size_t channels,
                   std::size_t frames) {
    reader.source = std::move(source);
    start_blocks(reader, &ReadBlock::samples, channels, frames);
}

void start_reading_16(RecordingReader& reader, BlockSource16 source, std::size_t channels,
                      std::size_t frames) {
    // A source_16 that is set takes precedence over source, in read_blocks and block_floats alike.
    reader.source_16 = std::move(source);
    reader.floats.resize(float_frames * channels);
    start_blocks(reader, &ReadBlock::samples_16, channels, frames);
}

const ReadBlock* next_block(RecordingReader& reader) {
    if (reader.ended) {
        return nullptr;
    }
    // The block handed out last goes back to the reading thread.
    if (reader.taken) {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(reader.mutex);
            --reader.filled;
            // Giving back a block wakes the reader only at the low water: going from 8 down to 3
            // filled wakes nobody, the step to 2 does.
            wake = reader.reading_waits && reader.filled <= reader_low_water;
        }
        if (wake) {
            reader.changed.notify_all();
        }
        reader.next = (reader.next + 1) % reader_blocks;
        reader.taken = false;
    }
    {
        std::unique_lock<std::mutex> lock(reader.mutex);
        if (reader.filled == 0) {
            reader.decoding_waits = true;
            reader.changed.wait(lock, [&] { return reader.filled > 0; });
            reader.decoding_waits = false;
        }
    }
    const ReadBlock& block = reader.blocks[reader.next];
    // An empty block is not marked as taken, and its error moves to the reader, where it outlasts
    // the block.
    if (block.frames == 0) {
        reader.error = block.error;
        reader.ended = true;
        return nullptr;
    }
    reader.taken = true;
    return &block;
}

std::size_t block_floats(RecordingReader& reader, const ReadBlock& block, std::size_t at,
                         const float*& samples) {
    const std::size_t channels = reader.channels;
    if (!reader.source_16) {
        samples = block.samples.data() + at * channels;
        return block.frames - at;
    }
    // A block of 40000 frames comes in three calls, with at 0, 16384 and 32768, giving 16384,
    // 16384 and 7232 frames. Each call overwrites the floats of the one before. at must not pass
    // block.frames, as the unsigned difference would wrap.
    const std::size_t frames = std::min(float_frames, block.frames - at);
    const std::int16_t* from = block.samples_16.data() + at * channels;
    float* to = reader.floats.data();
    for (std::size_t k = 0; k < frames * channels; ++k) {
        to[k] = float_of_16(from[k]);
    }
    samples = to;
    return frames;
}

void stop_reading(RecordingReader& reader) {
    {
        // Set under the lock, so that the thread cannot miss it between testing its condition and
        // falling asleep. A read under way is not cut short: the join waits for the source to
        // return.
        const std::lock_guard<std::mutex> lock(reader.mutex);
        reader.stop = true;
    }
    reader.changed.notify_all();
    if (reader.reading.joinable()) {
        reader.reading.join();
    }
}

}  // namespace kelm
