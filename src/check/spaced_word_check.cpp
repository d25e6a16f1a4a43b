/*
 * Reports two spaced spellings, each as an error. The first loop looks for the letters GO, blanks
 * and SUB; the second goes statement by statement and weighs the tokens of each FOR. check_program
 * skips check_grammar for a record in which this finds something.
 */
#include "check/check_families.h"

namespace kelm {

// GO SUB, and a name GO before TO, which the machine reads as GOTO.
void check_spaced_words(const LineCheck& check) {
    const std::vector<Piece>& pieces = check.pieces;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        // GO must begin its word: in LINGO SUB the G follows a word part, so nothing is reported.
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
        // In FOR I=GO TO 9 the GOTO token has swallowed the TO, leaving none; a FOR with its own
        // TO passes.
        if (has_goto && !has_to) {
            check.report(Severity::error,
                         "GO TO in a FOR statement: the machine reads a name GO before TO as GOTO "
                         "(a syntax error); rename GO");
        }
    }
}

}  // namespace kelm
