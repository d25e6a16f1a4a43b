// Lists arbitrary bytes as an image, and images made from the bytes as a
// listing, whole and damaged. The lister must neither crash nor trip a
// sanitizer, and must list every image the converter makes.

#include <cstdint>
#include <string>

#include "fuzz_io.h"

namespace kelm {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string listing;
    list_bytes(bytes, listing);

    std::string image;
    if (convert_bytes(bytes, image) != SourceStatus::ok) {
        return 0;  // too large for the machine: no image
    }
    if (list_bytes(image, listing) != ListStatus::ok) {
        finding("listing", "an image made by the converter was refused");
    }
    if (size >= 3) {
        // One byte changed, then the image cut short, both where the input
        // says.
        const std::size_t at = (data[0] | data[1] << 8 | std::size_t{data[2]} << 16) % image.size();
        image[at] = static_cast<char>(image[at] ^ (data[size - 1] | 1));
        list_bytes(image, listing);
        image.resize(at);
        list_bytes(image, listing);
    }
    return 0;
}

}  // namespace kelm
