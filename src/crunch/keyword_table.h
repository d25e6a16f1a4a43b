// The target BASIC's token table: each keyword of a line is stored as one
// byte from 0x80 on, the token of the table entry at that position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace kelm {

constexpr std::uint8_t first_token = 0x80;

// The entry at index i is the text of token 0x80 + i: the order is the
// machine's and must not change. An empty entry is a token no text produces.
// No entry is a prefix of a later one, so the earliest match is the longest.
// clang-format off
inline constexpr std::string_view keyword_table[] = {
    /* 0x80 */ "END", "FOR", "RESET", "SET", "CLS", "", "RANDOM", "NEXT",
    /* 0x88 */ "DATA", "INPUT", "DIM", "READ", "LET", "GOTO", "RUN", "IF",
    /* 0x90 */ "RESTORE", "GOSUB", "RETURN", "REM", "STOP", "ELSE", "COPY", "COLOR",
    /* 0x98 */ "VERIFY", "DEFINT", "DEFSNG", "DEFDBL", "CRUN", "MODE", "SOUND", "RESUME",
    /* 0xA0 */ "OUT", "ON", "OPEN", "FIELD", "GET", "PUT", "CLOSE", "LOAD",
    /* 0xA8 */ "MERGE", "NAME", "KILL", "LSET", "RSET", "SAVE", "SYSTEM", "LPRINT",
    /* 0xB0 */ "DEF", "POKE", "PRINT", "CONT", "LIST", "LLIST", "DELETE", "AUTO",
    /* 0xB8 */ "CLEAR", "CLOAD", "CSAVE", "NEW", "TAB(", "TO", "FN", "USING",
    /* 0xC0 */ "VARPTR", "USR", "ERL", "ERR", "STRING$", "INSTR", "POINT", "TIME$",
    /* 0xC8 */ "MEM", "INKEY$", "THEN", "NOT", "STEP", "+", "-", "*",
    /* 0xD0 */ "/", "^", "AND", "OR", ">", "=", "<", "SGN",
    /* 0xD8 */ "INT", "ABS", "FRE", "INP", "POS", "SQR", "RND", "LOG",
    /* 0xE0 */ "EXP", "COS", "SIN", "TAN", "ATN", "PEEK", "CVI", "CVS",
    /* 0xE8 */ "CVD", "EOF", "LOC", "LOF", "MKI$", "MKS$", "MKD$", "CINT",
    /* 0xF0 */ "CSNG", "CDBL", "FIX", "LEN", "STR$", "VAL", "ASC", "CHR$",
    /* 0xF8 */ "LEFT$", "RIGHT$", "MID$", "'", "", "", "", "",
};
// clang-format on
static_assert(std::size(keyword_table) == 256 - first_token, "one entry for every token byte");

// The text of a token byte, empty for a byte that is no keyword.
constexpr std::string_view token_text(std::uint8_t byte) {
    return byte < first_token ? std::string_view{} : keyword_table[byte - first_token];
}

// The tokens the machine's BASIC treats apart when it stores a line, each
// bound to its entry.
constexpr std::uint8_t data_token = 0x88;        // the rest of the statement as typed
constexpr std::uint8_t goto_token = 0x8D;        // read across blanks: GO TO
constexpr std::uint8_t rem_token = 0x93;         // a remark, to the end of the line
constexpr std::uint8_t else_token = 0x95;        // found only at a statement's start
constexpr std::uint8_t print_token = 0xB2;       // also typed as ?
constexpr std::uint8_t apostrophe_token = 0xFB;  // a remark after :REM
static_assert(token_text(data_token) == "DATA");
static_assert(token_text(goto_token) == "GOTO");
static_assert(token_text(rem_token) == "REM");
static_assert(token_text(else_token) == "ELSE");
static_assert(token_text(print_token) == "PRINT");
static_assert(token_text(apostrophe_token) == "'");

// The statement separator. The machine stores ELSE after one, so that a
// false IF, which looks for ELSE only where a statement starts, finds it; and
// an apostrophe as a whole statement, colon, REM and the apostrophe's token.
constexpr std::uint8_t colon = ':';
constexpr std::uint8_t print_shorthand = '?';
constexpr std::array<std::uint8_t, 2> stored_else = {colon, else_token};
constexpr std::array<std::uint8_t, 3> stored_apostrophe = {colon, rem_token, apostrophe_token};

// The token of the earliest table entry that the text begins with, compared
// without regard to the case of letters and within the available bytes; 0
// when there is none. The keyword's length is that of token_text(token).
std::uint8_t find_keyword(const std::uint8_t* text, std::size_t available);

}  // namespace kelm
