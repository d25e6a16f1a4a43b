#include "check/listing_check.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "check/hidden_words.h"
#include "crunch/keyword_table.h"
#include "listing/image_listing.h"

namespace kelm {

namespace {

// The most a line may have, as LIST shows it, to be typed or edited.
constexpr std::size_t typed_line_limit = 64;
// The highest line number the machine takes when it is typed.
constexpr std::uint16_t highest_typed_line = 65529;

constexpr std::uint8_t gosub_token = 0x91;
constexpr std::uint8_t restore_token = 0x90;
constexpr std::uint8_t run_token = 0x8E;
constexpr std::uint8_t for_token = 0x81;
constexpr std::uint8_t then_token = 0xCA;
constexpr std::uint8_t to_token = 0xBD;
constexpr std::uint8_t step_token = 0xCC;
constexpr std::uint8_t on_token = 0xA1;
constexpr std::uint8_t err_token = 0xC3;
constexpr std::uint8_t or_token = 0xD3;
constexpr std::uint8_t fn_token = 0xBE;
constexpr std::uint8_t def_token = 0xB0;
// Where a keyword right before a letter can only begin a name: a function
// (its argument comes in parentheses), DEF (whose FN is a token of its own),
// and at the start of a statement a word that begins none (TOTAL). A
// statement's keyword may stand so (FORI=1TO9, DEFINTA-Z), and so may an
// operator's within a statement (A=BANDC).
constexpr std::uint8_t first_function_token = 0xC0;  // to INKEY$
constexpr std::uint8_t last_named_function_token = 0xC9;
constexpr std::uint8_t first_arithmetic_function_token = 0xD7;  // SGN to MID$
constexpr std::uint8_t last_function_token = 0xFA;
static_assert(token_text(first_function_token) == "VARPTR" &&
              token_text(last_named_function_token) == "INKEY$" &&
              token_text(first_arithmetic_function_token) == "SGN" &&
              token_text(last_function_token) == "MID$" && token_text(def_token) == "DEF");
constexpr std::array<std::uint8_t, 5> operator_words = {0xBD, 0xD2, 0xD3, 0xCB, 0xCC};
static_assert(token_text(operator_words[0]) == "TO" && token_text(operator_words[1]) == "AND" &&
              token_text(operator_words[2]) == "OR" && token_text(operator_words[3]) == "NOT" &&
              token_text(operator_words[4]) == "STEP");

constexpr bool is_function_token(std::uint8_t token) {
    return (token >= first_function_token && token <= last_named_function_token) ||
           (token >= first_arithmetic_function_token && token <= last_function_token);
}
static_assert(token_text(gosub_token) == "GOSUB" && token_text(restore_token) == "RESTORE" &&
              token_text(run_token) == "RUN" && token_text(for_token) == "FOR" &&
              token_text(then_token) == "THEN" && token_text(to_token) == "TO" &&
              token_text(step_token) == "STEP" && token_text(on_token) == "ON" &&
              token_text(err_token) == "ERR" && token_text(or_token) == "OR" &&
              token_text(fn_token) == "FN");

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

bool is_letter(std::uint8_t c) {
    return c >= 'A' && c <= 'Z';
}

bool is_type_suffix(std::uint8_t c) {
    return c == '$' || c == '%' || c == '!' || c == '#';
}

// A keyword spelled as a name could be: letters, perhaps a closing $.
bool is_word_keyword(std::string_view keyword) {
    if (keyword.empty() || !is_letter(static_cast<std::uint8_t>(keyword[0]))) {
        return false;
    }
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(keyword[i]);
        if (!is_letter(c) && !(c == '$' && i + 1 == keyword.size())) {
            return false;
        }
    }
    return true;
}

void split_pieces(const std::vector<std::uint8_t>& record, std::vector<Piece>& pieces) {
    pieces.clear();
    std::size_t length = record.size();
    if (length > 0 && record[length - 1] == 0) {
        --length;
    }
    ListingScan scan;
    for (std::size_t i = 0; i < length;) {
        const bool quoted = scan.quote != 0 || scan.in_data || scan.as_typed;
        const bool in_data = scan.in_data;
        const bool in_rem = scan.in_rem;
        const ListedPiece piece = next_listed_piece(record.data(), length, i, scan);
        Area area = in_rem ? Area::remark_text : Area::code;
        const bool data_ends = in_data && !scan.in_data;  // the colon that ends the items
        if ((quoted && !data_ends) || scan.quote != 0 || scan.as_typed) {
            area = Area::as_typed;  // a string, or the remark after an apostrophe
        }
        pieces.push_back({record[i], piece.keyword, area,
                          piece.size == stored_else.size() && piece.keyword == "ELSE"});
        i += piece.size;
    }
}

// The text of pieces [from, to), spelled as LIST does.
std::string spelled(const std::vector<Piece>& pieces, std::size_t from, std::size_t to,
                    bool spaced = false) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (spaced && i > from) {
            text += ' ';
        }
        if (pieces[i].keyword.empty()) {
            text += static_cast<char>(pieces[i].byte);
        } else {
            text += pieces[i].keyword;
        }
    }
    return text;
}

