#include "driver/command_line.h"

#include <algorithm>

#include "lines/line_record.h"

namespace kelm {

std::string derive_output_name(std::string_view input_arg, const char* output_arg) {
    std::string name;
    if (output_arg != nullptr) {
        name = output_arg;
    } else {
        // The last dot of the whole argument counts, even in a directory part.
        name = std::string(input_arg.substr(0, input_arg.rfind('.')));
        if (name.size() < input_arg.size()) {
            name += default_extension;
        }
    }
    if (name.find('.') == std::string::npos) {
        name += default_extension;
    }
    return name;
}

NameField make_name_field(std::string_view input_name) {
    NameField field{};
    const std::string_view base = input_name.substr(0, input_name.find('.'));
    const std::size_t count = std::min(base.size(), field.size());
    for (std::size_t i = 0; i < count; ++i) {
        field[i] = upper(static_cast<std::uint8_t>(base[i]));
    }
    return field;
}

}  // namespace kelm
