#include "web/page_api.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "crunch/keyword_table.h"
#include "driver/command_line.h"
#include "driver/conversion.h"
#include "driver/messages.h"
#include "image/image_format.h"
#include "listing/image_listing.h"

namespace kelm {

namespace {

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

// What failed, for the page's script.
const char* fault_name(SourceStatus status) {
    switch (status) {
        case SourceStatus::ok:
            return "";
        case SourceStatus::read_failed:
            return "read_failed";
        case SourceStatus::write_failed:
            return "write_failed";
        case SourceStatus::too_large:
            break;
    }
    return "too_large";
}

const char* fault_name(ListStatus status) {
    switch (status) {
        case ListStatus::ok:
            return "";
        case ListStatus::not_an_image:
            return "not_an_image";
        case ListStatus::broken_chain:
            return "broken_chain";
        case ListStatus::no_end_marker:
            return "no_end_marker";
        case ListStatus::read_failed:
            return "read_failed";
        case ListStatus::write_failed:
            break;
    }
    return "write_failed";
}

// The result of a run that ended with status; message is empty for ok.
template <typename Status>
PageResult* finish(PageResult* result, Status status, std::string message) {
    result->ok = message.empty();
    result->fault = fault_name(status);
    result->message = std::move(message);
    return result;
}

}  // namespace

PageResult* kelm_convert(const std::uint8_t* listing, std::size_t size, const char* name) {
    auto* result = new PageResult;
    const std::string input_name = name;
    const std::string output_name = derive_output_name(input_name, nullptr);
    std::FILE* input = open_bytes(std::vector<std::uint8_t>(listing, listing + size));
    std::FILE* output = std::tmpfile();
    SourceStatus status = input == nullptr ? SourceStatus::read_failed : SourceStatus::write_failed;
    if (input != nullptr && output != nullptr) {
        status = convert(input, output, make_name_field(input_name));
    }
    if (input != nullptr) {
        std::fclose(input);
    }
    if (output != nullptr && !take_bytes(output, result->output) && status == SourceStatus::ok) {
        status = SourceStatus::write_failed;
    }
    if (status != SourceStatus::ok) {
        result->output.clear();  // as the command leaves no image
    }
    return finish(result, status,
                  conversion_message(status, input_name, output_name, line_counter));
}

PageResult* kelm_list(const std::uint8_t* image, std::size_t size, const char* name) {
    auto* result = new PageResult;
    const std::string image_name = name;
    std::FILE* input = open_bytes(std::vector<std::uint8_t>(image, image + size));
    std::FILE* listing = std::tmpfile();
    ListStatus status = input == nullptr ? ListStatus::read_failed : ListStatus::write_failed;
    if (input != nullptr && listing != nullptr) {
        status = list_image(input, listing, result->fault_offset);
    }
    if (input != nullptr) {
        std::fclose(input);
    }
    // As on standard output, the lines listed before a fault stay.
    if (listing != nullptr && !take_bytes(listing, result->output) && status == ListStatus::ok) {
        status = ListStatus::write_failed;
    }
    return finish(result, status,
                  listing_message(status, image_name, standard_output_name, result->fault_offset));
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

int kelm_is_read_magic(const std::uint8_t* bytes, std::size_t size) {
    return size >= magic.size() && is_read_magic(bytes) ? 1 : 0;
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
    ListingScan scan;
    for (std::size_t i = 0; i < length;) {
        const ListedPiece piece = next_listed_piece(text, length, i, scan);
        std::fill(marks + i, marks + i + piece.size, std::uint8_t{0});
        if (!piece.keyword.empty()) {
            marks[i] = static_cast<std::uint8_t>(piece.size);  // a few bytes at most
        }
        i += piece.size;
    }
}

}  // namespace kelm