bool is_code(const Piece& piece, std::uint8_t byte) {
    return piece.area == Area::code && piece.keyword.empty() && piece.byte == byte;
}

bool is_token(const Piece& piece, std::uint8_t token) {
    return piece.area == Area::code && !piece.keyword.empty() && !piece.is_else &&
           piece.byte == token;
}

// Part of a word as the listing spells it: a letter, a digit, or a keyword
// made of letters, in code.
bool is_word_part(const Piece& piece) {
    if (piece.area != Area::code || piece.is_else) {
        return false;
    }
    return piece.keyword.empty() ? is_letter(piece.byte) || is_digit(piece.byte)
                                 : is_word_keyword(piece.keyword);
}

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

std::size_t skip_spaces(const std::vector<Piece>& pieces, std::size_t i) {
    while (i < pieces.size() && is_code(pieces[i], ' ')) {
        ++i;
    }
    return i;
}

// Where the statement holding piece i ends: at a colon or ELSE in code.
std::size_t statement_end(const std::vector<Piece>& pieces, std::size_t i) {
    while (i < pieces.size() && !is_code(pieces[i], colon) && !pieces[i].is_else) {
        ++i;
    }
    return i;
}

// Whether a statement starts at piece i: at the line's start, or after a
// colon, ELSE or THEN, spaces aside.
bool statement_starts_at(const std::vector<Piece>& pieces, std::size_t i) {
    while (i > 0 && is_code(pieces[i - 1], ' ')) {
        --i;
    }
    return i == 0 || is_code(pieces[i - 1], colon) || pieces[i - 1].is_else ||
           is_token(pieces[i - 1], then_token);
}

std::string name_message(const std::string& name, const std::string& split,
                         std::string_view keyword, const HiddenWord* hidden) {
    std::string message = name + " holds " + std::string(keyword) + ": ";
    if (hidden != nullptr) {
        return message + "typed it is a name, but this image stores " + split +
               (hidden->kind == HiddenKind::disk ? " (?DISK COMMAND?SYNTAX ERROR)"
                                                 : " (a syntax error)") +
               "; rename it";
    }
    return message + "the machine stores " + split + " (a syntax error); rename it";
}

// For a PRINT token at piece i right after letters: the keyword that the
// letters and PRINT spelled out make when the listing is read again, as
// L? listed as LPRINT makes LPRINT; 0 when they make none. Such a PRINT was
// typed as ?, since the keyword would have been found where it was typed.
std::uint8_t shorthand_keyword(const std::vector<Piece>& pieces, std::size_t i,
                               std::size_t& letters_from) {
    if (i == 0 || !is_token(pieces[i], print_token) ||
        !is_code(pieces[i - 1], pieces[i - 1].byte) || !is_letter(pieces[i - 1].byte)) {
        return 0;
    }
    std::size_t from = i;
    while (from > 0 && i - from < 6 && pieces[from - 1].area == Area::code &&
           pieces[from - 1].keyword.empty() && is_letter(pieces[from - 1].byte)) {
        --from;
    }
    letters_from = from;
    const std::string listed = spelled(pieces, from, i + 1);
    const std::size_t print_at = i - from;
    for (std::size_t j = 0; j < print_at; ++j) {
        const auto* text = reinterpret_cast<const std::uint8_t*>(listed.data()) + j;
        const std::uint8_t token = find_keyword(text, listed.size() - j);
        if (token != 0 && j + token_text(token).size() > print_at) {
            return token;
        }
    }
    return 0;
}

