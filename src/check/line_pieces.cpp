#include "check/check_families.h"
#include "lines/line_record.h"
#include "listing/image_listing.h"

namespace kelm {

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

std::string spelled(const std::vector<Piece>& pieces, std::size_t from, std::size_t to,
                    bool spaced) {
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

}  // namespace kelm
