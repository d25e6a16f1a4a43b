/*
 * Passes blocks from a reading thread to the caller through a ring guarded by one mutex. The
 * filled slots from next on are the caller's and the others the reading thread's, so samples are
 * read and decoded without the lock held. start_reading comes first, then decode_next_block until
 * it returns false, and stop_reading last or at any earlier point.
 */
#include "sound/recording_reader.h"

#include <functional>

namespace kelm {

namespace {

// The reading thread: reads each block in turn into a slot the caller has
// decoded, up to the end of the recording (a block of no frames).
void read_blocks(RecordingReader& reader) {
    for (std::size_t slot = 0;; slot = (slot + 1) % reader_blocks) {
        {
            std::unique_lock<std::mutex> lock(reader.mutex);
            if (reader.filled == reader_blocks) {
                reader.reading_waits = true;
                // From a full ring of 8 this sleeps until 2 are left, so at least 6 slots are free
                // on waking; stop ends the wait too.
                reader.changed.wait(
                    lock, [&] { return reader.stop || reader.filled <= reader_low_water; });
                reader.reading_waits = false;
            }
            if (reader.stop) {
                return;
            }
        }
        ReadBlock& block = reader.blocks[slot];
        block.error = false;
        block.frames = read_frames(*reader.sound, block.samples.data(), reader.frames, block.error);
        bool wake = false;
        {
            // Counting the block under the lock hands it to the caller, so its samples and frames
            // must be complete by now. The empty end block is counted as well, or the caller would
            // wait for ever.
            const std::lock_guard<std::mutex> lock(reader.mutex);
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

void start_reading(RecordingReader& reader, SoundReader& sound, std::size_t frames) {
    reader.sound = &sound;
    reader.frames = frames;
    for (ReadBlock& block : reader.blocks) {
        // Sized before the thread starts, since it writes through data() and never resizes.
        block.samples.resize(frames * static_cast<std::size_t>(sound.info.channels));
    }
    reader.reading = std::thread(read_blocks, std::ref(reader));
}

bool decode_next_block(RecordingReader& reader, RecordingDecoder& recording) {
    if (reader.ended) {
        return false;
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
    if (block.frames == 0) {
        reader.error = block.error;
        // The end block stays counted in filled; ended keeps a later call from finishing the
        // recording twice.
        reader.ended = true;
        finish_recording(recording);
        return false;
    }
    decode_frames(recording, block.samples.data(), block.frames);
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(reader.mutex);
        // Given back only after decoding, as the reading thread may overwrite the slot at once.
        --reader.filled;
        wake = reader.reading_waits && reader.filled <= reader_low_water;
    }
    if (wake) {
        reader.changed.notify_all();
    }
    reader.next = (reader.next + 1) % reader_blocks;
    return true;
}

void stop_reading(RecordingReader& reader) {
    {
        const std::lock_guard<std::mutex> lock(reader.mutex);
        reader.stop = true;
    }
    reader.changed.notify_all();
    if (reader.reading.joinable()) {
        // A std::thread destroyed while still joinable ends the program, so this must run even
        // after the thread has returned by itself.
        reader.reading.join();
    }
}

}  // namespace kelm
