// Converting a listing, listing the image and converting that listing again
// must give the same image, for every listing with no byte from 0x80 on and
// no line that fills a record, unless the listing's first line keeps an LF
// or a ? follows a letter. The input bytes are
// mapped into that set.

#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz_io.h"

namespace kelm {

namespace {

// Clears the high bit of every byte and ends a line with CR before it could
// come near a record's size, listed or read: every byte counts as stored, a
// TAB as the 8 spaces it may become, a ? as the PRINT it is listed as, and
// only a CR is sure to end a line.
std::string round_trip_listing(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t longest_line = 240;
    std::string listing;
    std::size_t stored = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i] & 0x7F);
        const std::size_t cost = c == '\t' ? 8 : c == '?' ? 5 : 1;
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

// A ? is stored as PRINT's token and listed as PRINT, which a letter right
// before it may join into another keyword the second time (L? lists as
// LPRINT, IN? as INPRINT, which holds INP), as on the machine itself. An LF
// between them stores nothing, nor do the digits after it (a line number):
// IN, LF, 0? is stored as IN?.
bool has_print_shorthand_after_a_letter(const std::string& listing) {
    for (std::size_t at = listing.find('?'); at != std::string::npos;
         at = listing.find('?', at + 1)) {
        std::size_t before = at;
        for (;;) {
            std::size_t k = before;
            while (k > 0 && (std::isdigit(static_cast<unsigned char>(listing[k - 1])) != 0 ||
                             listing[k - 1] == ' ')) {
                --k;
            }
            if (k == 0 || listing[k - 1] != '\n') {
                break;
            }
            before = k - 1;
        }
        if (before > 0 && std::isalpha(static_cast<unsigned char>(listing[before - 1])) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original = round_trip_listing(data, size);
    if (has_print_shorthand_after_a_letter(original)) {
        return 0;
    }
    std::string image;
    if (convert_bytes(original, image) != SourceStatus::ok) {
        return 0;  // refused, or too large for the machine: no image to go round with
    }
    std::string listing;
    if (list_bytes(image, listing) != ListStatus::ok) {
        finding("round trip", "the image was refused");
    }
    std::string again;
    if (convert_bytes(listing, again) != SourceStatus::ok || again != image) {
        finding("round trip", "the listing converts to another image");
    }
    return 0;
}

}  // namespace kelm
