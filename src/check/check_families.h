// The parts kelmcheck's families of checks share: a record cut into the
// pieces LIST shows, where each piece lies, and the line being checked; and
// each family's entry, one file each.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/grammar_table.h"
#include "check/listing_check.h"
#include "crunch/keyword_table.h"
#include "lines/line_collector.h"

namespace kelm {

// Where a piece of a record lies, as the machine reads it when it runs.
enum class Area : std::uint8_t {
    code,
    remark_text,  // after REM: crunched by kelmtok, but not run
    as_typed,     // strings, DATA items, apostrophe remarks: never looked into
};

// Whether the program has a line of a number, and how.
enum class Presence : std::uint8_t {
    none,
    blank_only,  // only the remark kelmtok keeps of a blank line, which typing makes no line
    line,
};

// One piece of a record's text as LIST spells it: a byte, or a keyword.
struct Piece {
    std::uint8_t byte;  // the first byte: a character, or a token
    std::string_view keyword;
    Area area;
    bool is_else;  // colon and ELSE's token, which begin a statement
};

// A name of the program, as the machine tells variables apart: by their
// first two characters, their type and whether they are arrays.
struct NameUse {
    std::string spelling;  // as written, with its type suffix
    std::uint32_t file_line;
    std::uint16_t basic_line;
};

struct LineCheck {
    const KeptLine& line;
    const std::vector<Piece>& pieces;
    const std::vector<Presence>& present;  // by line number
    std::vector<Finding>& findings;
    std::map<std::string, std::vector<NameUse>>& names;  // by what the machine keeps

    void report(Severity severity, const std::string& message) const {
        findings.push_back({line.source_line, line.number, severity,
                            "line " + std::to_string(line.number) + ": " + message});
    }
};

bool is_letter(std::uint8_t c);
bool is_type_suffix(std::uint8_t c);
// A keyword spelled as a name could be: letters, perhaps a closing $.
bool is_word_keyword(std::string_view keyword);
void split_pieces(const std::vector<std::uint8_t>& record, std::vector<Piece>& pieces);
// The text of pieces [from, to), spelled as LIST does.
std::string spelled(const std::vector<Piece>& pieces, std::size_t from, std::size_t to,
                    bool spaced = false);
bool is_code(const Piece& piece, std::uint8_t byte);
bool is_token(const Piece& piece, std::uint8_t token);
// Part of a word as the listing spells it: a letter, a digit, or a keyword
// made of letters, in code.
bool is_word_part(const Piece& piece);
std::size_t skip_spaces(const std::vector<Piece>& pieces, std::size_t i);
// Where the statement holding piece i ends: at a colon or ELSE in code.
std::size_t statement_end(const std::vector<Piece>& pieces, std::size_t i);
// Whether a statement starts at piece i: at the line's start, or after a
// colon, ELSE or THEN, spaces aside.
bool statement_starts_at(const std::vector<Piece>& pieces, std::size_t i);
// Whether the statement holding piece i is a FOR.
bool in_for_statement(const std::vector<Piece>& pieces, std::size_t i);
// For a PRINT token at piece i right after letters: the keyword that the
// letters and PRINT spelled out make when the listing is read again, as
// L? listed as LPRINT makes LPRINT; 0 when they make none. Such a PRINT was
// typed as ?, since the keyword would have been found where it was typed.
std::uint8_t shorthand_keyword(const std::vector<Piece>& pieces, std::size_t i,
                               std::size_t& letters_from);

// The finding for a name that holds a hidden word, split as the image
// stores it.
struct HiddenWord;
std::string name_message(const std::string& name, const std::string& split,
                         const HiddenWord& hidden);

// The families, each in a file of its own.

// Line numbers and lengths the machine cannot take typed (typed_line_check).
void check_typed_line(const LineCheck& check, bool continued);
// Names that hold a keyword the image alone splits, and the names used
// (name_check); in_name marks the keywords found inside names.
void check_words(const LineCheck& check, std::vector<bool>& in_name);
// The hidden words, in code and after REM (hidden_check).
void check_hidden(const LineCheck& check, const std::vector<bool>& in_name);
// GO SUB, and a name GO before TO (spaced_word_check).
void check_spaced_words(const LineCheck& check);
// ? right after letters that, with PRINT spelled out, make another keyword
// (shorthand_check).
void check_print_shorthand(const LineCheck& check);
// The statements as the interpreter runs them (grammar_check).
void check_grammar(const LineCheck& check);
// Characters of more than one byte in strings and remarks (character_check).
void check_characters(const LineCheck& check);
// Jumps to lines that are not there (jump_check).
void check_jumps_outside_for(const LineCheck& check);
// Lines out of order or repeated (line_order_check).
void check_order(const std::vector<KeptLine>& lines, std::vector<Finding>& findings);
// Names the machine takes for one variable (variable_check).
void check_names(const std::map<std::string, std::vector<NameUse>>& names,
                 std::vector<Finding>& findings);

}  // namespace kelm
