// Converts arbitrary bytes as a listing, in memory, and checks the image
// against the format. Any break of it is a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/conversion.h"
#include "image_invariants.h"

namespace {

// A stream that reads the given bytes (an empty one from /dev/null, as a
// memory stream cannot be empty).
std::FILE* open_bytes(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return std::fopen("/dev/null", "rb");
    }
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* input = open_bytes(data, size);
    char* image = nullptr;
    std::size_t image_size = 0;
    std::FILE* output = open_memstream(&image, &image_size);
    if (input == nullptr || output == nullptr) {
        finding("setup", "could not open the memory streams");
    }
    const NameField name_field = {'F', 'U', 'Z', 'Z'};
    const SourceStatus status = convert(input, output, name_field);
    std::fclose(input);
    std::fclose(output);
    if (status != SourceStatus::ok) {
        finding("conversion", "failed on a memory stream");
    }
    std::size_t records = 0;
    const std::string problem = image_problem(reinterpret_cast<const std::uint8_t*>(image),
                                              image_size, name_field, records);
    std::free(image);
    if (!problem.empty()) {
        finding("image", problem);
    }
    return 0;
}
