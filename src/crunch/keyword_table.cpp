#include "crunch/keyword_table.h"

#include <array>
#include <cstring>

#include "lines/line_collector.h"

namespace {

constexpr std::size_t token_count = std::size(keyword_table);

// The tokens grouped by the first character of their text, in token order
// within each group, so that the first match in a group is the first match
// in the whole table. Group c is tokens[group_start[c] .. group_start[c+1]).
struct KeywordIndex {
    std::array<std::uint8_t, token_count> tokens{};
    std::array<std::uint8_t, 257> group_start{};
};

constexpr KeywordIndex make_index() {
    KeywordIndex index;
    std::size_t next = 0;
    for (std::size_t c = 0; c < 256; ++c) {
        index.group_start[c] = static_cast<std::uint8_t>(next);
        for (std::size_t i = 0; i < token_count; ++i) {
            const std::string_view text = keyword_table[i];
            if (!text.empty() && static_cast<std::uint8_t>(text[0]) == c) {
                index.tokens[next++] = static_cast<std::uint8_t>(i);
            }
        }
    }
    index.group_start[256] = static_cast<std::uint8_t>(next);
    return index;
}

constexpr KeywordIndex keyword_index = make_index();

// Entries are upper case, so only the text's side needs folding.
bool matches_at(const LineRecord& line, std::size_t pos, std::string_view keyword) {
    if (keyword.size() > line.length - pos) {
        return false;
    }
    for (std::size_t k = 0; k < keyword.size(); ++k) {
        if (upper(line.text[pos + k]) != static_cast<std::uint8_t>(keyword[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

void crunch_at(std::size_t pos) {
    LineRecord& line = current_line;
    const std::uint8_t first = upper(line.text[pos]);
    const std::size_t end = keyword_index.group_start[first + 1];
    for (std::size_t g = keyword_index.group_start[first]; g < end; ++g) {
        const std::uint8_t i = keyword_index.tokens[g];
        const std::string_view keyword = keyword_table[i];
        if (matches_at(line, pos, keyword)) {
            line.text[pos] = static_cast<std::uint8_t>(first_token + i);
            const std::size_t removed = keyword.size() - 1;
            std::memmove(&line.text[pos + 1], &line.text[pos + 1 + removed],
                         line.length - pos - 1 - removed);
            line.length = static_cast<std::uint16_t>(line.length - removed);
            return;
        }
    }
}
