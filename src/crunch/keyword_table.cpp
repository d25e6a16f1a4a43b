#include "crunch/keyword_table.h"

#include <array>
#include <cstring>

#include "lines/line_record.h"

namespace kelm {

namespace {

constexpr std::size_t token_count = std::size(keyword_table);

// The tokens grouped by the first two characters of their text, in token
// order within each group, so that the first match in a group is the first
// match in the whole table. A keyword of one character is grouped under its
// character followed by anything (a second character of 0 also stands for
// the end of the line); no other keyword begins with such a character.
// group_of[first][second] is the group's number, 0 where no keyword begins
// so, which turns most places of a line away at a glance; group g holds
// tokens[group_start[g] .. group_start[g + 1]).
struct KeywordIndex {
    std::array<std::array<std::uint8_t, 256>, 256> group_of{};
    std::array<std::uint8_t, token_count + 2> group_start{};
    std::array<std::uint8_t, token_count> tokens{};
    bool one_character_keywords_stand_alone = true;
};

constexpr KeywordIndex make_index() {
    KeywordIndex index;
    std::array<bool, 256> begins_one_character_keyword{};
    std::array<bool, 256> begins_longer_keyword{};
    std::size_t groups = 0;
    for (const std::string_view text : keyword_table) {
        if (text.empty()) {
            continue;
        }
        const auto first = static_cast<std::uint8_t>(text[0]);
        if (text.size() == 1) {
            begins_one_character_keyword[first] = true;
            ++groups;
            for (auto& group : index.group_of[first]) {
                group = static_cast<std::uint8_t>(groups);
            }
        } else {
            begins_longer_keyword[first] = true;
            auto& group = index.group_of[first][static_cast<std::uint8_t>(text[1])];
            if (group == 0) {
                group = static_cast<std::uint8_t>(++groups);
            }
        }
    }
    for (std::size_t c = 0; c < 256; ++c) {
        if (begins_one_character_keyword[c] && begins_longer_keyword[c]) {
            index.one_character_keywords_stand_alone = false;
        }
    }
    std::size_t next = 0;
    for (std::size_t g = 1; g <= groups; ++g) {
        index.group_start[g] = static_cast<std::uint8_t>(next);
        for (std::size_t i = 0; i < token_count; ++i) {
            const std::string_view text = keyword_table[i];
            if (text.empty()) {
                continue;
            }
            const auto second = text.size() > 1 ? static_cast<std::uint8_t>(text[1]) : 0;
            if (index.group_of[static_cast<std::uint8_t>(text[0])][second] == g) {
                index.tokens[next++] = static_cast<std::uint8_t>(i);
            }
        }
    }
    index.group_start[groups + 1] = static_cast<std::uint8_t>(next);
    return index;
}

constexpr KeywordIndex keyword_index = make_index();
static_assert(keyword_index.one_character_keywords_stand_alone,
              "a keyword of one character must be the only one to begin with it");

}  // namespace

std::uint8_t find_keyword(const std::uint8_t* text, std::size_t available) {
    const std::uint8_t first = upper(text[0]);
    const std::uint8_t second = available > 1 ? upper(text[1]) : 0;
    const std::size_t group = keyword_index.group_of[first][second];
    if (group == 0) {
        return 0;
    }
    const std::size_t end = keyword_index.group_start[group + 1];
    for (std::size_t g = keyword_index.group_start[group]; g < end; ++g) {
        const std::uint8_t i = keyword_index.tokens[g];
        const std::string_view keyword = keyword_table[i];
        if (keyword.size() > available) {
            continue;
        }
        // The group vouches for the first two characters. Entries are upper
        // case, so only the text's side needs folding.
        std::size_t k = keyword.size() == 1 ? 1 : 2;
        while (k < keyword.size() && upper(text[k]) == static_cast<std::uint8_t>(keyword[k])) {
            ++k;
        }
        if (k == keyword.size()) {
            return static_cast<std::uint8_t>(first_token + i);
        }
    }
    return 0;
}

}  // namespace kelm
