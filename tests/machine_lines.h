// Lines as typed at the machine, with the record text its BASIC stores for
// each (without its terminating zero), worked out by hand from how it stores a
// line: DATA items as typed up to a colon outside strings, an apostrophe as
// colon, REM and the apostrophe's token with the rest of the line as typed,
// ELSE after a colon, ? as PRINT.
#pragma once

#include <string>

namespace kelm {

struct MachineLine {
    const char* what;
    std::string typed;   // the source line, without number and line end
    std::string stored;  // the record's text but for its zero
};

// clang-format off
inline const MachineLine machine_lines[] = {
    {"DATA with negative numbers", "DATA -1,2,+3", "\x88 -1,2,+3"},
    {"DATA with keywords", "DATA NAME,FORMAT,PRINT", "\x88 NAME,FORMAT,PRINT"},
    {"DATA keeps runs of spaces", "DATA A  B", "\x88 A  B"},
    {"DATA string holding a colon", "DATA \"A:B\",C", "\x88 \"A:B\",C"},
    {"a colon ends DATA", "DATA 1:PRINT  X", "\x88 1:\xB2 X"},
    {"DATA after a statement", "READ A:DATA TO", "\x8B A:\x88 TO"},
    {"lower case DATA is upper-cased", "data abc", "\x88 ABC"},
    {"apostrophe at the start of a line", "'HELLO  THERE", ":\x93\xFBHELLO  THERE"},
    {"apostrophe after a statement", "PRINT X 'SHOW X", "\xB2 X :\x93\xFBSHOW X"},
    {"apostrophe after a colon", "CLS:'GO", "\x84::\x93\xFBGO"},
    {"apostrophe inside a string", "PRINT \"IT'S\"", "\xB2 \"IT'S\""},
    {"apostrophe inside DATA", "DATA IT'S", "\x88 IT'S"},
    {"apostrophe after REM", "REM 'PRINT' PRINT", "\x93 'PRINT' \xB2"},
    {"keywords and a second apostrophe in a remark", "' PRINT  'GOTO 10",
     ":\x93\xFB PRINT  'GOTO 10"},
    {"ELSE after THEN", "IF A THEN 10 ELSE 20", "\x8F A \xCA 10 :\x95 20"},
    {"ELSE after a colon", "IF A THEN PRINT:ELSE END", "\x8F A \xCA \xB2::\x95 \x80"},
    {"ELSE inside a string", "PRINT \"ELSE\"", "\xB2 \"ELSE\""},
    {"ELSE inside DATA", "DATA ELSE", "\x88 ELSE"},
    {"? alone", "?", "\xB2"},
    {"? with its items", "?A;B", "\xB2" "A;B"},
    {"? inside a string", "PRINT \"?\"", "\xB2 \"?\""},
    {"? in DATA", "DATA ?", "\x88 ?"},
    {"? after REM", "REM ?", "\x93 ?"},
    {"GO TO with a blank is GOTO", "GO TO 30", "\x8D 30"},
    {"GO SUB stays letters", "GO SUB 30", "GO SUB 30"},
};
// clang-format on

}  // namespace kelm
