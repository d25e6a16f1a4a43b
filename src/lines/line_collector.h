// The line collector: reads a listing byte by byte, assembles one program line
// at a time in the single line buffer, and writes each finished line to the
// image as one record. Its state exists once for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lines/line_record.h"

namespace kelm {

// The number the next record gets: the line's own number once its digits
// are read. It may pass 65535, where no record can go.
extern std::uint32_t line_counter;
extern std::uint16_t line_address;  // where the next record lies once loaded

// The highest line number a record holds.
constexpr std::uint32_t highest_line_number = 0xFFFF;

// What the reader does with a byte, by class. Outside a quoted run each class
// has its own rule; inside one only the line ends act, and a byte of any
// other class is stored as text is. Text, every byte the reader does not act
// on, is stored upper-cased; a zero byte is refused (see Refusal).
//
// Every CR ends a line. An LF right before or right after a CR is part of
// that CR's line end; every other LF ends a line as CR does, inside strings
// too. So CR LF, LF CR, CR and LF each end one line, and a listing may mix
// them (a Windows listing with lines added on Linux).
enum class ByteClass : std::uint8_t {
    text,
    tab,              // spaces up to the next multiple of 8, at least one
    line_feed,        // ends the line, unless a CR beside it does
    carriage_return,  // ends the line
    ctrl_z,           // DOS end of file: ends the line
    quote,            // a double quote or an apostrophe: quoted up to the same byte
    semicolon,        // the rest of the source line is quoted
};

constexpr std::uint8_t tab = 9;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t ctrl_z = 26;
constexpr std::uint8_t semicolon = 59;

// The class of every byte value, outside a quoted run.
inline constexpr std::array<ByteClass, 256> byte_class = [] {
    std::array<ByteClass, 256> table{};
    table[tab] = ByteClass::tab;
    table[line_feed] = ByteClass::line_feed;
    table[carriage_return] = ByteClass::carriage_return;
    table[ctrl_z] = ByteClass::ctrl_z;
    table[double_quote] = ByteClass::quote;
    table[apostrophe] = ByteClass::quote;
    table[semicolon] = ByteClass::semicolon;
    return table;
}();

// The class a byte of class outside has inside a quoted run.
constexpr ByteClass quoted_class(ByteClass outside) {
    return outside == ByteClass::line_feed || outside == ByteClass::carriage_return
               ? outside
               : ByteClass::text;
}

// Reader state.
extern bool at_line_start;        // the next byte may begin a line number, or blanks before one
extern std::uint8_t quote_char;   // the byte that ends the quoted run, 0 outside one
extern bool line_number_pending;  // a number was read since the last record

// A finished record as the checker reads it, with where it came from; kept
// only while kept_lines points to a list, which the converter never sets.
struct KeptLine {
    std::uint32_t source_line;  // the listing's line, from 1, as an editor counts them
    bool numbered;              // the line began with its own number
    bool blank;                 // an empty line, stored as a remark
    std::uint16_t number;
    std::vector<std::uint8_t> text;  // the record's text, its zero included
};
extern std::vector<KeptLine>* kept_lines;
// The listing's line being read, from 1: each line end above ends one.
extern std::uint32_t source_line;

// A line the converter will not store, as the program would not be the one
// written: a line that does not fit one record (it is not split), a line
// number above 65535 (it is not wrapped), a zero byte (the machine's loader
// relinks lines by their zeros). Zero bytes at the very end of the input,
// after its last line end, are padding and no part of the listing.
enum class RefusalKind : std::uint8_t {
    too_long,              // bytes: the record's text as it would be stored, its zero included
    source_line_too_long,  // more than max_source_line bytes collected, not crunched
    number_too_large,      // digits: the number as written
    implied_too_large,     // an unnumbered line after line 65535
    zero_byte,
};

struct Refusal {
    RefusalKind kind = RefusalKind::too_long;
    std::uint32_t file_line = 0;  // source_line
    std::uint32_t number = 0;     // the BASIC line number the line has or would get
    std::size_t bytes = 0;
    std::string digits;  // leading zeros dropped, cut after the first 20
};

// The converter's refusal, once read_source has returned refused.
extern Refusal last_refusal;
// The checker's: while it points to a list, each refused line is added
// there and left out, and reading goes on with the next line.
extern std::vector<Refusal>* kept_refusals;

enum class SourceStatus {
    ok,
    read_failed,
    write_failed,
    too_large,  // the next record would pass the top of memory; line_counter is its number
    refused,    // last_refusal says why
};

// Puts the collector in the state a run starts from, line_address at the load
// address.
void reset_collector();

// Reads the input to its end and writes a record for every finished line. A
// last line that the input leaves open is finished as a line end would. A
// UTF-8 byte-order mark at the very start, as Windows editors write, is no
// part of the listing. Blanks (spaces and TABs) before a line number are
// skipped, as an indented listing (pasted from a page or a book) has them.
// Stops at the first refused line (unless kept_refusals is set).
SourceStatus read_source(std::FILE* input, std::FILE* output);

// Adds one byte to the line; refuses the line once it holds max_source_line
// bytes and more come.
SourceStatus append_byte(std::uint8_t b);
// Completes the line (if any), compacts it, numbers, links and writes it;
// refuses it, writing nothing, when it does not fit one record, its number
// is above 65535, or the program would no longer fit below the top of
// memory.
SourceStatus finish_line(std::FILE* output);

}  // namespace kelm