// Whether the statement holding piece i is a FOR.
bool in_for_statement(const std::vector<Piece>& pieces, std::size_t i) {
    std::size_t start = i;
    while (start > 0 && !is_code(pieces[start - 1], colon) && !pieces[start - 1].is_else) {
        --start;
    }
    start = skip_spaces(pieces, start);
    return start < pieces.size() && is_token(pieces[start], for_token);
}

// Whether piece i is a FOR statement's own TO, or the STEP after it: the
// first of each in the statement, which the machine reads as its words
// whatever letters stand around them (FORI=ATOBSTEPC is A TO B STEP C).
bool for_statement_word(const std::vector<Piece>& pieces, std::size_t i) {
    const std::uint8_t token = pieces[i].byte;
    if ((!is_token(pieces[i], to_token) && !is_token(pieces[i], step_token)) ||
        !in_for_statement(pieces, i)) {
        return false;
    }
    for (std::size_t k = i; k > 0 && !is_token(pieces[k - 1], for_token); --k) {
        if (is_token(pieces[k - 1], token) ||
            (token == to_token && is_token(pieces[k - 1], step_token))) {
            return false;
        }
    }
    return true;
}

// Names that hold a keyword, and the names used, word by word. A word is a
// run of letters, digits and keywords of letters with nothing between them.
void check_words(const LineCheck& check, std::vector<bool>& in_name) {
    const std::vector<Piece>& pieces = check.pieces;
    in_name.assign(pieces.size(), false);
    for (std::size_t start = 0; start < pieces.size();) {
        if (!is_word_part(pieces[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < pieces.size() && is_word_part(pieces[end])) {
            ++end;
        }
        const bool hex = start > 0 && is_code(pieces[start - 1], '&');
        std::size_t name_start = end;  // of the name being read, end for none
        bool split_name = false;       // a keyword was found inside it
        std::size_t first_inside = end;
        bool in_number = false;
        const auto finish_name = [&](std::size_t to) {
            if (name_start == end) {
                return;
            }
            std::size_t after = to;
            const bool suffix = after < pieces.size() && pieces[after].area == Area::code &&
                                pieces[after].keyword.empty() && is_type_suffix(pieces[after].byte);
            after += suffix ? 1 : 0;
            const std::string name = spelled(pieces, name_start, after);
            if (split_name) {
                const Piece& inside = pieces[first_inside];
                check.report(Severity::error,
                             name_message(name, spelled(pieces, name_start, after, true),
                                          inside.keyword, hidden_word(inside.byte)));
            } else if (!hex && !(name_start > 0 && is_token(pieces[name_start - 1], fn_token)) &&
                       !(to < pieces.size() && is_word_part(pieces[to]))) {
                // A name glued to a keyword is left out: whether it is one is
                // not clear.
                const bool array = after < pieces.size() && is_code(pieces[after], '(');
                char type = suffix ? static_cast<char>(pieces[to].byte) : '!';
                std::string key = name.substr(0, std::min<std::size_t>(2, to - name_start));
                key += type == '!' ? std::string() : std::string(1, type);
                key += array ? "(" : "";
                check.names[key].push_back(
                    {suffix && type == '!' ? name.substr(0, name.size() - 1) : name,
                     check.line.source_line, check.line.number});
            }
            name_start = end;
            split_name = false;
            first_inside = end;
        };
        for (std::size_t i = start; i < end; ++i) {
            const Piece& piece = pieces[i];
            if (piece.keyword.empty()) {
                if (name_start == end && (in_number || is_digit(piece.byte) || hex)) {
                    in_number = true;  // digits, an exponent, hex
                    continue;
                }
                if (name_start == end) {
                    name_start = i;
                }
                continue;
            }
            in_number = false;
            const bool next_continues =
                i + 1 < pieces.size() && pieces[i + 1].area == Area::code &&
                pieces[i + 1].keyword.empty() &&
                (is_letter(pieces[i + 1].byte) || is_type_suffix(pieces[i + 1].byte));
            const bool suffix_after =
                i + 1 < pieces.size() && is_code(pieces[i + 1], '$') && piece.keyword.back() != '$';
            const HiddenWord* hidden = hidden_word(piece.byte);
            std::size_t letters_from = 0;
            const bool shorthand = shorthand_keyword(pieces, i, letters_from) != 0;
            if (name_start != end && !shorthand && (hidden != nullptr || next_continues) &&
                !for_statement_word(pieces, i)) {
                // Letters before it and a name after it: the keyword is the
                // name's, split by the cruncher.
                in_name[i] = true;
                if (!split_name) {
                    first_inside = i;
                }
                split_name = true;
                continue;
            }
            const bool before_letter = i + 1 < pieces.size() && pieces[i + 1].area == Area::code &&
                                       pieces[i + 1].keyword.empty() &&
                                       is_letter(pieces[i + 1].byte);
            const bool begins_name =
                before_letter && (is_function_token(piece.byte) || piece.byte == def_token ||
                                  (i == start && statement_starts_at(pieces, i) &&
                                   std::find(operator_words.begin(), operator_words.end(),
                                             piece.byte) != operator_words.end()));
            if (name_start == end && (suffix_after || begins_name)) {
                in_name[i] = true;  // NAME$, MEMBER: a name that begins with a keyword
                name_start = i;
                split_name = true;
                first_inside = i;
                continue;
            }
            finish_name(i);
        }
        finish_name(end);
        start = end;
    }
}

std::string hidden_message(const HiddenWord& word, std::string_view shown) {
    const std::string name(shown);
    switch (word.kind) {
        case HiddenKind::runs:
            return name +
                   " runs from this image, but the machine cannot list or edit this line, and "
                   "typed it is a syntax error";
        case HiddenKind::disk:
            return name +
                   " needs the disk system: the machine stops with ?DISK COMMAND?SYNTAX ERROR "
                   "(typed, a syntax error); do without it";
        case HiddenKind::own_way:
            break;
    }
    return name + " from this image " + std::string(word.effect) + " (typed, it is a syntax error)";
}

// The hidden words, in code and after REM.
void check_hidden(const LineCheck& check, const std::vector<bool>& in_name) {
    const std::vector<Piece>& pieces = check.pieces;
    std::vector<std::uint8_t> said;
    bool remark_said = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        const HiddenWord* word = piece.keyword.empty() ? nullptr : hidden_word(piece.byte);
        if (word == nullptr || piece.area == Area::as_typed || in_name[i]) {
            continue;
        }
        if (piece.area == Area::remark_text) {
            if (!remark_said) {
                check.report(Severity::warning,
                             std::string(word->text) +
                                 " after REM is a token in this image: the machine's LIST shows "
                                 "the line only up to it, so it cannot be edited there (it runs "
                                 "the same); write the remark after an apostrophe");
                remark_said = true;
            }
            continue;
        }
        if (std::find(said.begin(), said.end(), piece.byte) != said.end()) {
            continue;
        }
        said.push_back(piece.byte);
        if (piece.byte != on_token) {
            check.report(word->kind == HiddenKind::runs ? Severity::warning : Severity::error,
                         hidden_message(*word, word->text));
            continue;
        }
        const std::size_t next = skip_spaces(pieces, i + 1);
        if (next + 1 < pieces.size() && is_token(pieces[next], err_token) &&
            is_token(pieces[next + 1], or_token)) {
            said.push_back(err_token);
            check.report(Severity::error,
                         "ON ERROR GOTO stops with a syntax error on the machine, from this image "
                         "and typed; do without it");
            continue;
        }
        const std::size_t end = statement_end(pieces, i);
        std::string_view jump;
        for (std::size_t k = i + 1; k < end && jump.empty(); ++k) {
            if (is_token(pieces[k], goto_token) || is_token(pieces[k], gosub_token)) {
                jump = pieces[k].keyword;
            }
        }
        if (!jump.empty()) {
            check.report(Severity::warning,
                         hidden_message(*word, "ON \xE2\x80\xA6 " + std::string(jump)));
        } else if (i + 1 < pieces.size() && is_word_part(pieces[i + 1])) {
            std::size_t to = i + 1;
            while (to < pieces.size() && is_word_part(pieces[to])) {
                ++to;
            }
            check.report(Severity::error,
                         name_message(spelled(pieces, i, to), spelled(pieces, i, to, true),
                                      word->text, word));
        } else {
            check.report(Severity::error,
                         "ON without GOTO or GOSUB is a syntax error on the machine");
        }
    }
}

// The line number written at piece i, if digits stand there; i moves past it.
bool read_target(const std::vector<Piece>& pieces, std::size_t& i, std::uint32_t& target) {
    i = skip_spaces(pieces, i);
    if (i == pieces.size() || pieces[i].area != Area::code || !pieces[i].keyword.empty() ||
        !is_digit(pieces[i].byte)) {
        return false;
    }
    target = 0;
    while (i < pieces.size() && pieces[i].area == Area::code && pieces[i].keyword.empty() &&
           is_digit(pieces[i].byte)) {
        target = std::min<std::uint32_t>(target * 10 + (pieces[i].byte - '0'), 1000000);
        ++i;
    }
    return true;
}

void check_target(const LineCheck& check, const std::string& jump, std::uint32_t target) {
    const Presence presence =
        target < check.present.size() ? check.present[target] : Presence::none;
    if (presence == Presence::line) {
        return;
    }
    if (presence == Presence::blank_only) {
        check.report(Severity::warning,
                     jump + " " + std::to_string(target) + ": line " + std::to_string(target) +
                         " is the remark kelmtok keeps of a blank line; typed, the program has no "
                         "such line and the machine stops with ?UNDEF'D STATEMENT ERROR; jump to "
                         "a line of the listing's own");
        return;
    }
    check.report(Severity::error, jump + " " + std::to_string(target) + ": there is no line " +
                                      std::to_string(target) +
                                      ", and the machine stops with ?UNDEF'D STATEMENT ERROR; "
                                      "jump to a line the program has");
}

// GOTO, GOSUB, THEN, ELSE, RESTORE and RUN with a line number, and the lists
// of ON ... GOTO and ON ... GOSUB.
void check_jumps(const LineCheck& check) {
    const std::vector<Piece>& pieces = check.pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (piece.area != Area::code || piece.keyword.empty()) {
            continue;
        }
        const bool list = is_token(piece, goto_token) || is_token(piece, gosub_token);
        if (!list && !piece.is_else && !is_token(piece, then_token) &&
            !is_token(piece, restore_token) && !is_token(piece, run_token)) {
            continue;
        }
        std::size_t at = i + 1;
        std::uint32_t target = 0;
        while (read_target(pieces, at, target)) {
            check_target(check, std::string(piece.keyword), target);
            at = skip_spaces(pieces, at);
            if (!list || at == pieces.size() || !is_code(pieces[at], ',')) {
                break;
            }
            ++at;
        }
    }
}

