/*
 * Turns the results of reading, mending and repairing tape files, and the reasons an image is
 * turned down, into the English text shown to a user. The small formatters for times, types, names
 * and addresses return bare pieces, which the line builders join with two spaces between fields. A
 * line for a file starts with file_text, or with a position and a word where no header names it,
 * goes on with its fault or repair, and is closed by with_path. The functions share no state and
 * print nothing, so they can be called in any order.
 */
#include "found/tape_messages.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "image/image_format.h"

namespace kelm {

std::string position_text(double seconds) {
    // Rounded to whole tenths before the split, so that a carry reaches the minutes: 59.96 gives
    // 600 tenths and reads 1:00.0, not 0:60.0. Minutes run on past 59, as there is no hours field.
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
        // Through unsigned char, since a plain char may be signed: a byte such as 0x80 would then
        // reach the format as a negative int and print as FFFFFF80.
        const auto byte = static_cast<unsigned char>(c);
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

namespace {

std::string hex_address(unsigned address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

std::string bits_text(int bits) {
    // The sign is dropped, so -3 and 3 both read "3 bits re-aligned".
    const int count = bits < 0 ? -bits : bits;
    return std::to_string(count) + (count == 1 ? " bit" : " bits") + " re-aligned";
}

// Where the data was read while the stream was lost: the first stretch
// (and the bits re-aligned after it), and how many more there were.
std::string damage_text(const FoundFile& found) {
    // The list must not be empty: front() needs an entry, and the size less one below would wrap
    // round. fault_text checks this before it calls.
    const DamagedStretch& first = found.damaged.front();
    std::string text = "damaged at " + position_text(first.seconds) + " (" +
                       std::to_string(first.count) + (first.count == 1 ? " byte" : " bytes") +
                       " at " + hex_address(found.file.start + first.offset);
    for (const Realignment& realigned : found.realigned) {
        // An exact comparison of doubles: a re-alignment is told here only if it carries the very
        // same time as the first stretch.
        if (realigned.seconds == first.seconds) {
            text += ", " + bits_text(realigned.bits);
        }
    }
    text += ")";
    const std::size_t more = found.damaged.size() - 1;
    if (more > 0) {
        text += " and in " + std::to_string(more) + (more == 1 ? " more place" : " more places");
    }
    return text;
}

}  // namespace

// Gathers what is known in a fixed order, header damage, then data damage, then the fault itself,
// and joins it with commas. A fault of none gives "ok" alone, whatever damage is recorded beside
// it.
std::string fault_text(const FoundFile& found) {
    std::vector<std::string> parts;
    if (found.header_damaged && found.fault != TapeFault::none) {
        parts.push_back("header damaged at " + position_text(found.header_damage_seconds));
    }
    if (!found.damaged.empty() && found.fault != TapeFault::none) {
        parts.push_back(damage_text(found));
    }
    switch (found.fault) {
        case TapeFault::none:
            return "ok";
        case TapeFault::checksum_error:
            // A damaged file's checksum is wrong as a matter of course.
            if (parts.empty() || !found.sum_read) {
                // Added beside damage too when sum_read is false; with sum_read true, the damage
                // listed above stands alone.
                parts.emplace_back("checksum error");
            }
            break;
        case TapeFault::cut_short:
            parts.push_back("cut short at " + position_text(found.fault_seconds));
            break;
        case TapeFault::signal_lost:
            parts.push_back("signal lost at " + position_text(found.fault_seconds));
            break;
        case TapeFault::bad_addresses:
            parts.emplace_back("end address before start");
            break;
        case TapeFault::no_header:
            parts.push_back("header not read, signal lost at " +
                            position_text(found.fault_seconds));
            break;
        case TapeFault::fragment:
            parts.push_back("no file start before it, up to " + position_text(found.fault_seconds));
            break;
        case TapeFault::name_damaged:
            break;  // "header damaged at", above, says it
    }
    // Needs at least one part. The cases above see to that, except name_damaged, which adds none
    // and so relies on header_damaged being set with it.
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        text += ", " + parts[i];
    }
    return text;
}

namespace {

// The line's start: position, type, name and size.
std::string file_text(const FoundFile& found) {
    // The size counts the bytes held in data, not a length worked out from addresses.
    return position_text(found.seconds) + "  " + type_text(found.file.type) + "  " +
           shown_name(found.file.name) + "  " + std::to_string(found.file.data.size()) + " bytes";
}

std::string with_path(std::string line, const std::string& path) {
    if (!path.empty()) {
        line += "  " + path;
    }
    return line + "\n";
}

}  // namespace

std::string found_line(const FoundFile& found, const std::string& path) {
    const std::string at = position_text(found.seconds) + "  ";
    // These two faults get a word in place of type, name and size, or of type and name for a
    // fragment, as in "0:12.0  leader  header not read, signal lost at 0:14.5".
    if (found.fault == TapeFault::no_header) {
        return with_path(at + "leader  " + fault_text(found), path);
    }
    if (found.fault == TapeFault::fragment) {
        return with_path(at + "fragment  " + std::to_string(found.file.data.size()) + " bytes  " +
                             fault_text(found),
                         path);
    }
    return with_path(file_text(found) + "  " + fault_text(found), path);
}

std::string mended_line(const FoundFile& mended, std::size_t copies, const std::string& path) {
    return with_path(file_text(mended) + "  mended from " + std::to_string(copies) + " copies",
                     path);
}

std::string repair_text(const FileRepair& repair, std::uint16_t start) {
    // The last choice takes every repair without by_links.
    const char* by = repair.by_links && repair.by_checksum ? "links and checksum"
                     : repair.by_links                     ? "links"
                                                           : "checksum";
    return "repaired " + std::to_string(repair.count) + (repair.count == 1 ? " byte" : " bytes") +
           " at " + hex_address(start + repair.first_offset) + " (" + by + ")";
}

std::string realigned_text(const FoundFile& found) {
    // Needs at least one re-alignment, which repaired_line checks first. With three entries the
    // text gives the first one's bits and address, then "and in 2 more places".
    const Realignment& first = found.realigned.front();
    std::string text =
        bits_text(first.bits) + " at " + hex_address(found.file.start + first.offset);
    const std::size_t more = found.realigned.size() - 1;
    if (more > 0) {
        text += " and in " + std::to_string(more) + (more == 1 ? " more place" : " more places");
    }
    return text;
}

std::string repaired_line(const FoundFile& repaired, const FileRepair& repair,
                          const std::string& path) {
    // The repair follows as a field of its own: ok stays the word it is on
    // a line of a file read well.
    std::string line = file_text(repaired) + "  " + fault_text(repaired) + "  " +
                       repair_text(repair, repaired.file.start);
    if (repaired.damaged.empty() && !repaired.realigned.empty()) {
        // No damage left to say where bits were re-aligned.
        line += ", " + realigned_text(repaired);
    }
    return with_path(line, path);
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
            // Leaves the switch for the message below, the only one that shows the type byte.
            break;
    }
    char type_name[8];
    std::snprintf(type_name, sizeof type_name, "0x%02X", type);
    return name + ": unknown image type " + type_name + " (only 0xF0 and 0xF1 go on tape)\n";
}

std::string no_program_message(const std::string& recording) {
    return "no program found in " + recording + "\n";
}

}  // namespace kelm
