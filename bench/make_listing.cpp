// make_listing MIB: writes a generated listing of MIB mebibytes to standard
// output.

#include <cstdio>
#include <cstdlib>

#include "listing_generator.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_listing mebibytes\n");
        return EXIT_FAILURE;
    }
    const std::size_t size = std::strtoul(argv[1], nullptr, 10) * 1024 * 1024;
    const std::string listing = generate_listing(size);
    // fwrite may leave bytes in the stream's buffer, so the flush is checked too; otherwise a full
    // disk could go unnoticed until exit, after success was already decided.
    if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "make_listing: could not write\n");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