// GO SUB, and a name GO before TO, which the machine reads as GOTO.
void check_spaced_words(const LineCheck& check) {
    const std::vector<Piece>& pieces = check.pieces;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (is_code(pieces[i], 'G') && is_code(pieces[i + 1], 'O') &&
            (i == 0 || !is_word_part(pieces[i - 1]))) {
            const std::size_t next = skip_spaces(pieces, i + 2);
            if (next > i + 2 && next + 2 < pieces.size() && is_code(pieces[next], 'S') &&
                is_code(pieces[next + 1], 'U') && is_code(pieces[next + 2], 'B')) {
                check.report(Severity::error,
                             "GO SUB is no keyword on the machine: it stops with a syntax error, "
                             "typed and from this image; write GOSUB");
            }
        }
    }
    for (std::size_t i = 0; i < pieces.size(); i = statement_end(pieces, i) + 1) {
        const std::size_t first = skip_spaces(pieces, i);
        if (first == pieces.size() || !is_token(pieces[first], for_token)) {
            continue;
        }
        const std::size_t end = statement_end(pieces, first);
        bool has_to = false;
        bool has_goto = false;
        for (std::size_t k = first; k < end; ++k) {
            has_to = has_to || is_token(pieces[k], to_token);
            has_goto = has_goto || is_token(pieces[k], goto_token);
        }
        if (has_goto && !has_to) {
            check.report(Severity::error,
                         "GO TO in a FOR statement: the machine reads a name GO before TO as GOTO "
                         "(a syntax error); rename GO");
        }
    }
}

