// kelmtape record's decoding, as times faster than real time: a generated
// 60-minute recording at 44.1 kHz handed over in record's blocks of 0.1 s
// through the recording reader's ring, as a sound input hands them, and
// decoded on the caller's thread, mono and (a stereo line-in) two channels.
// The margin over 1 is what keeps a live input from overflowing for want
// of CPU.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "sound/recording_reader.h"
#include "tape/recording_decoder.h"
#include "tape_generator.h"

namespace kelm {

namespace {

constexpr double hour = 3600;
constexpr int rate = 44100;
constexpr std::size_t record_block = rate / 10;

// The hour's frames, rendered once, the same on every channel.
const std::vector<float>& hour_of_frames(std::size_t channels) {
    static std::array<std::vector<float>, 2> frames;
    std::vector<float>& all = frames[channels - 1];
    if (all.empty()) {
        const std::vector<float> mono = render_tape(generate_tape(hour));
        all.resize(mono.size() * channels);
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = mono[i / channels];
        }
    }
    return all;
}

void BM_RecordHour(benchmark::State& state) {
    const auto channels = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& frames = hour_of_frames(channels);
    const std::size_t total = frames.size() / channels;
    std::size_t files = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        std::size_t at = 0;
        BlockSource source = [&](float* buffer, std::size_t count, bool& /*error*/) {
            const std::size_t taken = std::min(count, total - at);
            std::memcpy(buffer, frames.data() + at * channels, taken * channels * sizeof(float));
            at += taken;
            return taken;
        };
        RecordingDecoder recording;
        start_recording(recording, rate, channels);
        RecordingReader reader;
        start_reading(reader, source, channels, record_block);
        std::vector<FoundFile> found;
        while (const ReadBlock* block = next_block(reader)) {
            decode_frames(recording, block->samples.data(), block->frames);
            take_files(recording, found);
        }
        finish_recording(recording);
        take_files(recording, found);
        stop_reading(reader);
        files += found.size();
    }
    const double seconds = static_cast<double>(total) / rate;
    state.counters["files"] = static_cast<double>(files) / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordHour)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace kelm

BENCHMARK_MAIN();
