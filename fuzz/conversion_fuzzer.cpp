// Converts arbitrary bytes as a listing and checks the image against the
// format. Any break of it is a finding.

#include <cstdint>
#include <string>

#include "fuzz_io.h"
#include "image_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image = convert_bytes(std::string(reinterpret_cast<const char*>(data), size));
    std::size_t records = 0;
    const std::string problem = image_problem(reinterpret_cast<const std::uint8_t*>(image.data()),
                                              image.size(), fuzz_name, records);
    if (!problem.empty()) {
        finding("image", problem);
    }
    return 0;
}
