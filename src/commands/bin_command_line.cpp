/*
 * Turns kelmbin's arguments into BinOptions in one pass: options are handled wherever they stand,
 * and the other words are collected and get their meaning by position after the loop. Errors come
 * back as finished text for the caller to print. Options may be partly filled by then, so the
 * caller must test the returned string before using them.
 */
#include "commands/bin_command_line.h"

#include "driver/command_line.h"

namespace kelm {

const char bin_usage[] =
    "usage: kelmbin BINARY START [IMAGE] [--name NAME]\n"
    "       kelmbin --help | --version\n"
    "\n"
    "wraps a binary, such as z80asm's or pasmo's output, as a machine-code\n"
    "image (.vz, type 0xF1) that loads at START and runs from there\n"
    "       START        the load address: decimal, 0x8000 or 8000h; from 0x7800,\n"
    "                    and START plus the binary's length at most 0xFFFF\n"
    "       IMAGE        defaults to BINARY with .vz\n"
    "       --name NAME  the program name, at most 17 bytes (default: BINARY's\n"
    "                    name up to its first dot, upper-cased)\n";

namespace {

std::string usage_error(const std::string& what) {
    return "kelmbin: " + what + " (kelmbin --help shows how to use it)\n";
}

// Takes hex letters whatever the base and gives -1 for other characters, so read_address must
// still compare the digit with its base.
int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool read_address(const std::string& text, std::uint32_t& address) {
    std::string digits = text;
    unsigned base = 10;
    // The prefix is tried first, so 0x10h keeps its h and fails as a digit. A bare 0x is too short
    // for this branch and fails as decimal at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
        digits.pop_back();
        base = 16;
    }
    if (digits.empty()) {
        return false;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = digit_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return false;
        }
        value = value * base + static_cast<unsigned>(digit);
        // Testing after each digit keeps the product small however long the text is: at most 65535
        // * 16 + 15 = 1048575, far below 32-bit overflow. 65536 is refused at its last digit, as
        // 6553 * 10 + 6.
        if (value > 0xFFFF) {
            return false;
        }
    }
    address = value;
    return true;
}

std::string parse_bin_command_line(const std::vector<std::string>& arguments, BinOptions& options) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Help and version end the reading at once, so missing words do not matter, but an error
        // earlier on the line is reported first.
        if (word == "--help" || word == "-h") {
            options.command = BinCommand::help;
            return {};
        }
        if (word == "--version") {
            options.command = BinCommand::version;
            return {};
        }
        if (word == "--name" || word.compare(0, 7, "--name=") == 0) {
            if (word == "--name") {
                if (i + 1 >= arguments.size()) {
                    return usage_error("--name needs a name");
                }
                // The next argument is taken whatever it looks like: --name --help names the
                // program --help.
                options.name = arguments[++i];
            } else {
                options.name = word.substr(7);
            }
            if (options.name.empty() || options.name.size() > 17 ||
                options.name.find('\0') != std::string::npos) {
                return usage_error("--name takes a name of 1 to 17 bytes");
            }
            options.named = true;
        } else if (word.size() > 1 && word[0] == '-') {
            // A lone - does not come here but counts as a word.
            return usage_error("unknown option " + word);
        } else {
            words.push_back(word);
        }
    }
    if (words.size() < 2 || words.size() > 3) {
        return usage_error(words.size() < 2 ? "a binary and its start address are needed"
                                            : "too many arguments");
    }
    options.binary = words[0];
    if (!read_address(words[1], options.start)) {
        return usage_error("the start address " + words[1] +
                           " is no address (decimal, 0x8000 or 8000h, up to 0xFFFF)");
    }
    options.image =
        derive_output_name(options.binary, words.size() == 3 ? words[2].c_str() : nullptr);
    return {};
}

}  // namespace kelm
