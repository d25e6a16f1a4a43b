// kelmdisk dir and extract on a full disk, in process: a 99,184-byte disk
// holding 35 BASIC programs of 1,900 bytes (16 sectors each) and 8
// machine-code files of 1,000 (8 sectors each), every one of its 624 file
// sectors, listed (sectors found, directory, map and chains read and
// checked, dir's lines made) and every file extracted as its image, in
// memory and into a folder. The target is 10 ms for the lot.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/disk_check.h"
#include "disk/disk_files.h"
#include "disk/disk_messages.h"
#include "disk/disk_reading.h"
#include "disk/disk_writer.h"
#include "found/found_images.h"
#include "image/image_format.h"

namespace kelm {

namespace {

std::vector<std::uint8_t> full_disk() {
    std::vector<std::uint8_t> disk = new_disk();
    bool added = true;
    for (int i = 0; i < 35; ++i) {
        std::vector<std::uint8_t> program(1900);
        for (std::size_t k = 0; k < program.size(); ++k) {
            program[k] = static_cast<std::uint8_t>(k * 7 + i);
        }
        added = added && add_file(disk, "GAME" + std::to_string(i), basic_file_type, load_address,
                                  program) == DiskChange::done;
    }
    for (int i = 0; i < 8; ++i) {
        added = added && add_file(disk, "CODE" + std::to_string(i), binary_file_type, 0x9000,
                                  std::vector<std::uint8_t>(1000, static_cast<std::uint8_t>(i))) ==
                             DiskChange::done;
    }
    const DiskReading reading = read_disk(disk.data(), disk.size());
    if (!added || check_disk(reading).free != 0) {
        std::fputs("the disk was not filled\n", stderr);
        std::exit(1);
    }
    return disk;
}

// dir's lines; the count of their bytes, so that nothing is left unused.
std::size_t list(const std::vector<std::uint8_t>& disk, DiskReading& reading) {
    reading = read_disk(disk.data(), disk.size());
    std::size_t bytes = 0;
    for (const std::string& line : directory_lines(reading, check_disk(reading), false, "d.dsk")) {
        bytes += line.size();
    }
    return bytes;
}

void BM_DiskDirAndExtractInMemory(benchmark::State& state) {
    const std::vector<std::uint8_t> disk = full_disk();
    for (auto _ : state) {
        DiskReading reading;
        std::size_t bytes = list(disk, reading);
        for (std::size_t entry = 0; entry < reading.entries.size(); ++entry) {
            const ExtractedFile file = extract_file(reading, disk.data(), entry);
            bytes += file.bytes.size() + extracted_line(reading, entry, file.contents, "x").size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * disk.size()));
}
BENCHMARK(BM_DiskDirAndExtractInMemory)->Unit(benchmark::kMillisecond);

// As kelmdisk extract writes them: each file a new file in the folder. The
// files are removed between runs, out of the timing.
void BM_DiskDirAndExtractToFiles(benchmark::State& state) {
    const std::vector<std::uint8_t> disk = full_disk();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelmdisk-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directory(folder);
    for (auto _ : state) {
        DiskReading reading;
        std::size_t bytes = list(disk, reading);
        ImageFolder written;
        written.folder = folder.string();
        for (std::size_t entry = 0; entry < reading.entries.size(); ++entry) {
            const ExtractedFile file = extract_file(reading, disk.data(), entry);
            std::string path;
            if (store_file(written, safe_stem(reading.entries[entry].name), file.extension,
                           file.bytes, path) != Stored::written) {
                state.SkipWithError("not written");
            }
            bytes += extracted_line(reading, entry, file.contents, path).size();
        }
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            std::filesystem::remove(file.path());
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * disk.size()));
}
BENCHMARK(BM_DiskDirAndExtractToFiles)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace kelm

BENCHMARK_MAIN();
