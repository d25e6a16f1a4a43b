// kelmlist: lists a .vz program image as a BASIC listing again.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/messages.h"
#include "listing/image_listing.h"
#include "os/files.h"
#include "os/platform.h"

int main(int argc, char** argv) {
    using namespace kelm;
    if (argc < 2) {
        return fail(usage_message("kelmlist image_filename [listing_filename]",
                                  "list basic image as text file"));
    }
    const std::string image_name = argv[1];
    const bool to_file = argc > 2;
    const std::string listing_name = to_file ? argv[2] : "standard output";

    std::FILE* image = open_input(image_name);
    if (image == nullptr) {
        return fail(file_message(not_found_format, image_name));
    }
    if (to_file && is_same_file(image_name, listing_name)) {
        return fail(file_message(is_input_format, listing_name));
    }
    OutputFile listing;
    if (!to_file) {
        use_binary_standard_output();
        listing.name = listing_name;
        listing.stream = stdout;
    } else if (!open_output(listing_name, listing)) {
        return fail(file_message(cannot_create_format, listing_name));
    }

    std::uint64_t fault_offset = 0;
    ListStatus status = list_image(image, listing.stream, fault_offset);
    std::fclose(image);  // read as far as needed; nothing is lost if closing fails
    if (!to_file) {
        // On standard output the lines before a fault stay written, so that
        // a damaged image can be partly recovered.
        if (!close_stream(stdout) && status == ListStatus::ok) {
            status = ListStatus::write_failed;
        }
    } else if (status != ListStatus::ok) {
        discard_output(listing);  // a listing file is whole or not there at all
    } else if (!commit_output(listing)) {
        status = ListStatus::write_failed;
    }
    if (status != ListStatus::ok) {
        return fail(listing_message(status, image_name, listing_name, fault_offset));
    }
    return EXIT_SUCCESS;
}
