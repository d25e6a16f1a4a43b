// The line collector: reads a listing byte by byte, assembles one program line
// at a time in the single line buffer, and writes each finished line to the
// image as one record. Its state exists once for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "lines/line_record.h"

namespace kelm {

extern std::uint16_t line_counter;  // the number the next record gets
extern std::uint16_t line_address;  // where the next record lies once loaded

// How a listing ends its lines, decided by its first line end. A listing
// whose first CR or LF is an LF with no CR right after it was written on a
// Unix system: there an LF ends a line as CR does (inside strings too), and
// an LF beside a CR is part of that line end. In every other listing only CR
// ends a line, and an LF only re-arms the line number.
enum class LineEnds {
    undecided,  // no CR or LF read yet
    dos_file,
    unix_file,
};

// What the reader does with a byte, by class. Outside a quoted run each class
// has its own rule; inside one only the line ends act, and a byte of any
// other class is stored as text is. Text, every byte the reader does not act
// on, is stored upper-cased (a zero byte only where no zero byte comes right
// before it).
enum class ByteClass : std::uint8_t {
    text,
    tab,              // spaces up to the next multiple of 8, at least one
    line_feed,        // re-arms the line number; ends the line in a Unix listing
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
extern bool at_line_start;                 // the next byte may begin a line number
extern std::uint8_t quote_char;            // the byte that ends the quoted run, 0 outside one
extern bool line_number_pending;           // a number was read since the last record
extern std::uint32_t line_number_written;  // that number, unwrapped (at most 999999)
extern LineEnds line_ends;

// A finished record as the checker reads it, with where it came from; kept
// only while kept_lines points to a list, which the converter never sets.
struct KeptLine {
    std::uint32_t source_line;  // the listing's line, from 1, as an editor counts them
    bool numbered;              // the line began with its own number
    bool blank;                 // an empty line, stored as a remark
    std::uint16_t number;
    std::uint32_t written_number;    // as the digits say, before it wraps at 65536
    std::vector<std::uint8_t> text;  // the record's text, its zero included
};
extern std::vector<KeptLine>* kept_lines;
// The listing's line being read: an LF, a CR and a CR LF each end one.
extern std::uint32_t source_line;

enum class SourceStatus {
    ok,
    read_failed,
    write_failed,
    too_large,  // the next record would pass the top of memory; line_counter is its number
};

// Puts the collector in the state a run starts from, line_address at the load
// address.
void reset_collector();

// Reads the input to its end and writes a record for every finished line. A
// last line that the input leaves open is finished as a line end would. A
// UTF-8 byte-order mark at the very start, as Windows editors write, is no
// part of the listing.
SourceStatus read_source(std::FILE* input, std::FILE* output);

// Adds one byte to the line, writing the line out when the buffer is full.
SourceStatus append_byte(std::FILE* output, std::uint8_t b);
// Completes the line (if any), compacts it, numbers, links and writes it;
// refuses it, writing nothing, when the program would no longer fit below
// the top of memory.
SourceStatus finish_line(std::FILE* output);

}  // namespace kelm
