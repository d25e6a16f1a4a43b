#include <algorithm>

#include "check/check_families.h"
#include "check/hidden_words.h"
#include "lines/line_record.h"

namespace kelm {

namespace {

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

}  // namespace

std::string name_message(const std::string& name, const std::string& split,
                         const HiddenWord& hidden) {
    return name + " holds " + std::string(hidden.text) +
           ": typed it is a name, but this image stores " + split +
           (hidden.kind == HiddenKind::disk ? " (?DISK COMMAND?SYNTAX ERROR)"
                                            : " (a syntax error)") +
           "; rename it";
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
                // A hidden word splits the name in the image alone; where
                // the machine's own keywords split it, the statement's
                // reading says whether that matters.
                for (std::size_t k = first_inside; k < to; ++k) {
                    const HiddenWord* hidden = hidden_word(pieces[k].byte);
                    if (in_name[k] && hidden != nullptr) {
                        check.report(
                            Severity::error,
                            name_message(name, spelled(pieces, name_start, after, true), *hidden));
                        break;
                    }
                }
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

}  // namespace kelm
