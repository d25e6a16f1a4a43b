// The tokens whose names the machine's own keyword table leaves blank. Typed
// at the machine these words stay letters; in an image made from a listing
// they are tokens, and what the machine then does with each is below.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "crunch/keyword_table.h"

namespace kelm {

enum class HiddenKind : std::uint8_t {
    runs,     // runs from an image as expected
    disk,     // stops with ?DISK COMMAND?SYNTAX ERROR: it needs the disk system
    own_way,  // fails in a way of its own, said by its effect
};

struct HiddenWord {
    std::uint8_t token;
    std::string_view text;  // the keyword, as kelmtok's table names it
    HiddenKind kind;
    std::string_view effect;  // for own_way: what the machine does with it
};

// clang-format off
inline constexpr std::array<HiddenWord, 45> hidden_words = {{
    {0x86, "RANDOM", HiddenKind::runs, {}},
    {0x99, "DEFINT", HiddenKind::runs, {}},
    {0x9A, "DEFSNG", HiddenKind::runs, {}},
    {0x9B, "DEFDBL", HiddenKind::runs, {}},
    {0x9F, "RESUME", HiddenKind::runs, {}},
    {0xA1, "ON", HiddenKind::runs, {}},  // ON ... GOTO and ON ... GOSUB
    {0xA2, "OPEN", HiddenKind::disk, {}},
    {0xA3, "FIELD", HiddenKind::disk, {}},
    {0xA4, "GET", HiddenKind::disk, {}},
    {0xA5, "PUT", HiddenKind::disk, {}},
    {0xA6, "CLOSE", HiddenKind::disk, {}},
    {0xA7, "LOAD", HiddenKind::disk, {}},
    {0xA8, "MERGE", HiddenKind::disk, {}},
    {0xA9, "NAME", HiddenKind::disk, {}},
    {0xAA, "KILL", HiddenKind::disk, {}},
    {0xAB, "LSET", HiddenKind::disk, {}},
    {0xAC, "RSET", HiddenKind::disk, {}},
    {0xAD, "SAVE", HiddenKind::disk, {}},
    {0xAE, "SYSTEM", HiddenKind::own_way, "restarts the machine; use END"},
    {0xB0, "DEF", HiddenKind::disk, {}},
    {0xB6, "DELETE", HiddenKind::own_way, "acts as the command and ends the program; do without it"},
    {0xB7, "AUTO", HiddenKind::own_way, "acts as the command and ends the program; do without it"},
    {0xBE, "FN", HiddenKind::disk, {}},
    {0xC0, "VARPTR", HiddenKind::own_way, "stops with ?FUNCTION CODE ERROR; do without it"},
    {0xC2, "ERL", HiddenKind::runs, {}},
    {0xC3, "ERR", HiddenKind::runs, {}},
    {0xC4, "STRING$", HiddenKind::runs, {}},
    {0xC5, "INSTR", HiddenKind::disk, {}},
    {0xC7, "TIME$", HiddenKind::disk, {}},
    {0xC8, "MEM", HiddenKind::runs, {}},
    {0xDA, "FRE", HiddenKind::runs, {}},
    {0xDC, "POS", HiddenKind::runs, {}},
    {0xE6, "CVI", HiddenKind::disk, {}},
    {0xE7, "CVS", HiddenKind::disk, {}},
    {0xE8, "CVD", HiddenKind::disk, {}},
    {0xE9, "EOF", HiddenKind::disk, {}},
    {0xEA, "LOC", HiddenKind::disk, {}},
    {0xEB, "LOF", HiddenKind::disk, {}},
    {0xEC, "MKI$", HiddenKind::disk, {}},
    {0xED, "MKS$", HiddenKind::disk, {}},
    {0xEE, "MKD$", HiddenKind::disk, {}},
    {0xEF, "CINT", HiddenKind::runs, {}},
    {0xF0, "CSNG", HiddenKind::runs, {}},
    {0xF1, "CDBL", HiddenKind::runs, {}},
    {0xF2, "FIX", HiddenKind::runs, {}},
}};
// clang-format on

// Each entry names its token as the keyword table does, in token order.
constexpr bool hidden_words_match_the_table() {
    for (std::size_t i = 0; i < hidden_words.size(); ++i) {
        const HiddenWord& word = hidden_words[i];
        if (token_text(word.token) != word.text || word.text.empty() ||
            (i > 0 && hidden_words[i - 1].token >= word.token) ||
            (word.kind == HiddenKind::own_way) == word.effect.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(hidden_words_match_the_table());

// The entry of a hidden token, null for any other byte.
const HiddenWord* hidden_word(std::uint8_t token);

}  // namespace kelm
