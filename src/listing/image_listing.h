// Reading a .vz image back into a listing: one line per record, its number,
// a space and its text with every token spelled out, then CR LF, the line end
// the converter reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kelm {

enum class ListStatus {
    ok,
    not_an_image,   // too short for a header, or the wrong magic or type
    broken_chain,   // a link or a text that does not fit the format
    no_end_marker,  // the file ends where a link should be
    read_failed,
    write_failed,
    code_past_memory,  // machine code whose end would pass 0xFFFF
};

// Lists every record of the image, checking the chain as it goes; a record
// is written only once it has been read whole and found sound. On
// broken_chain, fault_offset is the offset of the record at fault. Bytes
// after the end marker are not read. A machine-code image (type 0xF1) is
// listed as assembly source instead (see machine_code_listing.h), and so is
// an image whose magic is none of those read but whose type is 0xF0 or 0xF1
// and whose start lies in RAM, as collections hold some (saved with "VCF0"):
// then unknown_magic, where given, gets its four bytes.
ListStatus list_image(std::FILE* image, std::FILE* listing, std::uint64_t& fault_offset,
                      std::string* unknown_magic = nullptr);

// Appends one record's listing line (number, space, text, CR LF) to line. The
// text is given without its terminating zero. It is listed as the machine's
// LIST shows it, so that the line converts back to the same record: outside
// quoted text every token byte with a keyword is spelled out, colon, REM and
// the apostrophe's token as the apostrophe alone, and colon and ELSE's token
// as ELSE. Quoted text (opened by a double quote, or by an apostrophe in REM
// text, and closed by the same character or the end of the record), the
// items of a DATA statement up to its colon, and the text after an apostrophe
// remark are copied as they stand.
void append_listing_line(std::uint16_t number, const std::uint8_t* text, std::size_t length,
                         std::string& line);

// Where a record's listing has got to, for next_listed_piece: it starts
// afresh for each record.
struct ListingScan {
    std::uint8_t quote = 0;  // the character that closes the quoted text, 0 outside any
    bool in_data = false;    // in a DATA statement's items
    bool in_rem = false;     // after REM: the rest of the record is a remark
    bool as_typed = false;   // after an apostrophe remark: the rest as it stands
};

// One piece of a record's listing: size bytes of the text from the place
// asked for, listed as keyword, or one byte listed as itself when keyword is
// empty.
struct ListedPiece {
    std::size_t size = 1;
    std::string_view keyword;
};

// The piece of the text (length bytes, without its terminating zero) that
// begins at pos, as append_listing_line lists it; scan moves past it.
ListedPiece next_listed_piece(const std::uint8_t* text, std::size_t length, std::size_t pos,
                              ListingScan& scan);

}  // namespace kelm
