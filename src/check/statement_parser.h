// A record's statements read as the machine's interpreter reads them when
// it runs the line: the grammar of the token table, over the crunched text
// as the image holds it. Each statement's reading stops where the machine
// would stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelm {

enum class Fault : std::uint8_t {
    syntax,          // ?SYNTAX ERROR
    type_mismatch,   // ?TYPE MISMATCH ERROR
    reads_otherwise  // the line runs, but a name in it was read as keywords
};

enum class FaultDetail : std::uint8_t {
    // ?SYNTAX ERROR
    unexpected,         // something stands where the form has no place for it
    no_colon,           // more after a whole statement
    no_statement,       // a token that begins no statement
    value_missing,      // a value was due
    paren_missing,      // ')'
    paren_needed,       // '(' after a function, MODE, SET, RESET
    comma_missing,      // ','
    equals_missing,     // '=' of an assignment or FOR
    to_missing,         // TO of FOR
    remark_after_item,  // REM right after a PRINT item
    power_twice,        // ** for ^
    type_suffix,        // %, ! or # after a name
    tab_outside_print,  // TAB( in a value
    // ?TYPE MISMATCH ERROR
    number_to_string,  // A$=5
    string_to_number,  // A=B$
    string_as_number,  // a string where a number is due
    number_as_string,  // a number where a string is due
    mixed,             // a string and a number on either side of + or a comparison
    // Read otherwise
    test_without_then,  // IFFY=5: IF FY=5, which assigns nothing
    comparison_given,   // COLORADO=1: COLOR ADO=1, a comparison given to COLOR
    negated_name,       // NOTE: NOT E
};

struct LineFault {
    Fault fault;
    FaultDetail detail;
    std::size_t at;         // the byte of the record where the machine stops, or the name
    std::size_t statement;  // where the statement holding it begins
    std::size_t name;       // of a name given the wrong type, or read as keywords
    std::size_t name_end;
};

// What the machine's interpreter finds in the record (its zero aside),
// statement by statement: names read as keywords where the line still runs,
// and the error each statement stops with. Nothing after a token whose own
// finding says the machine stops there (a word that needs the disk system).
void parse_record(const std::uint8_t* text, std::size_t length, std::vector<LineFault>& faults);

}  // namespace kelm
