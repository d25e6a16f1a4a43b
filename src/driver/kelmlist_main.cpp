// kelmlist: lists a .vz program image as a BASIC listing again.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/files.h"
#include "driver/platform.h"
#include "listing/image_listing.h"

namespace {

void print_usage() {
    std::fprintf(stderr, "usage: kelmlist image_filename [listing_filename]\n");
    std::fprintf(stderr, "\tlist basic image as text file\n");
}

// What a failed listing says about the image or the listing file.
int report(ListStatus status, std::uint64_t fault_offset, const std::string& image_name,
           const std::string& listing_name) {
    switch (status) {
        case ListStatus::ok:
            return EXIT_SUCCESS;
        case ListStatus::not_an_image:
            return fail("%s is not a basic image\n", image_name);
        case ListStatus::broken_chain:
            // Printed directly because fail fills in only a name; the cast makes the offset match
            // %llu whatever type lies behind std::uint64_t.
            std::fprintf(stderr, "%s: broken line chain at offset %llu\n", image_name.c_str(),
                         static_cast<unsigned long long>(fault_offset));
            return EXIT_FAILURE;
        case ListStatus::no_end_marker:
            return fail("%s: image ends before its end marker\n", image_name);
        case ListStatus::read_failed:
            return fail("could not read %s\n", image_name);
        // The one case that concerns the listing file leaves the switch for the return below; the
        // others return from inside it.
        case ListStatus::write_failed:
            break;
    }
    return fail("could not write %s\n", listing_name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage();
        return EXIT_FAILURE;
    }
    const std::string image_name = argv[1];
    const bool to_file = argc > 2;
    // Without a second argument this text serves messages only; to_file keeps it from being used
    // as a file name.
    const std::string listing_name = to_file ? argv[2] : "standard output";

    std::FILE* image = open_input(image_name);
    if (image == nullptr) {
        return fail("%s not found\n", image_name);
    }
    // Has to come before create_output, which truncates: the image would be emptied before it was
    // read.
    if (to_file && is_same_file(image_name, listing_name)) {
        return fail("could not create %s: it is the input file\n", listing_name);
    }
    // Needed only here, since create_output opens a named file as binary itself.
    if (!to_file) {
        use_binary_standard_output();
    }
    std::FILE* listing = to_file ? create_output(listing_name) : stdout;
    if (listing == nullptr) {
        return fail("could not create %s\n", listing_name);
    }

    std::uint64_t fault_offset = 0;
    ListStatus status = list_image(image, listing, fault_offset);
    std::fclose(image);  // read as far as needed; nothing is lost if closing fails
    // The close stands first in the condition so that it runs whatever the status. Buffered text
    // may fail to reach the file only now, but an earlier error is kept, as it came first.
    if (!close_output(listing) && status == ListStatus::ok) {
        status = ListStatus::write_failed;
    }
    // Comes after the close, because remove_partial_output expects a closed file.
    if (status != ListStatus::ok && to_file) {
        // A listing file is whole or not there at all.
        remove_partial_output(listing_name);
    }
    return report(status, fault_offset, image_name, listing_name);
}
