// The tape's encoder and decoder in-process, as times faster than real time:
// a generated 60-minute recording at 44.1 kHz, rendered, and read block after
// block on the path kelmtape load and the page decode on.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "tape/recording_decoder.h"
#include "tape/tape_encoder.h"
#include "tape_generator.h"

namespace kelm {

namespace {

constexpr double hour = 3600;
constexpr int rate = 44100;
constexpr std::size_t block_size = 16384;

// The hour's samples, rendered once; 640 MB of floats.
const std::vector<float>& hour_of_samples() {
    // Being static, the samples outlive a single call, so the library can run the benchmark
    // function again with another iteration count without rendering anew.
    static const std::vector<float> samples = render_tape(generate_tape(hour));
    return samples;
}

void BM_DecodeHour(benchmark::State& state) {
    const std::vector<float>& samples = hour_of_samples();
    std::size_t files = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        // A fresh decoder for each pass, so that no state carries over from the end of the
        // recording to its start.
        RecordingDecoder recording;
        start_recording(recording, rate, 1);
        std::vector<FoundFile> found;
        for (std::size_t at = 0; at < samples.size(); at += block_size) {
            // The last block is usually short; the minimum keeps the read inside the samples.
            decode_frames(recording, samples.data() + at,
                          std::min(block_size, samples.size() - at));
            take_files(recording, found);
        }
        finish_recording(recording);
        // Taken once more after the finish, for a file that is completed only when the recording
        // ends.
        take_files(recording, found);
        files += found.size();
    }
    const double seconds = static_cast<double>(samples.size()) / rate;
    state.counters["audio_seconds"] = seconds;
    state.counters["files"] = static_cast<double>(files) / static_cast<double>(state.iterations());
    // Audio seconds decoded over wall-clock seconds spent: ten passes of 3600 s in 20 s give 1800.
    state.counters["x_real_time"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(samples.size()) * state.iterations());
}
BENCHMARK(BM_DecodeHour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeHour(benchmark::State& state) {
    // Made before the loop, so generating the files is not timed.
    const std::vector<TapeFile> files = generate_tape(hour);
    std::vector<float> block(block_size);
    std::size_t samples = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        for (const TapeFile& file : files) {
            TapeEncoder encoder;
            start_encoder(encoder, file, {});
            std::size_t count = 0;
            // The one block is overwritten until the encoder returns 0 at the file's end, so no
            // hour-long buffer is timed.
            while ((count = encode_samples(encoder, block.data(), block.size())) > 0) {
                samples += count;
                benchmark::DoNotOptimize(block.data());
            }
        }
    }
    // The sample count already runs over all iterations, so unlike the decoder's figure it is not
    // multiplied by them.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeHour)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace kelm

BENCHMARK_MAIN();
