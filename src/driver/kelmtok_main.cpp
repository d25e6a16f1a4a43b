// kelmtok: converts a BASIC listing into a .vz program image.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/command_line.h"
#include "driver/conversion.h"
#include "driver/files.h"

namespace {

void print_usage() {
    std::fprintf(stderr, "usage: kelmtok input_filename [output_filename[%s]]\n",
                 default_extension);
    std::fprintf(stderr, "\tconvert text file to basic image (extension %s)\n", default_extension);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage();
        return EXIT_FAILURE;
    }
    const std::string input_name = argv[1];
    const std::string output_name = derive_output_name(input_name, argc > 2 ? argv[2] : nullptr);

    std::FILE* input = open_input(input_name);
    if (input == nullptr) {
        return fail("%s not found\n", input_name);
    }
    if (is_same_file(input_name, output_name)) {
        return fail("could not create %s: it is the input file\n", output_name);
    }
    std::FILE* output = create_output(output_name);
    if (output == nullptr) {
        return fail("could not create %s\n", output_name);
    }

    const SourceStatus status = convert(input, output, make_name_field(input_name));
    std::fclose(input);  // read to its end; nothing is lost if closing fails
    const bool closed = close_output(output);
    if (status == SourceStatus::read_failed) {
        remove_partial_output(output_name);
        return fail("could not read %s\n", input_name);
    }
    if (status == SourceStatus::write_failed || !closed) {
        remove_partial_output(output_name);
        return fail("could not write %s\n", output_name);
    }
    return EXIT_SUCCESS;
}
