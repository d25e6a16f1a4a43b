#include "crunch/keyword_table.h"

#include <array>
#include <cstring>

#include "lines/line_collector.h"

namespace {

constexpr std::size_t token_count = std::size(keyword_table);

// The tokens grouped by the first character of their text, in token order
// within each group, so that the first match in a group is the first match
// in the whole table. Group c is tokens[group_start[c] .. group_start[c+1]).
// Most places in a line begin no keyword at all; the pairs of first and
// second characters that can begin one tell them apart at a glance (a
// second character of 0 stands for the end of the line). Within a group
// each entry's second character (0 for a keyword of one) turns most entries
// away before their text is looked at.
struct KeywordIndex {
    std::array<std::uint8_t, token_count> tokens{};
    std::array<std::uint8_t, token_count> seconds{};
    std::array<std::uint8_t, 257> group_start{};
    std::array<std::array<bool, 256>, 256> pairs{};

    constexpr void allow_pair(std::size_t first, std::size_t second) {
        pairs[first][second] = true;
    }
    [[nodiscard]] constexpr bool may_begin(std::uint8_t first, std::uint8_t second) const {
        return pairs[first][second];
    }
};

constexpr KeywordIndex make_index() {
    KeywordIndex index;
    for (const std::string_view text : keyword_table) {
        if (text.size() == 1) {
            for (std::size_t second = 0; second < 256; ++second) {
                index.allow_pair(static_cast<std::uint8_t>(text[0]), second);
            }
        } else if (text.size() > 1) {
            index.allow_pair(static_cast<std::uint8_t>(text[0]),
                             static_cast<std::uint8_t>(text[1]));
        }
    }
    std::size_t next = 0;
    for (std::size_t c = 0; c < 256; ++c) {
        index.group_start[c] = static_cast<std::uint8_t>(next);
        for (std::size_t i = 0; i < token_count; ++i) {
            const std::string_view text = keyword_table[i];
            if (!text.empty() && static_cast<std::uint8_t>(text[0]) == c) {
                index.seconds[next] = text.size() > 1 ? static_cast<std::uint8_t>(text[1]) : 0;
                index.tokens[next++] = static_cast<std::uint8_t>(i);
            }
        }
    }
    index.group_start[256] = static_cast<std::uint8_t>(next);
    return index;
}

constexpr KeywordIndex keyword_index = make_index();

}  // namespace

std::uint8_t find_keyword(const std::uint8_t* text, std::size_t available) {
    const std::uint8_t first = upper(text[0]);
    const std::uint8_t second = available > 1 ? upper(text[1]) : 0;
    if (!keyword_index.may_begin(first, second)) {
        return 0;
    }
    const std::size_t end = keyword_index.group_start[first + 1];
    for (std::size_t g = keyword_index.group_start[first]; g < end; ++g) {
        const std::uint8_t i = keyword_index.tokens[g];
        if (keyword_index.seconds[g] == 0) {
            return static_cast<std::uint8_t>(first_token + i);  // a keyword of one character
        }
        if (keyword_index.seconds[g] != second) {
            continue;
        }
        const std::string_view keyword = keyword_table[i];
        if (keyword.size() > available) {
            continue;
        }
        // Entries are upper case, so only the text's side needs folding.
        std::size_t k = 2;
        while (k < keyword.size() && upper(text[k]) == static_cast<std::uint8_t>(keyword[k])) {
            ++k;
        }
        if (k == keyword.size()) {
            return static_cast<std::uint8_t>(first_token + i);
        }
    }
    return 0;
}

void crunch_at(std::size_t pos) {
    LineRecord& line = current_line;
    const std::uint8_t token = find_keyword(&line.text[pos], line.length - pos);
    if (token == 0) {
        return;
    }
    // The keyword's first byte becomes the token; the rest of the line moves
    // up over its other bytes.
    line.text[pos] = token;
    const std::size_t removed = token_text(token).size() - 1;
    std::memmove(&line.text[pos + 1], &line.text[pos + 1 + removed],
                 line.length - pos - 1 - removed);
    line.length = static_cast<std::uint16_t>(line.length - removed);
}
