// Reading a .vz image back into a listing: one line per record, its number,
// a space and its text with every token spelled out, then CR LF, the line end
// the converter reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class ListStatus {
    ok,
    not_an_image,   // too short for a header, or the wrong magic or type
    broken_chain,   // a link or a text that does not fit the format
    no_end_marker,  // the file ends where a link should be
    read_failed,
    write_failed,
};

// Lists every record of the image, checking the chain as it goes; a record
// is written only once it has been read whole and found sound. On
// broken_chain, fault_offset is the offset of the record at fault. Bytes
// after the end marker are not read.
ListStatus list_image(std::FILE* image, std::FILE* listing, std::uint64_t& fault_offset);

// Appends one record's listing line (number, space, text, CR LF) to line. The
// text is given without its terminating zero. Outside quoted text every
// token byte with a keyword is spelled out; quoted text, opened by a double
// quote or an apostrophe and closed by the same character or the end of the
// record, is copied as it stands.
void append_listing_line(std::uint16_t number, const std::uint8_t* text, std::size_t length,
                         std::string& line);

// Follows a record's text one byte at a time, as append_listing_line does:
// whether byte c is a token spelled out as its keyword. quote is the
// character that closes the quoted text c stands in, 0 outside any; it starts
// at 0 for each record and is updated past c.
bool is_spelled_out(std::uint8_t c, std::uint8_t& quote);
