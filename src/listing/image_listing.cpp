#include "listing/image_listing.h"

#include <array>
#include <cstring>
#include <vector>

#include "crunch/keyword_table.h"
#include "image/image_format.h"
#include "lines/line_record.h"

namespace {

// Reads exactly count bytes; false when the image ends first or on a read
// error, which ferror then tells.
bool read_exactly(std::FILE* image, std::uint8_t* bytes, std::size_t count) {
    return std::fread(bytes, 1, count, image) == count;
}

bool is_image_header(const std::array<std::uint8_t, header_size>& header) {
    return std::memcmp(header.data(), magic.data(), magic.size()) == 0 &&
           header[image_type_offset] == image_type;
}

std::uint16_t read_u16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

bool is_spelled_out(std::uint8_t c, std::uint8_t& quote) {
    if (quote != 0) {
        quote = c == quote ? 0 : quote;
        return false;
    }
    if (c == double_quote || c == apostrophe) {
        quote = c;
        return false;
    }
    return !token_text(c).empty();
}

void append_listing_line(std::uint16_t number, const std::uint8_t* text, std::size_t length,
                         std::string& line) {
    line += std::to_string(number);
    line += ' ';
    std::uint8_t quote = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = text[i];
        if (is_spelled_out(c, quote)) {
            line += token_text(c);
        } else {
            line += static_cast<char>(c);
        }
    }
    line += "\r\n";
}

ListStatus list_image(std::FILE* image, std::FILE* listing, std::uint64_t& fault_offset) {
    std::array<std::uint8_t, header_size> header{};
    if (!read_exactly(image, header.data(), header.size())) {
        return std::ferror(image) ? ListStatus::read_failed : ListStatus::not_an_image;
    }
    if (!is_image_header(header)) {
        return ListStatus::not_an_image;
    }
    // The chain starts wherever the header says the image is loaded.
    std::uint16_t address = read_u16(&header[load_address_offset]);
    std::uint64_t offset = header.size();
    // A link can name a text of up to 65535 bytes.
    std::vector<std::uint8_t> record(record_header_size + 65535);
    std::string line;
    for (;;) {
        if (!read_exactly(image, record.data(), 2)) {
            return std::ferror(image) ? ListStatus::read_failed : ListStatus::no_end_marker;
        }
        const std::uint16_t link = read_u16(record.data());
        if (link == 0) {
            return ListStatus::ok;  // the end marker
        }
        // The text fills the room between this record's header and the
        // address the link names. A program lies below the top of memory, so
        // a link at or before the text names no text at all.
        const long room = long{link} - address - long{record_header_size};
        fault_offset = offset;
        if (room < 1) {
            return ListStatus::broken_chain;
        }
        const auto length = static_cast<std::size_t>(room);
        if (!read_exactly(image, record.data() + 2, 2 + length)) {
            return std::ferror(image) ? ListStatus::read_failed : ListStatus::broken_chain;
        }
        const std::uint8_t* text = record.data() + record_header_size;
        if (text[length - 1] != 0) {
            return ListStatus::broken_chain;
        }
        line.clear();
        append_listing_line(read_u16(record.data() + 2), text, length - 1, line);
        if (std::fwrite(line.data(), 1, line.size(), listing) != line.size()) {
            return ListStatus::write_failed;
        }
        address = link;
        offset += record_header_size + length;
    }
}
