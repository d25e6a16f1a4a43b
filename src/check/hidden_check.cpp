/*
 * Looks up the keyword pieces of one line in the hidden word table and reports those found there.
 * check_hidden walks the pieces once, left to right, and remembers what it has reported, so a
 * repeated word gives one finding per line. ON needs more than the lookup: what follows it decides
 * the finding. in_name runs parallel to the pieces and needs an entry for each.
 */
#include <algorithm>

#include "check/check_families.h"
#include "check/hidden_words.h"

namespace kelm {

namespace {

// shown may say more than word.text, as ON with its GOTO does. An own_way effect has to read on
// after "from this image": SYSTEM gives "SYSTEM from this image restarts the machine; use END
// (typed, it is a syntax error)".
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

}  // namespace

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
            // One flag serves all words here: LIST stops at the first token, so later ones change
            // nothing.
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
            // ERROR arrives as the tokens ERR and OR; marking ERR as said keeps the walk from
            // reporting it again as a word of its own.
            said.push_back(err_token);
            check.report(Severity::error,
                         "ON ERROR GOTO stops with a syntax error on the machine, from this image "
                         "and typed; do without it");
            continue;
        }
        // In ON X:GOTO 10 the GOTO belongs to the next statement and must not count.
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
            // A word part directly after ON means a split name: ONE is ON and E, and name_message
            // gets both "ONE" and "ON E".
            std::size_t to = i + 1;
            while (to < pieces.size() && is_word_part(pieces[to])) {
                ++to;
            }
            check.report(Severity::error,
                         name_message(spelled(pieces, i, to), spelled(pieces, i, to, true), *word));
        } else {
            check.report(Severity::error,
                         "ON without GOTO or GOSUB is a syntax error on the machine");
        }
    }
}

}  // namespace kelm
