/*
 * Warns of each ? that shorthand_keyword joins with the letters before it. That call returns the
 * resulting token, or 0 for none, and sets from to the first of those letters, which lets the
 * message quote the text without and with the ?.
 */
#include "check/check_families.h"

namespace kelm {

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

}  // namespace kelm
