// In-memory runs of the converter and the lister for the fuzzers, and how a
// fuzzer reports a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/conversion.h"
#include "listing/image_listing.h"

namespace kelm {

// Ends the run loudly; libFuzzer keeps the input that did it.
[[noreturn]] inline void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A stream that reads the given bytes (an empty one from /dev/null, as a
// memory stream cannot be empty).
inline std::FILE* open_bytes(const std::string& bytes) {
    if (bytes.empty()) {
        return std::fopen("/dev/null", "rb");
    }
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

// Runs one of the tools' operations from a byte string to a byte string.
struct MemoryStreams {
    std::FILE* input;
    char* output_data = nullptr;
    std::size_t output_size = 0;
    std::FILE* output;

    explicit MemoryStreams(const std::string& bytes)
        : input(open_bytes(bytes)), output(open_memstream(&output_data, &output_size)) {
        if (input == nullptr || output == nullptr) {
            finding("setup", "could not open the memory streams");
        }
    }
    std::string finish() {
        std::fclose(input);
        std::fclose(output);
        std::string result(output_data, output_size);
        std::free(output_data);
        return result;
    }
};

inline const NameField fuzz_name = {'F', 'U', 'Z', 'Z'};

// Converts a listing held in memory; a program too large for the machine and
// a refused line are the failures memory streams allow. What was written is
// left in image.
inline SourceStatus convert_bytes(const std::string& listing, std::string& image) {
    MemoryStreams streams(listing);
    const SourceStatus status = convert(streams.input, streams.output, fuzz_name);
    image = streams.finish();
    if (status != SourceStatus::ok && status != SourceStatus::too_large &&
        status != SourceStatus::refused) {
        finding("conversion", "failed on memory streams");
    }
    return status;
}

inline ListStatus list_bytes(const std::string& image, std::string& listing) {
    MemoryStreams streams(image);
    std::uint64_t fault_offset = 0;
    const ListStatus status = list_image(streams.input, streams.output, fault_offset);
    listing = streams.finish();
    return status;
}

}  // namespace kelm
