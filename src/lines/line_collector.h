// The line collector: reads a listing byte by byte, assembles one program line
// at a time in the single line buffer, and writes each finished line to the
// image as one record. Its state exists once for the whole run.
#pragma once

#include <cstdint>
#include <cstdio>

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

// Reader state.
extern bool at_line_start;        // the next byte may begin a line number
extern std::uint8_t quote_char;   // the byte that ends the quoted run, 0 outside one
extern bool line_number_pending;  // a number was read since the last record
extern LineEnds line_ends;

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
