// The .vz program image: a 24-byte header, then the program's lines exactly as
// the target BASIC keeps them in memory from the load address on, then a zero
// link. Every 16-bit value in the file is little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kelm {

// Header, in file order.
constexpr std::array<char, 4> magic = {'V', 'Z', 'F', '0'};  // no terminator
constexpr std::size_t name_field_size = 17;
constexpr std::uint8_t image_type = 0xF0;         // a BASIC program
constexpr std::uint8_t machine_code_type = 0xF1;  // started at its load address once loaded
constexpr std::uint16_t load_address = 0x7AE9;
constexpr std::size_t image_type_offset = std::size(magic) + name_field_size;
constexpr std::size_t load_address_offset = image_type_offset + 1;
constexpr std::size_t header_size = load_address_offset + 2;
static_assert(header_size == 24);

// The magics an image is read with. Images in circulation carry others than
// the one written, and emulators load them all alike: "VZFO" with a letter O,
// and two spaces and two zero bytes.
constexpr std::array<std::array<char, 4>, 3> read_magics = {{
    magic,
    {'V', 'Z', 'F', 'O'},
    {' ', ' ', '\0', '\0'},
}};

// Whether an image's first four bytes are one of the magics it is read with.
constexpr bool is_read_magic(const std::uint8_t* bytes) {
    for (const auto& candidate : read_magics) {
        bool same = true;
        for (std::size_t i = 0; i < candidate.size(); ++i) {
            same = same && bytes[i] == static_cast<std::uint8_t>(candidate[i]);
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// A line record is its link (the address the next record will lie at once
// loaded), its line number, and its text ending with a zero byte. The BASIC's
// line buffer holds 254 text bytes, so no line typed holds more: a record's
// text, its zero included, holds max_text_length bytes at most. Storing an
// apostrophe remark as its three bytes (see crunch/keyword_table.h)
// lengthens a line by two, which the line buffer keeps room for.
constexpr std::size_t record_header_size = 4;
constexpr std::size_t max_text_length = 254;
constexpr std::size_t remark_growth = 2;

// Where a further record's link would stand, the end marker closes the chain.
constexpr std::array<std::uint8_t, 2> end_marker = {0x00, 0x00};

// The program lies in memory below 0x10000: the end marker, at the address
// the last link names, must still fit there.
constexpr std::uint32_t memory_top = 0x10000;
constexpr bool program_fits(std::uint32_t end_marker_address) {
    return end_marker_address + end_marker.size() <= memory_top;
}

using NameField = std::array<std::uint8_t, name_field_size>;

// Each returns false when the write failed; a null output keeps nothing
// and never fails. Records reach the stream in
// blocks: flush_records hands over those still held back (and forgets them
// if that fails).
bool write_header(std::FILE* output, const NameField& name_field);
bool write_record(std::FILE* output, std::uint16_t link, std::uint16_t number,
                  const std::uint8_t* text, std::size_t length);
bool flush_records(std::FILE* output);
bool write_end_marker(std::FILE* output);

// The low and the high byte of a 16-bit value, in file order.
constexpr std::array<std::uint8_t, 2> little_endian(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

// The 16-bit value whose low byte stands at bytes[0], its high byte after it.
constexpr std::uint16_t from_little_endian(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace kelm
