// The machine's grammar, token by token: what each token is to the
// interpreter when it runs a line, and what must follow it. A row for every
// token, in the keyword table's order and held to it below.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "check/hidden_words.h"
#include "crunch/keyword_table.h"

namespace kelm {

// The tokens the checks and the reading of statements name.
inline constexpr std::uint8_t for_token = 0x81;
inline constexpr std::uint8_t run_token = 0x8E;
inline constexpr std::uint8_t restore_token = 0x90;
inline constexpr std::uint8_t gosub_token = 0x91;
inline constexpr std::uint8_t on_token = 0xA1;
inline constexpr std::uint8_t def_token = 0xB0;
inline constexpr std::uint8_t tab_token = 0xBC;
inline constexpr std::uint8_t to_token = 0xBD;
inline constexpr std::uint8_t fn_token = 0xBE;
inline constexpr std::uint8_t using_token = 0xBF;
inline constexpr std::uint8_t err_token = 0xC3;
inline constexpr std::uint8_t then_token = 0xCA;
inline constexpr std::uint8_t not_token = 0xCB;
inline constexpr std::uint8_t step_token = 0xCC;
inline constexpr std::uint8_t plus_token = 0xCD;
inline constexpr std::uint8_t minus_token = 0xCE;
inline constexpr std::uint8_t times_token = 0xCF;
inline constexpr std::uint8_t or_token = 0xD3;
inline constexpr std::uint8_t equals_token = 0xD5;
inline constexpr std::uint8_t mid_token = 0xFA;
static_assert(token_text(for_token) == "FOR" && token_text(run_token) == "RUN" &&
              token_text(restore_token) == "RESTORE" && token_text(gosub_token) == "GOSUB" &&
              token_text(on_token) == "ON" && token_text(def_token) == "DEF" &&
              token_text(tab_token) == "TAB(" && token_text(to_token) == "TO" &&
              token_text(fn_token) == "FN" && token_text(using_token) == "USING" &&
              token_text(err_token) == "ERR" && token_text(then_token) == "THEN" &&
              token_text(not_token) == "NOT" && token_text(step_token) == "STEP" &&
              token_text(plus_token) == "+" && token_text(minus_token) == "-" &&
              token_text(times_token) == "*" && token_text(or_token) == "OR" &&
              token_text(equals_token) == "=" && token_text(mid_token) == "MID$");

enum class TokenClass : std::uint8_t {
    statement,  // begins a statement (END ... NEW)
    inside,     // a word used inside a statement, or a special function
    operation,  // an operator, between values or before one
    function,   // a function, its arguments in parentheses
    apostrophe,
    none,  // a token no text produces
};

// What follows the token, as the interpreter reads it.
enum class Form : std::uint8_t {
    // Statements.
    bare,      // nothing: END, CLS, STOP
    free,      // the rest of the statement is the machine's own business (GOTO's line, tape names)
    stops,     // the machine stops there on its own (a hidden word that needs the disk system)
    let,       // name = value
    for_loop,  // name = value TO value [STEP value]
    next,      // [name {, name}]
    data,      // items as typed, to the colon
    input,     // ["prompt" ;] name {, name}
    dim,       // name [(sizes)] {, ...}
    read,      // name {, name}
    if_then,   // value THEN line | THEN statement | GOTO line, or nothing more
    remark,    // the rest of the line
    else_branch,  // line | statement
    print,        // [@ value ,] [USING value ;] items, TAB( and separators
    in_parens,    // (value): MODE(1)
    pair,         // (value , value): SET(10,10)
    numbers,      // value , value: SOUND 20,1
    color,        // value [, value]; a value outside the colours is ?FUNCTION CODE ERROR
    // Inside statements.
    word,      // TO, STEP, THEN, USING: part of a statement's form, never a value
    tab,       // TAB(value), in PRINT only
    negation,  // NOT value
    value,     // a value of its own: MEM, INKEY$
    call,      // arguments in parentheses
    sign,      // + and -: between values, or before one
    binary,    // between two values
    relation,  // > = <, alone or two together
    none,
};

enum class Kind : std::uint8_t { none, number, string, either };

struct GrammarRow {
    std::uint8_t token;
    std::string_view text;  // as the keyword table names the token
    TokenClass token_class;
    Form form;
    std::uint8_t precedence;  // of an operator: the higher binds tighter
    Kind result;              // of a value
    // The arguments of a function: n a number, s a string, x either; the
    // first `required` must be given.
    std::string_view arguments;
    std::uint8_t required;
};

// The precedences of the operators the table gives no token of its own.
constexpr std::uint8_t negation_precedence = 0x5A;  // NOT binds looser than a comparison
constexpr std::uint8_t minus_precedence = 0x7D;     // a leading minus, tighter than * and /

// clang-format off
inline constexpr std::array<GrammarRow, 128> grammar_table = {{
    {0x80, "END", TokenClass::statement, Form::bare, 0, Kind::none, {}, 0},
    {0x81, "FOR", TokenClass::statement, Form::for_loop, 0, Kind::none, {}, 0},
    {0x82, "RESET", TokenClass::statement, Form::pair, 0, Kind::none, {}, 0},
    {0x83, "SET", TokenClass::statement, Form::pair, 0, Kind::none, {}, 0},
    {0x84, "CLS", TokenClass::statement, Form::bare, 0, Kind::none, {}, 0},
    {0x85, "", TokenClass::none, Form::none, 0, Kind::none, {}, 0},
    {0x86, "RANDOM", TokenClass::statement, Form::bare, 0, Kind::none, {}, 0},
    {0x87, "NEXT", TokenClass::statement, Form::next, 0, Kind::none, {}, 0},
    {0x88, "DATA", TokenClass::statement, Form::data, 0, Kind::none, {}, 0},
    {0x89, "INPUT", TokenClass::statement, Form::input, 0, Kind::none, {}, 0},
    {0x8A, "DIM", TokenClass::statement, Form::dim, 0, Kind::none, {}, 0},
    {0x8B, "READ", TokenClass::statement, Form::read, 0, Kind::none, {}, 0},
    {0x8C, "LET", TokenClass::statement, Form::let, 0, Kind::none, {}, 0},
    {0x8D, "GOTO", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x8E, "RUN", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x8F, "IF", TokenClass::statement, Form::if_then, 0, Kind::none, {}, 0},
    {0x90, "RESTORE", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x91, "GOSUB", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x92, "RETURN", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x93, "REM", TokenClass::statement, Form::remark, 0, Kind::none, {}, 0},
    {0x94, "STOP", TokenClass::statement, Form::bare, 0, Kind::none, {}, 0},
    {0x95, "ELSE", TokenClass::statement, Form::else_branch, 0, Kind::none, {}, 0},
    {0x96, "COPY", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x97, "COLOR", TokenClass::statement, Form::color, 0, Kind::none, {}, 0},
    {0x98, "VERIFY", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x99, "DEFINT", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x9A, "DEFSNG", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x9B, "DEFDBL", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x9C, "CRUN", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0x9D, "MODE", TokenClass::statement, Form::in_parens, 0, Kind::none, {}, 0},
    {0x9E, "SOUND", TokenClass::statement, Form::numbers, 0, Kind::none, {}, 0},
    {0x9F, "RESUME", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0xA0, "OUT", TokenClass::statement, Form::numbers, 0, Kind::none, {}, 0},
    {0xA1, "ON", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0xA2, "OPEN", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xA3, "FIELD", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xA4, "GET", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xA5, "PUT", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xA6, "CLOSE", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xA7, "LOAD", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xA8, "MERGE", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xA9, "NAME", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xAA, "KILL", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xAB, "LSET", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xAC, "RSET", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xAD, "SAVE", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xAE, "SYSTEM", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xAF, "LPRINT", TokenClass::statement, Form::print, 0, Kind::none, {}, 0},
    {0xB0, "DEF", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xB1, "POKE", TokenClass::statement, Form::numbers, 0, Kind::none, {}, 0},
    {0xB2, "PRINT", TokenClass::statement, Form::print, 0, Kind::none, {}, 0},
    {0xB3, "CONT", TokenClass::statement, Form::bare, 0, Kind::none, {}, 0},
    {0xB4, "LIST", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0xB5, "LLIST", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0xB6, "DELETE", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xB7, "AUTO", TokenClass::statement, Form::stops, 0, Kind::none, {}, 0},
    {0xB8, "CLEAR", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0xB9, "CLOAD", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0xBA, "CSAVE", TokenClass::statement, Form::free, 0, Kind::none, {}, 0},
    {0xBB, "NEW", TokenClass::statement, Form::bare, 0, Kind::none, {}, 0},
    {0xBC, "TAB(", TokenClass::inside, Form::tab, 0, Kind::none, {}, 0},
    {0xBD, "TO", TokenClass::inside, Form::word, 0, Kind::none, {}, 0},
    {0xBE, "FN", TokenClass::inside, Form::stops, 0, Kind::none, {}, 0},
    {0xBF, "USING", TokenClass::inside, Form::word, 0, Kind::none, {}, 0},
    {0xC0, "VARPTR", TokenClass::inside, Form::stops, 0, Kind::number, {}, 0},
    {0xC1, "USR", TokenClass::inside, Form::call, 0, Kind::number, "n", 1},
    {0xC2, "ERL", TokenClass::inside, Form::value, 0, Kind::number, {}, 0},
    {0xC3, "ERR", TokenClass::inside, Form::value, 0, Kind::number, {}, 0},
    {0xC4, "STRING$", TokenClass::inside, Form::call, 0, Kind::string, "nx", 2},
    {0xC5, "INSTR", TokenClass::inside, Form::stops, 0, Kind::number, {}, 0},
    {0xC6, "POINT", TokenClass::inside, Form::call, 0, Kind::number, "nn", 2},
    {0xC7, "TIME$", TokenClass::inside, Form::stops, 0, Kind::string, {}, 0},
    {0xC8, "MEM", TokenClass::inside, Form::value, 0, Kind::number, {}, 0},
    {0xC9, "INKEY$", TokenClass::inside, Form::value, 0, Kind::string, {}, 0},
    {0xCA, "THEN", TokenClass::inside, Form::word, 0, Kind::none, {}, 0},
    {0xCB, "NOT", TokenClass::inside, Form::negation, 0, Kind::number, {}, 0},
    {0xCC, "STEP", TokenClass::inside, Form::word, 0, Kind::none, {}, 0},
    {0xCD, "+", TokenClass::operation, Form::sign, 0x79, Kind::either, {}, 0},
    {0xCE, "-", TokenClass::operation, Form::sign, 0x79, Kind::number, {}, 0},
    {0xCF, "*", TokenClass::operation, Form::binary, 0x7C, Kind::number, {}, 0},
    {0xD0, "/", TokenClass::operation, Form::binary, 0x7C, Kind::number, {}, 0},
    {0xD1, "^", TokenClass::operation, Form::binary, 0x7F, Kind::number, {}, 0},
    {0xD2, "AND", TokenClass::operation, Form::binary, 0x50, Kind::number, {}, 0},
    {0xD3, "OR", TokenClass::operation, Form::binary, 0x46, Kind::number, {}, 0},
    {0xD4, ">", TokenClass::operation, Form::relation, 0x64, Kind::number, {}, 0},
    {0xD5, "=", TokenClass::operation, Form::relation, 0x64, Kind::number, {}, 0},
    {0xD6, "<", TokenClass::operation, Form::relation, 0x64, Kind::number, {}, 0},
    {0xD7, "SGN", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xD8, "INT", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xD9, "ABS", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xDA, "FRE", TokenClass::function, Form::call, 0, Kind::number, "x", 1},
    {0xDB, "INP", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xDC, "POS", TokenClass::function, Form::call, 0, Kind::number, "x", 1},
    {0xDD, "SQR", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xDE, "RND", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xDF, "LOG", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xE0, "EXP", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xE1, "COS", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xE2, "SIN", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xE3, "TAN", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xE4, "ATN", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xE5, "PEEK", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xE6, "CVI", TokenClass::function, Form::stops, 0, Kind::number, {}, 0},
    {0xE7, "CVS", TokenClass::function, Form::stops, 0, Kind::number, {}, 0},
    {0xE8, "CVD", TokenClass::function, Form::stops, 0, Kind::number, {}, 0},
    {0xE9, "EOF", TokenClass::function, Form::stops, 0, Kind::number, {}, 0},
    {0xEA, "LOC", TokenClass::function, Form::stops, 0, Kind::number, {}, 0},
    {0xEB, "LOF", TokenClass::function, Form::stops, 0, Kind::number, {}, 0},
    {0xEC, "MKI$", TokenClass::function, Form::stops, 0, Kind::string, {}, 0},
    {0xED, "MKS$", TokenClass::function, Form::stops, 0, Kind::string, {}, 0},
    {0xEE, "MKD$", TokenClass::function, Form::stops, 0, Kind::string, {}, 0},
    {0xEF, "CINT", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xF0, "CSNG", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xF1, "CDBL", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xF2, "FIX", TokenClass::function, Form::call, 0, Kind::number, "n", 1},
    {0xF3, "LEN", TokenClass::function, Form::call, 0, Kind::number, "s", 1},
    {0xF4, "STR$", TokenClass::function, Form::call, 0, Kind::string, "n", 1},
    {0xF5, "VAL", TokenClass::function, Form::call, 0, Kind::number, "s", 1},
    {0xF6, "ASC", TokenClass::function, Form::call, 0, Kind::number, "s", 1},
    {0xF7, "CHR$", TokenClass::function, Form::call, 0, Kind::string, "n", 1},
    {0xF8, "LEFT$", TokenClass::function, Form::call, 0, Kind::string, "sn", 2},
    {0xF9, "RIGHT$", TokenClass::function, Form::call, 0, Kind::string, "sn", 2},
    {0xFA, "MID$", TokenClass::function, Form::call, 0, Kind::string, "snn", 2},
    {0xFB, "'", TokenClass::apostrophe, Form::remark, 0, Kind::none, {}, 0},
    {0xFC, "", TokenClass::none, Form::none, 0, Kind::none, {}, 0},
    {0xFD, "", TokenClass::none, Form::none, 0, Kind::none, {}, 0},
    {0xFE, "", TokenClass::none, Form::none, 0, Kind::none, {}, 0},
    {0xFF, "", TokenClass::none, Form::none, 0, Kind::none, {}, 0},
}};
// clang-format on

// Each row names its token as the keyword table does, in token order; the
// hidden words that stop the machine stop it here too.
constexpr bool grammar_matches_the_tables() {
    for (std::size_t i = 0; i < grammar_table.size(); ++i) {
        const GrammarRow& row = grammar_table[i];
        if (row.token != first_token + i || row.text != token_text(row.token) ||
            row.arguments.size() < row.required ||
            (row.form == Form::call) == row.arguments.empty()) {
            return false;
        }
    }
    for (const HiddenWord& word : hidden_words) {
        const bool stops = grammar_table[word.token - first_token].form == Form::stops;
        if (stops != (word.kind != HiddenKind::runs)) {
            return false;
        }
    }
    return true;
}
static_assert(grammar_matches_the_tables());

constexpr const GrammarRow& grammar_row(std::uint8_t token) {
    return grammar_table[token - first_token];
}

}  // namespace kelm
