// What a listing file turns out to hold before it is converted: a program
// image given by mistake (the arguments swapped, or an image alone), UTF-16
// text as Windows editors save "Unicode", read as its 8-bit twin, or bytes
// read as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelm {

enum class ListingKind {
    bytes,
    program_image,        // begins with one of the magics an image is read with
    utf16_little_endian,  // begins with the byte-order mark FF FE
    utf16_big_endian,     // FE FF
};

// The kind, from the first bytes (up to four, size of them at hand).
ListingKind listing_kind(const std::uint8_t* start, std::size_t size);

// UTF-16 text read block by block, after its byte-order mark.
struct Utf16Text {
    bool big_endian = false;
    bool half_held = false;  // a block ended inside a character
    std::uint8_t half = 0;
    bool after_carriage_return = false;
    std::uint64_t line = 1;  // of the file, counted from 1: CR LF, CR or LF end one
};

// Appends the 8-bit twin of the bytes (each character below 0x100 as that
// byte) to narrowed; false at the first character beyond 0xFF, whose line
// text.line then is.
bool narrow_utf16(Utf16Text& text, const std::uint8_t* bytes, std::size_t size,
                  std::string& narrowed);

enum class ListingCheck {
    ok,
    program_image,
    beyond_8_bits,  // UTF-16 with a character beyond 0xFF
    read_failed,
};

struct ListingInput {
    ListingCheck check = ListingCheck::ok;
    std::FILE* stream = nullptr;  // what the collector reads, when ok
    std::uint64_t line = 0;       // for beyond_8_bits
};

// Looks at the start of an open listing. The stream to convert from is the
// input itself, back at its start, or for UTF-16 a scratch file holding its
// 8-bit twin (the input is then closed). On any other check the input is
// closed and no stream is left.
ListingInput prepare_listing(std::FILE* input);

// The message for a check other than ok, about the listing input_name.
std::string listing_check_message(const ListingInput& listing, const std::string& input_name);

}  // namespace kelm
