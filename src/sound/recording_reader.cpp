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
            reader.changed.wait(lock, [&] { return reader.stop || !reader.full[slot]; });
            if (reader.stop) {
                return;
            }
        }
        ReadBlock& block = reader.blocks[slot];
        block.error = false;
        block.frames = read_frames(*reader.sound, block.samples.data(), reader.frames, block.error);
        {
            const std::lock_guard<std::mutex> lock(reader.mutex);
            reader.full[slot] = true;
        }
        reader.changed.notify_all();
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
        block.samples.resize(frames * static_cast<std::size_t>(sound.info.channels));
    }
    reader.reading = std::thread(read_blocks, std::ref(reader));
}

bool decode_next_block(RecordingReader& reader, RecordingDecoder& recording) {
    if (reader.ended) {
        return false;
    }
    const std::size_t slot = reader.next;
    {
        std::unique_lock<std::mutex> lock(reader.mutex);
        reader.changed.wait(lock, [&] { return reader.full[slot]; });
    }
    const ReadBlock& block = reader.blocks[slot];
    if (block.frames == 0) {
        reader.error = block.error;
        reader.ended = true;
        finish_recording(recording);
        return false;
    }
    decode_frames(recording, block.samples.data(), block.frames);
    {
        const std::lock_guard<std::mutex> lock(reader.mutex);
        reader.full[slot] = false;
    }
    reader.changed.notify_all();
    reader.next = (slot + 1) % reader_blocks;
    return true;
}

void stop_reading(RecordingReader& reader) {
    {
        const std::lock_guard<std::mutex> lock(reader.mutex);
        reader.stop = true;
    }
    reader.changed.notify_all();
    if (reader.reading.joinable()) {
        reader.reading.join();
    }
}

}  // namespace kelm
