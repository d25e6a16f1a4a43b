/*
 * Turns the command line's arguments into an output path and a header name, and judges whether an
 * existing file may be overwritten. The path rules rest on file_name_start, which separates
 * folders from the file-name part so that dots in folder names are ignored.
 */
#include "driver/command_line.h"

#include <algorithm>

#include "lines/line_record.h"
#include "os/files.h"

namespace kelm {

namespace {

#ifdef _WIN32
// Elsewhere a backslash is an ordinary character in a file name, so it separates nothing.
constexpr std::string_view folder_separators = "/\\";
#else
constexpr std::string_view folder_separators = "/";
#endif

// The name with its extension, from the last dot of its file-name part,
// replaced by the default extension, or with it appended where that part
// holds no dot.
std::string with_image_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // In my.games/pacman the last dot is at 2 but the file name starts at 9, so the extension is
    // appended.
    const bool in_file_name = dot != std::string_view::npos && dot >= file_name_start(name);
    return std::string(name.substr(0, in_file_name ? dot : name.size())) + default_extension;
}

}  // namespace

std::size_t file_name_start(std::string_view name) {
    const std::size_t separator = name.find_last_of(folder_separators);
    return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string derive_output_name(std::string_view input_arg, const char* output_arg) {
    if (output_arg == nullptr) {
        return with_image_extension(input_arg);
    }
    const std::string_view output = output_arg;
    // An empty argument would also have its name start equal to its size, hence the separate test.
    if (!output.empty() && file_name_start(output) == output.size()) {
        // A folder: the image goes inside it.
        return std::string(output) +
               with_image_extension(input_arg.substr(file_name_start(input_arg)));
    }
    if (output.find('.', file_name_start(output)) == std::string_view::npos &&
        !is_device(std::string(output))) {
        return std::string(output) + default_extension;
    }
    return std::string(output);
}

bool may_replace_with_image(const std::string& output_name) {
    const ExistingFile existing = existing_file(output_name);
    // The count test makes sure the whole start was read before its magic is examined; a file too
    // short for that is refused unless empty.
    return !existing.regular || existing.size == 0 ||
           (existing.count == existing.start.size() && is_read_magic(existing.start.data()));
}

NameField make_name_field(std::string_view input_name) {
    NameField field{};
    const std::string_view base = input_name.substr(0, input_name.find('.'));
    // A name that fills the field leaves no zero after it, so readers must go by the field's size.
    const std::size_t count = std::min(base.size(), field.size());
    for (std::size_t i = 0; i < count; ++i) {
        field[i] = upper(static_cast<std::uint8_t>(base[i]));
    }
    return field;
}

}  // namespace kelm
