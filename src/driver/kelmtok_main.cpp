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
#include "os/platform.h"

namespace {

// Defined ahead of usage and purpose, which are built from it: objects at namespace scope in one
// file are initialised in the order they are written.
const std::string extension = kelm::default_extension;
const std::string usage = "kelmtok input_filename [output_filename[" + extension + "]]";
const std::string purpose = "convert text file to basic image (extension " + extension + ")";

// What kelmtok --help adds to the usage lines.
const char help_text[] =
    "\n"
    "The image is named after the listing unless output_filename is given; a device\n"
    "(/dev/stdout) is written as named. A file named -h, --help or --version is\n"
    "given as ./--help.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace kelm;
    if (argc < 2) {
        return fail(usage_message(usage, purpose));
    }
    const std::string first = argv[1];
    // The help's lines end in LF alone on Windows too, as kelmcheck's and
    // kelmdisk's lines do.
    if (argc == 2 && (first == "-h" || first == "--help" || first == "--version")) {
        use_binary_standard_output();
    }
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::fputs((usage_message(usage, purpose) + help_text).c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (argc == 2 && first == "--version") {
        std::printf("kelmtok %s\n", KELMTOK_VERSION);
        return EXIT_SUCCESS;
    }
    if (argc > 3) {
        return fail(too_many_names_kelmtok);
    }
    const std::string input_name = argv[1];
    // A null pointer tells derive_output_name that no second name was given; argv[2] is passed on
    // only when the command line holds one.
    const std::string output_name = derive_output_name(input_name, argc > 2 ? argv[2] : nullptr);

    std::FILE* opened = open_input(input_name);
    if (opened == nullptr) {
        return fail(
            file_message(is_folder(input_name) ? is_folder_format : not_found_format, input_name));
    }
    // From here the FILE belongs to prepare_listing, which closes it on a failed check, so the
    // return below has nothing to close.
    const ListingInput listing = prepare_listing(opened);
    if (listing.check != ListingCheck::ok) {
        return fail(listing_check_message(listing, input_name));
    }
    // For UTF-16 this is the scratch file and the original is already closed, so opened must not
    // be used again.
    std::FILE* input = listing.stream;
    // Both refusals stand before open_output, so that a run ending at one of them has not yet
    // touched the output.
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
    // The output is either discarded or committed, once convert has finished with its stream. A
    // commit that fails becomes write_failed, so the message below names the output rather than
    // the input.
    if (status != SourceStatus::ok) {
        discard_output(output);
    } else if (!commit_output(output)) {
        status = SourceStatus::write_failed;
    }
    if (status != SourceStatus::ok) {
        return fail(
            conversion_message(status, input_name, output_name, line_counter, last_refusal));
    }
    return EXIT_SUCCESS;
}
