/*
 * Checks that the line numbers written after jump words exist in the program. The entry point
 * masks the GOTO tokens of FOR statements in a copy of the pieces, then check_jumps walks that
 * copy, reads the numbers that follow a jump word and looks each up in check.present, which is
 * indexed by line number.
 */
#include <algorithm>

#include "check/check_families.h"
#include "lines/line_record.h"

namespace kelm {

namespace {

// The line number written at piece i, if digits stand there; i moves past it.
bool read_target(const std::vector<Piece>& pieces, std::size_t& i, std::uint32_t& target) {
    // i moves past the spaces even when no digit follows and the read fails.
    i = skip_spaces(pieces, i);
    if (i == pieces.size() || pieces[i].area != Area::code || !pieces[i].keyword.empty() ||
        !is_digit(pieces[i].byte)) {
        return false;
    }
    target = 0;
    while (i < pieces.size() && pieces[i].area == Area::code && pieces[i].keyword.empty() &&
           is_digit(pieces[i].byte)) {
        // The cap keeps a long run of digits from overflowing 32 bits: 12345678 reaches 1234567,
        // is cut to 1000000 and stays there.
        target = std::min<std::uint32_t>(target * 10 + (pieces[i].byte - '0'), 1000000);
        ++i;
    }
    return true;
}

void check_target(const LineCheck& check, const std::string& jump, std::uint32_t target) {
    // A number past the end of the table counts as no line, so it is never used as an index.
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
        // ELSE needs its own test below, since is_token refuses ELSE pieces.
        const bool list = is_token(piece, goto_token) || is_token(piece, gosub_token);
        if (!list && !piece.is_else && !is_token(piece, then_token) &&
            !is_token(piece, restore_token) && !is_token(piece, run_token)) {
            continue;
        }
        std::size_t at = i + 1;
        std::uint32_t target = 0;
        // ON X GOTO 10,20 checks both numbers, while THEN stops after its first. THEN PRINT fails
        // the first read, so nothing is checked.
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

}  // namespace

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

}  // namespace kelm
