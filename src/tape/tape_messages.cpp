/*
 * Builds the text shown for tape files and their problems. found_line joins the small formatters,
 * one per column, into the line for one file read from a recording, while the message functions
 * return whole sentences for failures. Lines and messages end in a newline and the column
 * formatters do not, so the pieces can be joined freely. Everything is returned as a string;
 * nothing is printed here.
 */
#include "tape/tape_messages.h"

#include <cmath>
#include <cstdio>

#include "image/image_format.h"

std::string position_text(double seconds) {
    // Rounding to tenths before splitting lets a carry reach the minutes: 59.96 s becomes 600
    // tenths and shows as 1:00.0, not 0:60.0.
    const auto tenths = static_cast<long long>(std::floor(seconds * 10 + 0.5));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

std::string type_text(std::uint8_t type) {
    switch (type) {
        case image_type:
            return "BASIC";
        case machine_code_type:
            return "machine code";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "type 0x%02X", type);
            return text;
        }
    }
}

std::string shown_name(const std::string& tape_name) {
    std::string shown = "\"";
    for (char c : tape_name) {
        // Where char is signed, a byte from 0x80 up would be negative and print as more than two
        // hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped as well, so a quote inside the name cannot be
        // taken for its end: it shows as \x22.
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown + "\"";
}

std::string fault_text(const FoundFile& found) {
    switch (found.fault) {
        case TapeFault::none:
            return "ok";
        case TapeFault::checksum_error:
            return "checksum error";
        case TapeFault::cut_short:
            return "cut short at " + position_text(found.fault_seconds);
        case TapeFault::bad_addresses:
            // Leaves the switch for the return below. Without a default label, a compiler can warn
            // about a TapeFault that has no case.
            break;
    }
    return "end address before start";
}

std::string found_line(const FoundFile& found, const std::string& path) {
    std::string line = position_text(found.seconds) + "  " + type_text(found.file.type) + "  " +
                       shown_name(found.file.name) + "  " + std::to_string(found.file.data.size()) +
                       " bytes  " + fault_text(found);
    // An empty path drops the column together with its two spaces.
    if (!path.empty()) {
        line += "  " + path;
    }
    return line + "\n";
}

std::string image_problem_message(ImageProblem problem, const std::string& name,
                                  std::uint8_t type) {
    switch (problem) {
        case ImageProblem::none:
            return {};
        case ImageProblem::not_an_image:
            return name + " is not a program image\n";
        case ImageProblem::past_end:
            return name + ": program ends past 0xFFFF\n";
        case ImageProblem::unknown_type:
            // The one problem whose message uses type; the others ignore that argument.
            break;
    }
    char type_name[8];
    std::snprintf(type_name, sizeof type_name, "0x%02X", type);
    return name + ": unknown image type " + type_name + " (only 0xF0 and 0xF1 go on tape)\n";
}

std::string no_program_message(const std::string& recording) {
    return "no program found in " + recording + "\n";
}
