/*
 * Turns the status a run ended with into the text to print; nothing here prints or keeps state. A
 * conversion or listing status is first mapped to a RunEnd, a format and the choice of file it
 * names, and run_message then fills that format through file_message. A null format comes out as
 * an empty string, for having nothing to say. A refused line takes another path: refusal_text
 * builds its words from the Refusal, and conversion_message puts the file name in front.
 */
#include "driver/messages.h"

namespace kelm {

namespace {

// A run reads one file and writes another. Each way it can end is said by a
// format about one of the two files; a run that succeeded says nothing.
struct RunEnd {
    const char* format = nullptr;  // null for success
    bool names_output = false;     // else the format names the input
};

// The number is handed on whatever the status, since file_message uses it only where the format
// holds %u.
std::string run_message(RunEnd end, const std::string& input_name, const std::string& output_name,
                        std::uint64_t number) {
    if (end.format == nullptr) {
        return {};
    }
    return file_message(end.format, end.names_output ? output_name : input_name, number);
}

// A RunEnd given as a format alone leaves names_output false, so a read failure names the input;
// the write failure sets it and names the output.
constexpr RunEnd conversion_end(SourceStatus status) {
    switch (status) {
        case SourceStatus::ok:
            return {};
        case SourceStatus::read_failed:
            return {cannot_read_format};
        case SourceStatus::write_failed:
            return {cannot_write_format, true};
        case SourceStatus::too_large:
            return {too_large_format};
        case SourceStatus::refused:
            return {};  // said by refusal_text
    }
    return {};
}

constexpr RunEnd listing_end(ListStatus status) {
    switch (status) {
        case ListStatus::ok:
            return {};
        case ListStatus::not_an_image:
            return {not_an_image_format};
        case ListStatus::broken_chain:
            return {broken_chain_format};
        case ListStatus::no_end_marker:
            return {no_end_marker_format};
        case ListStatus::read_failed:
            return {cannot_read_format};
        case ListStatus::write_failed:
            return {cannot_write_format, true};
        case ListStatus::code_past_memory:
            return {code_past_memory_format};
    }
    return {};
}

}  // namespace

// The format is walked once and the name is appended whole, so a % inside a file name is not taken
// for a placeholder. For "%s: broken line chain at offset %u" with a.vz and 300 the result is
// "a.vz: broken line chain at offset 300".
std::string file_message(const char* format, const std::string& name, std::uint64_t number) {
    std::string message;
    for (const char* at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            message += name;
            // Moves onto the s; the loop's own step then goes past it.
            ++at;
        } else if (at[0] == '%' && at[1] == 'u') {
            message += std::to_string(number);
            ++at;
        } else {
            message += *at;
        }
    }
    return message;
}

std::string usage_message(const std::string& usage, const std::string& purpose) {
    return "usage: " + usage + "\n\t" + purpose + "\n";
}

std::string refusal_text(const Refusal& refusal) {
    const std::string file_line = "line " + std::to_string(refusal.file_line) + " of the file";
    const std::string line_and_file_line =
        "line " + std::to_string(refusal.number) + " (" + file_line + ")";
    switch (refusal.kind) {
        case RefusalKind::too_long:
        case RefusalKind::source_line_too_long: {
            // A too_long refusal is reported with its size in bytes; the other kind is said as
            // being over the max_source_line limit.
            const std::string size = refusal.kind == RefusalKind::too_long
                                         ? std::to_string(refusal.bytes) + " bytes"
                                         : "over " + std::to_string(max_source_line) + " bytes";
            return line_and_file_line + " does not fit one line record (" + size + "; " +
                   std::to_string(max_text_length) + " at most); split it";
        }
        case RefusalKind::number_too_large:
            return "line number " + refusal.digits + " (" + file_line + ") is above " +
                   std::to_string(highest_line_number);
        case RefusalKind::implied_too_large:
            return file_line + " would be line " + std::to_string(refusal.number);
        case RefusalKind::zero_byte:
            return line_and_file_line + " holds a zero byte (UTF-16 without a byte-order mark?)";
    }
    return {};
}

std::string conversion_message(SourceStatus status, const std::string& input_name,
                               const std::string& output_name, std::uint32_t line,
                               const Refusal& refusal) {
    // Handled first because conversion_end has no format for refused: run_message would return an
    // empty text for a run that failed.
    if (status == SourceStatus::refused) {
        return input_name + ": " + refusal_text(refusal) + "\n";
    }
    return run_message(conversion_end(status), input_name, output_name, line);
}

std::string unknown_magic_message(const std::string& image_name, const std::string& magic) {
    std::string shown;
    for (const char c : magic) {
        // As a plain char, a byte from 0x80 up may be negative, and its shift would index outside
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown += c;
        } else {
            // High four bits first: 0x1A takes digits[1] and digits[10] and is shown as \x1A.
            constexpr char digits[] = "0123456789ABCDEF";
            shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xF];
        }
    }
    return image_name + ": unknown magic \"" + shown + "\"; listed as a machine-code image\n";
}

std::string listing_message(ListStatus status, const std::string& image_name,
                            const std::string& listing_name, std::uint64_t fault_offset) {
    return run_message(listing_end(status), image_name, listing_name, fault_offset);
}

}  // namespace kelm