// ? right after letters that, with PRINT spelled out, make another keyword.
void check_print_shorthand(const LineCheck& check) {
    const std::vector<Piece>& pieces = check.pieces;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::size_t from = 0;
        const std::uint8_t token = shorthand_keyword(pieces, i, from);
        if (token != 0) {
            check.report(Severity::warning,
                         spelled(pieces, from, i) + "? lists as " + spelled(pieces, from, i + 1) +
                             " on the machine, which reads back as " +
                             std::string(token_text(token)) +
                             ": the listing does not give the same program; put a space "
                             "before the ?");
        }
    }
}

// What LIST shows: the number, a space and the text, every token spelled.
std::size_t listed_length(const KeptLine& line) {
    std::size_t length = line.text.size();
    if (length > 0 && line.text[length - 1] == 0) {
        --length;
    }
    std::string listed;
    append_listing_line(line.number, line.text.data(), length, listed);
    return listed.size() - 2;  // without CR LF
}

void check_line(const LineCheck& check, bool continued, std::vector<bool>& in_name) {
    const KeptLine& line = check.line;
    if (line.numbered && line.written_number > highest_typed_line) {
        const std::string stored = line.written_number == line.number
                                       ? std::string()
                                       : " (" + std::to_string(line.written_number) +
                                             " is stored as " + std::to_string(line.number) + ")";
        check.report(Severity::warning, "the machine drops a line numbered above " +
                                            std::to_string(highest_typed_line) +
                                            " when it is typed" + stored + "; number it lower");
    }
    if (!line.numbered && !line.blank && !continued) {
        // A number after spaces is no number to kelmtok: the digits stay text.
        const bool spaced_number =
            line.text.size() > 1 && line.text[0] == ' ' && is_digit(line.text[1]);
        check.report(
            Severity::warning,
            std::string(spaced_number ? "no line number at the start of the line, only after "
                                        "spaces, which kelmtok keeps as text"
                                      : "no line number") +
                ": typed, the machine runs a line without a number at once and does not "
                "keep it; kelmtok numbers it " +
                std::to_string(line.number) + "; give it a number at its start");
    }
    const std::size_t length = listed_length(line);
    if (length > typed_line_limit) {
        check.report(Severity::warning,
                     std::to_string(length) +
                         " characters as LIST shows it: the machine takes no "
                         "more than " +
                         std::to_string(typed_line_limit) +
                         " typed and cannot edit the line (it runs from this image); split it");
    }
    check_words(check, in_name);
    check_hidden(check, in_name);
    check_spaced_words(check);
    check_print_shorthand(check);
}

