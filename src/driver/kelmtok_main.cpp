// kelmtok: converts a BASIC listing into a .vz program image.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/command_line.h"
#include "driver/conversion.h"
#include "driver/listing_input.h"
#include "driver/messages.h"
#include "image/image_format.h"
#include "os/files.h"

int main(int argc, char** argv) {
    using namespace kelm;
    if (argc < 2) {
        const std::string extension = default_extension;
        return fail(
            usage_message("kelmtok input_filename [output_filename[" + extension + "]]",
                          "convert text file to basic image (extension " + extension + ")"));
    }
    if (argc > 3) {
        return fail(too_many_names_kelmtok);
    }
    const std::string input_name = argv[1];
    const std::string output_name = derive_output_name(input_name, argc > 2 ? argv[2] : nullptr);

    std::FILE* opened = open_input(input_name);
    if (opened == nullptr) {
        return fail(file_message(not_found_format, input_name));
    }
    const ListingInput listing = prepare_listing(opened);
    if (listing.check != ListingCheck::ok) {
        return fail(listing_check_message(listing, input_name));
    }
    std::FILE* input = listing.stream;
    if (is_same_file(input_name, output_name)) {
        return fail(file_message(is_input_format, output_name));
    }
    if (!may_replace_with_image(output_name)) {
        return fail(file_message(not_replaced_listing_format, output_name));
    }
    OutputFile output;
    if (!open_output(output_name, output)) {
        return fail(file_message(cannot_create_format, output_name));
    }

    SourceStatus status = convert(input, output.stream, make_name_field(input_name));
    std::fclose(input);  // read to its end; nothing is lost if closing fails
    if (status != SourceStatus::ok) {
        discard_output(output);
    } else if (!commit_output(output)) {
        status = SourceStatus::write_failed;
    }
    if (status != SourceStatus::ok) {
        return fail(conversion_message(status, input_name, output_name, line_counter,
                                            last_refusal));
    }
    return EXIT_SUCCESS;
}
