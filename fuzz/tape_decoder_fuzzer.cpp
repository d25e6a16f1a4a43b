// Any bytes as a recording: the first byte chooses whether the rest are
// 16-bit samples handed straight to the decoder (at a rate the second byte
// picks, in blocks of sizes the samples pick), or a sound file read through
// libsndfile from memory. Whatever is found must keep to the tape format, and
// the raw samples read in the steps that run on threads of their own must
// read as in one.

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

bool same_files(const std::vector<FoundFile>& a, const std::vector<FoundFile>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].file.name != b[k].file.name || a[k].file.data != b[k].file.data ||
            a[k].file.start != b[k].file.start || a[k].fault != b[k].fault ||
            a[k].seconds != b[k].seconds || a[k].damaged.size() != b[k].damaged.size()) {
            return false;
        }
    }
    return true;
}

// The samples in the blocks given, conditioned and decoded in one step each,
// and in the steps that kelmtape load runs on threads of their own
// (averaging, filtering, cutting into runs, decoding the runs): both must
// read the same.
void decode_in_steps(const std::vector<float>& samples, double rate,
                     const std::vector<std::size_t>& blocks) {
    TapeDecoder at_once;
    start_decoder(at_once, rate);
    Conditioner conditioner;
    start_conditioner(conditioner, rate);
    TapeDecoder in_steps;
    start_decoder(in_steps, rate);
    Conditioner averager;
    start_conditioner(averager, rate);
    averager.filters = false;
    Conditioner filterer;
    start_conditioner(filterer, rate);
    std::vector<float> working;
    std::vector<float> filtered;
    std::vector<SignRun> runs;
    std::size_t at = 0;
    for (const std::size_t block : blocks) {
        working.clear();
        condition_samples(conditioner, samples.data() + at, block, 1, working);
        decode_conditioned(at_once, working.data(), working.size(), block);
        AveragedSamples averaged;
        filtered.clear();
        average_samples(averager, samples.data() + at, block, 1, averaged);
        filter_averaged(filterer, averaged, filtered);
        find_sign_runs(filtered.data(), filtered.size(), runs);
        decode_runs(in_steps, filtered.data(), filtered.size(), runs, block);
        if (filtered != working) {
            finding("conditioning in two steps", "other working samples");
        }
        at += block;
    }
    working.clear();
    end_conditioning(conditioner, working);
    decode_conditioned(at_once, working.data(), working.size(), 0);
    filtered.clear();
    end_conditioning(filterer, filtered);
    find_sign_runs(filtered.data(), filtered.size(), runs);
    decode_runs(in_steps, filtered.data(), filtered.size(), runs, 0);
    finish_decoder(at_once);
    finish_decoder(in_steps);
    if (!same_files(at_once.found, in_steps.found)) {
        finding("decoding runs", "other files than decoding the samples");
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
    std::vector<std::size_t> blocks;
    std::size_t at = 0;
    while (at < samples.size()) {
        const std::size_t block =
            std::min<std::size_t>(1 + (data[2 + at % (size - 2)] * 37 % 4096), samples.size() - at);
        decode_samples(decoder, samples.data() + at, block);
        blocks.push_back(block);
        at += block;
    }
    finish_decoder(decoder);
    decode_in_steps(samples, rate, blocks);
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
