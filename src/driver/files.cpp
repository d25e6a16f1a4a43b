#include "driver/files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::FILE* open_input(const std::string& name) {
    std::error_code error;
    // A directory opens for reading here but yields no bytes.
    if (fs::is_directory(name, error)) {
        return nullptr;
    }
    return std::fopen(name.c_str(), "rb");
}

bool is_same_file(const std::string& input_name, const std::string& output_name) {
    std::error_code error;
    // Compares device and inode; false (with an error) when the output does
    // not exist yet.
    return fs::equivalent(input_name, output_name, error);
}

std::FILE* create_output(const std::string& name) {
    return std::fopen(name.c_str(), "wb");
}

bool close_output(std::FILE* output) {
    const bool flushed = std::fflush(output) == 0 && std::ferror(output) == 0;
    const bool closed = std::fclose(output) == 0;
    return flushed && closed;
}

int fail(const char* format, const std::string& name) {
    std::fprintf(stderr, format, name.c_str());
    return EXIT_FAILURE;
}

void remove_partial_output(const std::string& name) {
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(name, error))) {
        fs::remove(name, error);
    }
}
