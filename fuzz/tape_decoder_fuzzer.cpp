// Any bytes as a recording: the first byte chooses whether the rest are
// 16-bit samples handed straight to the decoder (at a rate the second byte
// picks, in blocks of sizes the samples pick), or a sound file read through
// libsndfile from memory. Whatever is found must keep to the tape format.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_io.h"
#include "sound/sound_file.h"
#include "tape/recording_decoder.h"

namespace kelm {

namespace {

// Enough to cover every part of a short file, and to keep each run quick.
constexpr std::size_t most_frames = 1 << 20;

void check(const FoundFile& found) {
    const TapeFile& file = found.file;
    if (file.name.size() > max_name_length || file.name.find('\0') != std::string::npos) {
        finding("tape name", "longer than 17 bytes or holding a zero");
    }
    if (found.fault == TapeFault::fragment) {
        if (file.data.size() > 0x11000) {
            finding("fragment", "longer than the largest file");
        }
        return;
    }
    if (file.data.size() > found.expected_size ||
        (found.fault == TapeFault::none && file.data.size() != found.expected_size)) {
        finding("tape data", "more or less data than the addresses announce");
    }
    for (const DamagedStretch& stretch : found.damaged) {
        if (stretch.count == 0 || stretch.offset + stretch.count > file.data.size()) {
            finding("damage", "a stretch outside the data");
        }
    }
    if (file.start + file.data.size() > 0xFFFF + std::size_t{1}) {
        finding("tape data", "past the top of memory");
    }
    if (tape_file_to_image(file).size() != 24 + file.data.size()) {
        finding("image", "wrong size");
    }
    if (found.seconds < 0 || found.fault_seconds < 0) {
        finding("position", "before the start of the recording");
    }
}

void decode_raw(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return;
    }
    const double rate = 8000 + (data[1] * 184000.0) / 255;
    std::vector<float> samples((size - 2) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t value = 0;
        std::memcpy(&value, data + 2 + 2 * i, 2);
        samples[i] = static_cast<float>(value) / 32768.0F;
    }
    TapeDecoder decoder;
    start_decoder(decoder, rate);
    // A small trace over a window that the first byte picks: its bounds hold.
    TapeTrace trace;
    trace.from_seconds = data[0] % 4;
    trace.to_seconds = trace.from_seconds + 1;
    trace.max_events = 64;
    if (data[0] & 0x80) {
        decoder.trace = &trace;
    }
    std::size_t at = 0;
    while (at < samples.size()) {
        const std::size_t block =
            std::min<std::size_t>(1 + (data[2 + at % (size - 2)] * 37 % 4096), samples.size() - at);
        decode_samples(decoder, samples.data() + at, block);
        at += block;
    }
    finish_decoder(decoder);
    for (const FoundFile& found : decoder.found) {
        check(found);
    }
    if (trace.halves.size() > trace.max_events || trace.bits.size() > trace.max_events ||
        trace.bytes.size() > trace.max_events) {
        finding("trace", "more events than its bound");
    }
}

void decode_sound_file(const std::uint8_t* data, std::size_t size) {
    SoundReader reader;
    if (!open_sound_bytes(data, size, reader)) {
        return;
    }
    if (reader.info.samplerate >= 8000 && reader.info.channels >= 1 && reader.info.channels <= 8) {
        const auto channels = static_cast<std::size_t>(reader.info.channels);
        RecordingDecoder recording;
        start_recording(recording, reader.info.samplerate, channels);
        std::vector<float> block(4096 * channels);
        std::vector<FoundFile> files;
        std::size_t frames = 0;
        std::size_t count = 0;
        bool error = false;
        while (frames < most_frames &&
               (count = read_frames(reader, block.data(), 4096, error)) > 0) {
            decode_frames(recording, block.data(), count);
            frames += count;
        }
        finish_recording(recording);
        take_files(recording, files);
        for (const FoundFile& found : files) {
            check(found);
        }
    }
    close_sound(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        decode_raw(data, size);
    } else {
        decode_sound_file(data + 1, size - 1);
    }
    return 0;
}

}  // namespace kelm
