// kelmbin: wraps an assembled binary as a machine-code program image.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/bin_command_line.h"
#include "driver/command_line.h"
#include "driver/messages.h"
#include "image/machine_image.h"
#include "os/files.h"

namespace kelm {

namespace {

constexpr int usage_status = 2;

// Reads the binary: no more of it than memory could hold and a byte more,
// and the length of the rest counted, so that one too long is named with its
// own length.
bool read_binary(std::FILE* input, std::vector<std::uint8_t>& code, std::uint64_t& length) {
    // The buffer is made one byte larger than the longest binary allowed, then cut to what was
    // read.
    code.resize(highest_end_address + 1);
    code.resize(std::fread(code.data(), 1, code.size(), input));
    length = code.size();
    // Empty unless the first read filled the buffer, so a shorter file skips the loop. The bytes
    // read into it are only counted, not kept, which bounds the memory used for a huge file.
    std::vector<std::uint8_t> rest(code.size() == highest_end_address + 1 ? 65536 : 0);
    std::size_t got = 0;
    while (!rest.empty() && (got = std::fread(rest.data(), 1, rest.size(), input)) > 0) {
        length += got;
    }
    // fread comes back short both at the end and on an error; only the stream's error flag tells
    // them apart.
    return std::ferror(input) == 0;
}

}  // namespace

}  // namespace kelm

int main(int argc, char** argv) {
    using namespace kelm;
    BinOptions options;
    // argv[0] is left out, as the parser expects only what follows the command's name.
    const std::string error =
        parse_bin_command_line(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        std::fputs(error.c_str(), stderr);
        return usage_status;
    }
    if (options.command == BinCommand::help) {
        std::fputs(bin_usage, stdout);
        return EXIT_SUCCESS;
    }
    if (options.command == BinCommand::version) {
        std::printf("kelmbin %s\n", KELMTOK_VERSION);
        return EXIT_SUCCESS;
    }

    std::FILE* input = open_input(options.binary);
    if (input == nullptr) {
        return fail(file_message(is_folder(options.binary) ? is_folder_format : not_found_format,
                                 options.binary));
    }
    std::vector<std::uint8_t> code;
    std::uint64_t length = 0;
    const bool read = read_binary(input, code, length);
    std::fclose(input);
    if (!read) {
        return fail(file_message(cannot_read_format, options.binary));
    }
    // Wrapped again, an image would load as a program that is no program.
    if (code.size() >= std::size(magic) && is_read_magic(code.data())) {
        return fail(file_message(image_as_binary_format, options.binary));
    }
    // Judged by the counted length, not code.size(), which stops at highest_end_address + 1. The
    // message can then give the file's real size.
    const Placement placement = place_code(options.start, length);
    if (placement != Placement::fits) {
        return fail(placement_message(placement, options.binary, options.start, length));
    }
    // This and the next check come before open_output, so that a refused command leaves both the
    // binary and any existing file at the image's path alone.
    if (is_same_file(options.binary, options.image)) {
        return fail(file_message(is_input_format, options.image));
    }
    if (!may_replace_with_image(options.image)) {
        return fail(file_message(not_replaced_listing_format, options.image));
    }

    // A name given on the command line goes through its own function; otherwise the field is made
    // from the binary's path.
    const NameField name =
        options.named ? name_field_as_given(options.name) : make_name_field(options.binary);
    OutputFile output;
    if (!open_output(options.image, output)) {
        return fail(file_message(cannot_create_format, options.image));
    }
    // The start address is at most 0xFFFF as parsed, so the cast to 16 bits loses nothing.
    if (!write_machine_image(output.stream, name, static_cast<std::uint16_t>(options.start),
                             code.data(), code.size())) {
        // After a failed write the output is discarded and never committed; commit_output is
        // reached only with a fully written image.
        discard_output(output);
        return fail(file_message(cannot_write_format, options.image));
    }
    if (!commit_output(output)) {
        return fail(file_message(cannot_write_format, options.image));
    }
    return EXIT_SUCCESS;
}
