// Checks arbitrary bytes as a listing: every finding must name a line of the
// listing that exists and a message, and the checker must stay within its
// records.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check/listing_check.h"
#include "fuzz_io.h"

namespace kelm {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* input = open_bytes(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<KeptLine> lines;
    const bool read = read_program(input, lines);
    std::fclose(input);
    if (!read) {
        finding("read", "bytes in memory could not be read");
    }
    std::uint32_t last_line = 0;
    for (const KeptLine& line : lines) {
        last_line = std::max(last_line, line.source_line);
    }
    for (const Finding& found : check_program(lines)) {
        if (found.file_line == 0 || found.file_line > last_line || found.message.empty()) {
            finding("finding", finding_text("fuzz", found));
        }
    }
    return 0;
}

}  // namespace kelm
