// The conversion in-process, in bytes of listing per second: the shared
// listings together, converted again and again, and a generated listing of
// 32 KiB, near the largest program the machine holds; and kelmcheck's
// reading and checking of the largest shared listing, in time per listing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check/listing_check.h"
#include "driver/conversion.h"
#include "listing_generator.h"

namespace kelm {

namespace {

// Converts a listing held in memory; the image goes to /dev/null.
SourceStatus convert_once(const std::string& listing, std::FILE* sink) {
    std::FILE* input = fmemopen(const_cast<char*>(listing.data()), listing.size(), "rb");
    const SourceStatus status = convert(input, sink, NameField{});
    std::fclose(input);
    benchmark::DoNotOptimize(status);
    return status;
}

std::vector<std::string> shared_listings() {
    std::vector<std::string> listings;
    const std::filesystem::path folder = LISTINGS_DIR;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".bas") {
            std::ifstream file(entry.path(), std::ios::binary);
            listings.emplace_back(std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>());
        }
    }
    return listings;
}

void BM_SharedListings(benchmark::State& state) {
    static const std::vector<std::string> listings = shared_listings();
    if (listings.empty()) {
        state.SkipWithError("no shared listings beside the source tree");
        return;
    }
    std::FILE* sink = std::fopen("/dev/null", "wb");
    std::size_t bytes = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        for (const std::string& listing : listings) {
            convert_once(listing, sink);
            bytes += listing.size();
        }
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SharedListings);

// The largest shared listing read and checked whole, as kelmcheck does.
void BM_CheckLargestSharedListing(benchmark::State& state) {
    static const std::vector<std::string> listings = shared_listings();
    const std::string* largest = nullptr;
    for (const std::string& listing : listings) {
        if (largest == nullptr || listing.size() > largest->size()) {
            largest = &listing;
        }
    }
    if (largest == nullptr) {
        state.SkipWithError("no shared listings beside the source tree");
        return;
    }
    std::vector<KeptLine> lines;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        std::FILE* input = fmemopen(const_cast<char*>(largest->data()), largest->size(), "rb");
        read_program(input, lines);
        std::fclose(input);
        const std::vector<Finding> findings = check_program(lines);
        benchmark::DoNotOptimize(findings.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest->size()));
}
BENCHMARK(BM_CheckLargestSharedListing)->Unit(benchmark::kMillisecond);

void BM_Generated(benchmark::State& state) {
    const std::string listing = generate_listing(static_cast<std::size_t>(state.range(0)) << 10);
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (convert_once(listing, sink) != SourceStatus::ok) {
        state.SkipWithError("the generated program does not fit below the top of memory");
    }
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        convert_once(listing, sink);
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing.size()));
}
BENCHMARK(BM_Generated)->Arg(32);

}  // namespace

}  // namespace kelm

BENCHMARK_MAIN();
