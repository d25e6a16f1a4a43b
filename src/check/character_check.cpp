// Characters of more than one byte in the text kept as typed: the bytes
// from 0x80 on are the machine's graphics blocks where it prints them, and
// its keywords where LIST spells a remark after an apostrophe, so a
// character an editor wrote in UTF-8 shows as neither. A single high byte is
// a block put there on purpose and is no finding. After REM kelmtok crunches
// the text, and a token there cannot be told from such a byte: that remark
// is left alone.
#include <algorithm>
#include <array>
#include <cstddef>

#include "check/check_families.h"

namespace kelm {

namespace {

constexpr std::array<std::string_view, 5> byte_counts = {"", "", "two", "three", "four"};

// The length of the UTF-8 character that begins at bytes[at], 0 where none
// does: a lead byte, its continuation bytes, no overlong or surrogate form.
std::size_t character_length(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    const std::uint8_t lead = bytes[at];
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t c = bytes[at + i];
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

void check_text(const LineCheck& check, const std::vector<std::uint8_t>& bytes, bool remark,
                std::vector<std::string>& said) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t length = character_length(bytes, i);
        if (length == 0) {
            continue;
        }
        const std::string character(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(i + length));
        i += length - 1;
        if (std::find(said.begin(), said.end(), character) != said.end()) {
            continue;
        }
        said.push_back(character);
        check.report(Severity::warning,
                     "\"" + character + "\" is " + std::string(byte_counts[length]) +
                         (remark ? " bytes that the machine's LIST shows as keywords; "
                                 : " bytes that the machine shows as graphics blocks; ") +
                         "write it in ASCII");
    }
}

}  // namespace

void check_characters(const LineCheck& check) {
    std::vector<std::string> said;
    std::vector<std::uint8_t> bytes;  // a run of text kept as typed
    bool remark = false;              // after an apostrophe
    for (const Piece& piece : check.pieces) {
        if (piece.keyword == token_text(apostrophe_token)) {
            check_text(check, bytes, remark, said);
            bytes.clear();
            remark = true;
            continue;
        }
        if (piece.area == Area::as_typed) {
            bytes.push_back(piece.byte);
            continue;
        }
        check_text(check, bytes, remark, said);
        bytes.clear();
    }
    check_text(check, bytes, remark, said);
}

}  // namespace kelm
