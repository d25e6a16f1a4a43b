// Converts arbitrary bytes as a listing and checks the image against the
// format. Any break of it is a finding, and so is a refusal of a program
// that would have fitted below the top of memory.

#include <cstdint>
#include <string>

#include "fuzz_io.h"
#include "image_invariants.h"

namespace kelm {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string image;
    const SourceStatus status =
        convert_bytes(std::string(reinterpret_cast<const char*>(data), size), image);
    if (status == SourceStatus::too_large) {
        // What was written is a sound chain short of its end marker, and the
        // refused record, compacted, would have left no room for one.
        image.append(end_marker.begin(), end_marker.end());
        const std::uint32_t refused_end = load_address +
                                          (image.size() - header_size - end_marker.size()) +
                                          record_header_size + current_line.length;
        if (refused_end + end_marker.size() <= memory_top) {
            finding("too large", "a record that fits was refused");
        }
    }
    if (status == SourceStatus::refused) {
        // Stopped at the refused line: what was written is a sound chain.
        image.append(end_marker.begin(), end_marker.end());
    }
    std::size_t records = 0;
    const std::string problem = image_problem(reinterpret_cast<const std::uint8_t*>(image.data()),
                                              image.size(), fuzz_name, records);
    if (!problem.empty()) {
        finding("image", problem);
    }
    return 0;
}

}  // namespace kelm
