#include "web/page_api.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "crunch/keyword_table.h"
#include "driver/command_line.h"
#include "driver/conversion.h"
#include "listing/image_listing.h"

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed = 10;

// The message formats of kelmtok and kelmlist.
// NOTE: these go to src/driver/messages.h, where the commands name them once.
constexpr char read_failed_message[] = "could not read %s\n";
constexpr char write_failed_message[] = "could not write %s\n";
constexpr char not_an_image_message[] = "%s is not a basic image\n";
constexpr char broken_chain_message[] = "%s: broken line chain at offset %llu\n";
constexpr char no_end_marker_message[] = "%s: image ends before its end marker\n";
const std::string standard_output_name = "standard output";

// A temporary file in the module's memory holding the bytes, read from the
// start; null when it cannot be made.
std::FILE* open_bytes(const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return nullptr;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Everything written to a temporary file, which is closed; false when it
// cannot be read back.
bool take_bytes(std::FILE* file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    bool ok =
        std::fflush(file) == 0 && std::ferror(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0;
    std::array<std::uint8_t, 4096> block{};
    while (ok) {
        const std::size_t count = std::fread(block.data(), 1, block.size(), file);
        bytes.insert(bytes.end(), block.begin(), block.begin() + count);
        if (count < block.size()) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    return std::fclose(file) == 0 && ok;
}

// The message as the command prints it, the format naming the file through
// its %s (and the offset through a %llu).
std::string format_message(const char* format, const std::string& name,
                           unsigned long long offset = 0) {
    const int size = std::snprintf(nullptr, 0, format, name.c_str(), offset);
    std::string message(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::snprintf(message.data(), message.size() + 1, format, name.c_str(), offset);
    return message;
}

PageResult* failure(PageResult* result, const char* fault, const char* format,
                    const std::string& name) {
    result->ok = false;
    result->fault = fault;
    result->message = format_message(format, name, result->fault_offset);
    return result;
}

// The listing as a DOS editor writes it: a CR before every LF.
std::vector<std::uint8_t> with_dos_line_ends(const std::uint8_t* listing, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size + static_cast<std::size_t>(std::count(listing, listing + size, line_feed)));
    for (std::size_t i = 0; i < size; ++i) {
        if (listing[i] == line_feed) {
            bytes.push_back(carriage_return);
        }
        bytes.push_back(listing[i]);
    }
    return bytes;
}

// What kelmlist says about a failed listing of the image.
PageResult* list_failure(PageResult* result, ListStatus status, const std::string& image_name) {
    switch (status) {
        case ListStatus::ok:
        case ListStatus::write_failed:
            break;
        case ListStatus::not_an_image:
            return failure(result, "not_an_image", not_an_image_message, image_name);
        case ListStatus::broken_chain:
            return failure(result, "broken_chain", broken_chain_message, image_name);
        case ListStatus::no_end_marker:
            return failure(result, "no_end_marker", no_end_marker_message, image_name);
        case ListStatus::read_failed:
            return failure(result, "read_failed", read_failed_message, image_name);
    }
    return failure(result, "write_failed", write_failed_message, standard_output_name);
}

}  // namespace

PageResult* kelm_convert(const std::uint8_t* listing, std::size_t size, const char* name,
                         int dos_line_ends) {
    auto* result = new PageResult;
    const std::string input_name = name;
    const std::string output_name = derive_output_name(input_name, nullptr);
    const std::vector<std::uint8_t> bytes =
        dos_line_ends != 0 ? with_dos_line_ends(listing, size)
                           : std::vector<std::uint8_t>(listing, listing + size);
    std::FILE* input = open_bytes(bytes);
    if (input == nullptr) {
        return failure(result, "read_failed", read_failed_message, input_name);
    }
    std::FILE* output = std::tmpfile();
    if (output == nullptr) {
        std::fclose(input);
        return failure(result, "write_failed", write_failed_message, output_name);
    }
    const SourceStatus status = convert(input, output, make_name_field(input_name));
    std::fclose(input);
    const bool taken = take_bytes(output, result->output);
    if (status == SourceStatus::read_failed) {
        return failure(result, "read_failed", read_failed_message, input_name);
    }
    if (status == SourceStatus::write_failed || !taken) {
        return failure(result, "write_failed", write_failed_message, output_name);
    }
    result->ok = true;
    return result;
}

PageResult* kelm_list(const std::uint8_t* image, std::size_t size, const char* name) {
    auto* result = new PageResult;
    const std::string image_name = name;
    std::FILE* input = open_bytes(std::vector<std::uint8_t>(image, image + size));
    if (input == nullptr) {
        return failure(result, "read_failed", read_failed_message, image_name);
    }
    std::FILE* listing = std::tmpfile();
    if (listing == nullptr) {
        std::fclose(input);
        return failure(result, "write_failed", write_failed_message, standard_output_name);
    }
    ListStatus status = list_image(input, listing, result->fault_offset);
    std::fclose(input);
    // As on standard output, the lines listed before a fault stay.
    if (!take_bytes(listing, result->output) && status == ListStatus::ok) {
        status = ListStatus::write_failed;
    }
    if (status != ListStatus::ok) {
        return list_failure(result, status, image_name);
    }
    result->ok = true;
    return result;
}

int kelm_result_ok(const PageResult* result) {
    return result->ok ? 1 : 0;
}

const std::uint8_t* kelm_result_output(const PageResult* result) {
    return result->output.data();
}

std::size_t kelm_result_output_size(const PageResult* result) {
    return result->output.size();
}

const char* kelm_result_message(const PageResult* result) {
    return result->message.c_str();
}

const char* kelm_result_fault(const PageResult* result) {
    return result->fault;
}

double kelm_result_fault_offset(const PageResult* result) {
    return static_cast<double>(result->fault_offset);
}

void kelm_free_result(PageResult* result) {
    delete result;
}

int kelm_is_lf_only(const std::uint8_t* listing, std::size_t size) {
    const std::uint8_t* end = listing + size;
    return std::find(listing, end, line_feed) != end &&
                   std::find(listing, end, carriage_return) == end
               ? 1
               : 0;
}

const char* kelm_image_name(const char* name) {
    static std::string image_name;
    image_name = derive_output_name(name, nullptr);
    return image_name.c_str();
}

const char* kelm_token_text(std::uint8_t byte) {
    static std::string text;
    text = token_text(byte);
    return text.c_str();
}

void kelm_mark_tokens(const std::uint8_t* text, std::size_t length, std::uint8_t* marks) {
    std::uint8_t quote = 0;
    for (std::size_t i = 0; i < length; ++i) {
        marks[i] = is_spelled_out(text[i], quote) ? 1 : 0;
    }
}