void check_jumps_outside_for(const LineCheck& check) {
    // A FOR statement's GO TO is reported as a name GO, not as a jump.
    std::vector<Piece> outside = check.pieces;
    for (std::size_t i = 0; i < outside.size(); ++i) {
        if (is_token(outside[i], goto_token) && in_for_statement(check.pieces, i)) {
            outside[i].area = Area::as_typed;
        }
    }
    const LineCheck plain{check.line, outside, check.present, check.findings, check.names};
    check_jumps(plain);
}

// A blank line, kept as a remark under the next number, does nothing where
// it stands: typed it is no line at all, and from the image the line search
// that finds it runs on into the line after it, which may have its number.
void check_order(const std::vector<KeptLine>& lines, std::vector<Finding>& findings) {
    std::map<std::uint16_t, const KeptLine*> seen;
    const KeptLine* previous = nullptr;
    for (const KeptLine& line : lines) {
        if (line.blank && !line.numbered) {
            continue;
        }
        const std::string prefix = "line " + std::to_string(line.number) + ": ";
        const auto earlier = seen.find(line.number);
        if (earlier != seen.end()) {
            findings.push_back(
                {line.source_line, line.number, Severity::error,
                 prefix + "repeats line " + std::to_string(line.number) + " of file line " +
                     std::to_string(earlier->second->source_line) +
                     ": typed, it replaces that line; in this image both stay and the line search "
                     "finds the wrong one; renumber it"});
        } else if (previous != nullptr && line.number < previous->number) {
            findings.push_back(
                {line.source_line, line.number, Severity::error,
                 prefix + "comes after line " + std::to_string(previous->number) +
                     ": typed, the machine puts it in order; in this image the line search "
                     "finds the wrong lines; put the lines in order"});
        }
        seen.emplace(line.number, &line);
        previous = &line;
    }
}

