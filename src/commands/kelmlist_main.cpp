// kelmlist: lists a .vz program image as a BASIC listing again.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "image/image_format.h"
#include "listing/image_listing.h"
#include "os/files.h"
#include "os/platform.h"

namespace {

const char usage[] = "kelmlist image_filename [listing_filename]";
const char purpose[] = "list basic image as text file";

// What kelmlist --help adds to the usage lines.
const char help_text[] =
    "\n"
    "The listing goes to standard output unless listing_filename is given.\n"
    "  -            as image_filename: read the image from standard input;\n"
    "               as listing_filename: write the listing to standard output\n"
    "  --           ends the options: a file name after it may begin with -\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";

// As a file name: standard input for the image, standard output for the
// listing.
const char standard_input_name[] = "-";

struct ListOptions {
    bool help = false;
    bool version = false;
    std::vector<std::string> names;
};

// Reads the arguments; empty, or the line of a usage error.
std::string parse_arguments(const std::vector<std::string>& arguments, ListOptions& options) {
    bool options_end = false;
    for (const std::string& word : arguments) {
        if (options_end || word == standard_input_name || word.empty() || word[0] != '-') {
            options.names.push_back(word);
        } else if (word == "--") {
            options_end = true;
        } else if (word == "-h" || word == "--help") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else {
            return "kelmlist: unknown option " + word + " (kelmlist --help shows how to use it)\n";
        }
    }
    return {};
}

// An image under the listing's name is never written over: most likely two
// images were named (a glob), or the arguments swapped.
bool holds_image(const std::string& name) {
    const kelm::ExistingFile existing = kelm::existing_file(name);
    return existing.regular && existing.count == existing.start.size() &&
           kelm::is_read_magic(existing.start.data());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelm;
    ListOptions options;
    const std::string error =
        parse_arguments(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        return fail(error);
    }
    if (options.help) {
        std::fputs((usage_message(usage, purpose) + help_text).c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (options.version) {
        std::printf("kelmlist %s\n", KELMTOK_VERSION);
        return EXIT_SUCCESS;
    }
    if (options.names.empty()) {
        return fail(usage_message(usage, purpose));
    }
    if (options.names.size() > 2) {
        return fail(too_many_names_kelmlist);
    }
    const bool from_standard_input = options.names[0] == standard_input_name;
    const std::string image_name = from_standard_input ? "standard input" : options.names[0];
    const bool to_file = options.names.size() > 1 && options.names[1] != standard_input_name;
    const std::string listing_name = to_file ? options.names[1] : "standard output";

    std::FILE* image = nullptr;
    if (from_standard_input) {
        use_binary_standard_input();
        image = stdin;
    } else if ((image = open_input(image_name)) == nullptr) {
        return fail(
            file_message(is_folder(image_name) ? is_folder_format : not_found_format, image_name));
    }
    if (to_file && !from_standard_input && is_same_file(image_name, listing_name)) {
        return fail(file_message(is_input_format, listing_name));
    }
    if (to_file && holds_image(listing_name)) {
        return fail(file_message(not_replaced_image_format, listing_name));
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
    std::string unknown_magic;
    ListStatus status = list_image(image, listing.stream, fault_offset, &unknown_magic);
    if (!unknown_magic.empty() && status == ListStatus::ok) {
        std::fputs(unknown_magic_message(image_name, unknown_magic).c_str(), stderr);
    }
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
