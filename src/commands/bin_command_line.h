// What a kelmbin command line asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

enum class BinCommand { wrap, help, version };

struct BinOptions {
    BinCommand command = BinCommand::wrap;
    std::string binary;
    std::uint32_t start = 0;  // as given, up to 0xFFFF
    std::string image;        // as given, or derived from the binary's name
    bool named = false;       // the program name, when given
    std::string name;
};

// An address in decimal, or in hex as 0x8000 or 8000h (either case), up to
// 0xFFFF; false for anything else.
bool read_address(const std::string& text, std::uint32_t& address);

// Reads the arguments after the command's own name. Returns an empty string,
// or the one line that describes a usage error.
std::string parse_bin_command_line(const std::vector<std::string>& arguments, BinOptions& options);

extern const char bin_usage[];  // the lines of kelmbin --help

}  // namespace kelm
