#include "listing/image_listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "crunch/keyword_table.h"
#include "image/image_format.h"
#include "image/machine_image.h"
#include "lines/line_record.h"
#include "listing/machine_code_listing.h"

namespace kelm {

namespace {

// Reads exactly count bytes; false when the image ends first or on a read
// error, which ferror then tells.
bool read_exactly(std::FILE* image, std::uint8_t* bytes, std::size_t count) {
    return std::fread(bytes, 1, count, image) == count;
}

bool is_image_header(const std::array<std::uint8_t, header_size>& header) {
    return is_read_magic(header.data()) && header[image_type_offset] == image_type;
}

bool is_machine_code_header(const std::array<std::uint8_t, header_size>& header) {
    return is_read_magic(header.data()) && header[image_type_offset] == machine_code_type;
}

// An image saved under a magic of its own: the rest of its header looks
// like an image's, so it is most likely one. Listed as its bytes, machine
// code, whatever its type says, since its records cannot be trusted.
bool is_unknown_magic_header(const std::array<std::uint8_t, header_size>& header) {
    const std::uint8_t type = header[image_type_offset];
    return !is_read_magic(header.data()) && (type == image_type || type == machine_code_type) &&
           from_little_endian(&header[load_address_offset]) >= ram_start;
}

}  // namespace

ListedPiece next_listed_piece(const std::uint8_t* text, std::size_t length, std::size_t pos,
                              ListingScan& scan) {
    const std::uint8_t c = text[pos];
    if (scan.as_typed) {
        return {};
    }
    if (scan.quote != 0) {
        scan.quote = c == scan.quote ? 0 : scan.quote;
        return {};
    }
    if (scan.in_data) {
        // The statement's items are kept as typed, up to a colon outside
        // strings.
        if (c == double_quote) {
            scan.quote = c;
        } else if (c == colon) {
            scan.in_data = false;
        }
        return {};
    }
    const auto stored_here = [&](const auto& stored) {
        return length - pos >= stored.size() &&
               std::equal(stored.begin(), stored.end(), text + pos);
    };
    if (!scan.in_rem && stored_here(stored_apostrophe)) {
        scan.as_typed = true;
        return {stored_apostrophe.size(), token_text(apostrophe_token)};
    }
    if (stored_here(stored_else)) {
        return {stored_else.size(), token_text(else_token)};
    }
    if (c == double_quote || (scan.in_rem && c == apostrophe)) {
        scan.quote = c;
        return {};
    }
    if (c == data_token && !scan.in_rem) {
        scan.in_data = true;
    } else if (c == rem_token) {
        scan.in_rem = true;
    }
    return {1, token_text(c)};
}

void append_listing_line(std::uint16_t number, const std::uint8_t* text, std::size_t length,
                         std::string& line) {
    line += std::to_string(number);
    line += ' ';
    ListingScan scan;
    for (std::size_t i = 0; i < length;) {
        const ListedPiece piece = next_listed_piece(text, length, i, scan);
        if (piece.keyword.empty()) {
            line += static_cast<char>(text[i]);
        } else {
            line += piece.keyword;
        }
        i += piece.size;
    }
    line += "\r\n";
}

ListStatus list_image(std::FILE* image, std::FILE* listing, std::uint64_t& fault_offset,
                      std::string* unknown_magic) {
    std::array<std::uint8_t, header_size> header{};
    if (!read_exactly(image, header.data(), header.size())) {
        return std::ferror(image) ? ListStatus::read_failed : ListStatus::not_an_image;
    }
    if (is_unknown_magic_header(header)) {
        if (unknown_magic != nullptr) {
            unknown_magic->assign(header.begin(), header.begin() + std::size(magic));
        }
        return list_machine_code(image, header, listing);
    }
    if (is_machine_code_header(header)) {
        return list_machine_code(image, header, listing);
    }
    if (!is_image_header(header)) {
        return ListStatus::not_an_image;
    }
    // The chain starts wherever the header says the image is loaded.
    std::uint16_t address = from_little_endian(&header[load_address_offset]);
    std::uint64_t offset = header.size();
    // A link can name a text of up to 65535 bytes.
    std::vector<std::uint8_t> record(record_header_size + 65535);
    std::string line;
    for (;;) {
        if (!read_exactly(image, record.data(), 2)) {
            return std::ferror(image) ? ListStatus::read_failed : ListStatus::no_end_marker;
        }
        const std::uint16_t link = from_little_endian(record.data());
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
        append_listing_line(from_little_endian(record.data() + 2), text, length - 1, line);
        if (std::fwrite(line.data(), 1, line.size(), listing) != line.size()) {
            return ListStatus::write_failed;
        }
        address = link;
        offset += record_header_size + length;
    }
}

}  // namespace kelm
