// The line collector: reads a listing byte by byte, assembles one program line
// at a time in the single line buffer, and writes each finished line to the
// image as one record. Its state exists once for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "image/image_format.h"

// The line being assembled. Its first 4 + length bytes, the two numbers
// little-endian and length replaced by the link, are the record written.
struct LineRecord {
    std::uint16_t length;
    std::uint16_t number;
    std::array<std::uint8_t, max_text_length> text;
};

extern LineRecord current_line;
extern std::uint16_t line_counter;  // the number the next record gets
extern std::uint16_t line_address;  // where the next record lies once loaded

// Reader state.
extern bool at_line_start;        // the next byte may begin a line number
extern std::uint8_t quote_char;   // the byte that ends the quoted run, 0 outside one
extern bool line_number_pending;  // a number was read since the last record

enum class SourceStatus { ok, read_failed, write_failed };

// Puts the collector in the state a run starts from, line_address at the load
// address.
void reset_collector();

// Reads the input to its end and writes a record for every finished line. A
// last line that the input leaves open is finished as a line end would.
SourceStatus read_source(std::FILE* input, std::FILE* output);

// Adds one byte to the line, writing the line out when the buffer is full.
// Each returns false when writing the record failed.
bool append_byte(std::FILE* output, std::uint8_t b);
// Completes the line (if any), compacts it, numbers, links and writes it.
bool finish_line(std::FILE* output);

// a-z become A-Z; every other byte value stays as it is. Looked up, as it
// is asked of nearly every byte of a listing more than once.
inline constexpr std::array<std::uint8_t, 256> upper_case = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return table;
}();

constexpr std::uint8_t upper(std::uint8_t c) {
    return upper_case[c];
}

// The characters that open quoted text, closed by the same character: a
// string, and a remark.
constexpr std::uint8_t double_quote = 34;
constexpr std::uint8_t apostrophe = 39;

constexpr bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
