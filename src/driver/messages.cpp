#include "driver/messages.h"

#include <string_view>

namespace kelm {

std::string file_message(const char* format, const std::string& name) {
    const std::string_view text = format;
    const std::size_t at = text.find("%s");
    std::string message(text.substr(0, at));
    message += name;
    message += text.substr(at + 2);
    return message;
}

std::string conversion_message(SourceStatus status, const std::string& input_name,
                               const std::string& output_name, std::uint16_t line) {
    switch (status) {
        case SourceStatus::ok:
            return {};
        case SourceStatus::read_failed:
            return file_message(cannot_read_format, input_name);
        case SourceStatus::write_failed:
            return file_message(cannot_write_format, output_name);
        case SourceStatus::too_large:
            break;
    }
    return input_name + ": program too large, line " + std::to_string(line) +
           " passes address 0xFFFF\n";
}

std::string listing_message(ListStatus status, const std::string& image_name,
                            const std::string& listing_name, std::uint64_t fault_offset) {
    switch (status) {
        case ListStatus::ok:
            return {};
        case ListStatus::not_an_image:
            return file_message(not_an_image_format, image_name);
        case ListStatus::broken_chain:
            return image_name + ": broken line chain at offset " + std::to_string(fault_offset) +
                   "\n";
        case ListStatus::no_end_marker:
            return file_message(no_end_marker_format, image_name);
        case ListStatus::read_failed:
            return file_message(cannot_read_format, image_name);
        case ListStatus::write_failed:
            break;
    }
    return file_message(cannot_write_format, listing_name);
}

}  // namespace kelm
