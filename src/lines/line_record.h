// The one line buffer and the character rules that the reader and the
// compaction pass share: what crunching needs of the lines, without the
// reader itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/image_format.h"

namespace kelm {

// The most the reader collects of one source line before it refuses it:
// the whole line is crunched before it is measured against one record, so
// that a long line that crunches to fit is kept.
constexpr std::size_t max_source_line = std::size_t{64} * 1024;

// The line being assembled: length bytes of text, the last one its zero,
// written as one record (link, number, text) once it fits one. The reader
// fills at most max_source_line bytes and the zero; compaction may need the
// room after them.
struct LineRecord {
    std::uint32_t length;
    std::uint16_t number;
    std::array<std::uint8_t, max_source_line + 1 + remark_growth> text;
};

// The line of the run, filled by the reader and compacted in place.
extern LineRecord current_line;

// a-z become A-Z; every other byte value stays as it is. Looked up, as it
// is asked of nearly every byte of a listing more than once.
inline constexpr std::array<std::uint8_t, 256> upper_case = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return table;
}();

constexpr std::uint8_t upper(std::uint8_t c) {
    return upper_case[c];
}

// The characters that open quoted text, closed by the same character: a
// string, and a remark.
constexpr std::uint8_t double_quote = 34;
constexpr std::uint8_t apostrophe = 39;

constexpr bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace kelm