void check_names(const std::map<std::string, std::vector<NameUse>>& names,
                 std::vector<Finding>& findings) {
    for (const auto& [key, uses] : names) {
        std::vector<const NameUse*> spellings;
        for (const NameUse& use : uses) {
            const bool known =
                std::any_of(spellings.begin(), spellings.end(),
                            [&](const NameUse* u) { return u->spelling == use.spelling; });
            if (known) {
                continue;
            }
            if (!spellings.empty()) {
                findings.push_back(
                    {use.file_line, use.basic_line, Severity::error,
                     "line " + std::to_string(use.basic_line) + ": " + use.spelling + " and " +
                         spellings.front()->spelling +
                         " are one variable: the machine tells names apart by their first two "
                         "characters only; rename one"});
            }
            spellings.push_back(&use);
        }
    }
}

}  // namespace

bool read_program(std::FILE* input, std::vector<KeptLine>& lines) {
    lines.clear();
    reset_collector();
    kept_lines = &lines;
    const SourceStatus status = read_source(input, nullptr);
    kept_lines = nullptr;
    return status != SourceStatus::read_failed;
}

std::vector<Finding> check_program(const std::vector<KeptLine>& lines) {
    std::vector<Presence> present(65536, Presence::none);
    for (const KeptLine& line : lines) {
        const bool blank = line.blank && !line.numbered;
        if (!blank || present[line.number] == Presence::none) {
            present[line.number] = blank ? Presence::blank_only : Presence::line;
        }
    }
    std::vector<Finding> findings;
    std::map<std::string, std::vector<NameUse>> names;
    std::vector<Piece> pieces;
    std::vector<bool> in_name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        split_pieces(lines[i].text, pieces);
        const LineCheck check{lines[i], pieces, present, findings, names};
        const bool continued = i > 0 && lines[i - 1].source_line == lines[i].source_line;
        check_line(check, continued, in_name);
        check_jumps_outside_for(check);
    }
    check_order(lines, findings);
    check_names(names, findings);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.file_line < b.file_line; });
    return findings;
}

std::string finding_text(const std::string& file_name, const Finding& finding) {
    return file_name + ":" + std::to_string(finding.file_line) +
           (finding.severity == Severity::error ? ": error: " : ": warning: ") + finding.message +
           "\n";
}

bool has_error(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity == Severity::error; });
}

}  // namespace kelm
