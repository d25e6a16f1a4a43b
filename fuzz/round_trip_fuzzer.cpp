// Converting a listing, listing the image and converting that listing again
// must give the same image, for every listing with no byte from 0x80 on and
// no line that fills a record, unless the listing's first line keeps an LF. The input bytes are
// mapped into that set.

#include <cstdint>
#include <string>

#include "fuzz_io.h"

namespace {

// Clears the high bit of every byte and ends a line with CR before it could
// come near a record's size: every byte counts as stored, a TAB as the 8
// spaces it may become, and only a CR is sure to end a line.
std::string round_trip_listing(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t longest_line = 240;
    std::string listing;
    std::size_t stored = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i] & 0x7F);
        const std::size_t cost = c == '\t' ? 8 : 1;
        if (c == '\r') {
            stored = 0;
        } else if (stored + cost >= longest_line) {
            listing += '\r';
            stored = 0;
        }
        listing += c;
        stored += c == '\r' ? 0 : cost;
    }
    return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string image;
    if (convert_bytes(round_trip_listing(data, size), image) != SourceStatus::ok) {
        return 0;  // too large for the machine: no image to go round with
    }
    std::string listing;
    if (list_bytes(image, listing) != ListStatus::ok) {
        finding("round trip", "the image was refused");
    }
    // The first line end decides how a listing ends its lines: an LF kept in
    // a string of the first line comes before the first CR of the listing
    // and makes it read as a Unix listing, where LF ends lines.
    const std::size_t first_line_end = listing.find_first_of("\r\n");
    if (first_line_end != std::string::npos && listing[first_line_end] == '\n' &&
        listing.compare(first_line_end, 2, "\n\r") != 0) {
        return 0;
    }
    std::string again;
    if (convert_bytes(listing, again) != SourceStatus::ok || again != image) {
        finding("round trip", "the listing converts to another image");
    }
    return 0;
}
