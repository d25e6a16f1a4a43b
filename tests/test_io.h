// Runs the collector or the whole conversion on bytes held in memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/conversion.h"
#include "lines/line_collector.h"

namespace kelm {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// One line record: link and number little-endian, then the text as given
// (its terminating zero included by the caller).
inline Bytes record(std::uint16_t link, std::uint16_t number, std::string_view text) {
    Bytes bytes(4 + text.size());
    bytes[0] = static_cast<std::uint8_t>(link & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(link >> 8);
    bytes[2] = static_cast<std::uint8_t>(number & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(number >> 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(text[i]);
    }
    return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A scratch stream for reading and writing, gone when closed. (Windows's
// std::tmpfile makes its files in the drive's root folder under names every
// process counts alike, so tests running side by side would collide.)
inline std::FILE* scratch_stream() {
#ifdef _WIN32
    std::random_device seed;
    const std::filesystem::path name =
        std::filesystem::temp_directory_path() /
        ("kelm-stream-" + std::to_string(seed()) + std::to_string(seed()));
    return _wfopen(name.c_str(), L"w+bD");  // D: removed when closed
#else
    return std::tmpfile();
#endif
}

// A stream to read the given bytes from.
inline std::FILE* input_holding(std::string_view listing) {
    std::FILE* input = scratch_stream();
    std::fwrite(listing.data(), 1, listing.size(), input);
    std::rewind(input);
    return input;
}

// Collects the bytes written to a stream (a scratch file: a memory stream is
// POSIX only).
struct MemoryOutput {
    std::FILE* file = scratch_stream();

    Bytes take() {
        std::fflush(file);
        std::rewind(file);
        Bytes bytes;
        std::array<std::uint8_t, 4096> block{};
        std::size_t got = 0;
        while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
            bytes.insert(bytes.end(), block.begin(), block.begin() + got);
        }
        std::fclose(file);
        return bytes;
    }
};

// The records the collector writes for a listing, from its starting state.
inline Bytes collect(std::string_view listing) {
    std::FILE* input = input_holding(listing);
    MemoryOutput output;
    reset_collector();
    EXPECT_EQ(read_source(input, output.file), SourceStatus::ok);
    std::fclose(input);
    return output.take();
}

// The whole image converted from a listing.
inline Bytes convert_listing(std::string_view listing, const NameField& name_field = {}) {
    std::FILE* input = input_holding(listing);
    MemoryOutput output;
    EXPECT_EQ(convert(input, output.file, name_field), SourceStatus::ok);
    std::fclose(input);
    return output.take();
}

}  // namespace kelm
