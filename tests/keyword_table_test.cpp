#include "crunch/keyword_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "lines/line_collector.h"
#include "test_io.h"

namespace {

using namespace std::string_literals;

void set_line(std::string_view text) {
    current_line.length = static_cast<std::uint16_t>(text.size());
    std::memcpy(current_line.text.data(), text.data(), text.size());
}

std::string line_text() {
    return {current_line.text.begin(), current_line.text.begin() + current_line.length};
}

// The first entry of every row, and the entries the format names, with their
// tokens as the machine has them.
TEST(KeywordTable, TokensStandWhereTheMachineHasThem) {
    const std::pair<std::uint8_t, std::string_view> known[] = {
        {0x80, "END"},   {0x88, "DATA"},   {0x90, "RESTORE"}, {0x93, "REM"},   {0x98, "VERIFY"},
        {0xA0, "OUT"},   {0xA8, "MERGE"},  {0xB0, "DEF"},     {0xB2, "PRINT"}, {0xB8, "CLEAR"},
        {0xBC, "TAB("},  {0xC0, "VARPTR"}, {0xC8, "MEM"},     {0xCD, "+"},     {0xD0, "/"},
        {0xD6, "<"},     {0xD8, "INT"},    {0xE0, "EXP"},     {0xE8, "CVD"},   {0xF0, "CSNG"},
        {0xF8, "LEFT$"}, {0xFA, "MID$"},   {0xFB, "'"},
    };
    for (const auto& [token, text] : known) {
        EXPECT_EQ(token_text(token), text) << std::hex << int(token);
    }
    for (std::uint8_t empty : {0x85, 0xFC, 0xFD, 0xFE, 0xFF}) {
        EXPECT_TRUE(token_text(empty).empty()) << std::hex << int(empty);
    }
    EXPECT_TRUE(token_text('A').empty());
}

// Why the earliest match is also the longest.
TEST(KeywordTable, NoEntryIsAPrefixOfALaterOne) {
    for (std::size_t i = 0; i < std::size(keyword_table); ++i) {
        for (std::size_t j = i + 1; j < std::size(keyword_table); ++j) {
            if (!keyword_table[i].empty()) {
                EXPECT_NE(keyword_table[j].substr(0, keyword_table[i].size()), keyword_table[i])
                    << keyword_table[i] << " before " << keyword_table[j];
            }
        }
    }
}

struct CrunchCase {
    std::string text;
    std::size_t pos;
    std::string crunched;
};

const CrunchCase crunch_cases[] = {
    {"PRINT\0"s, 0, "\xB2\0"s},
    {"print\0"s, 0, "\xB2\0"s},  // case of letters does not matter
    {"APRINTB\0"s, 1,
     "A\xB2"
     "B\0"s},  // the tail moves up
    {"SCORE\0"s, 2,
     "SC\xD3"
     "E\0"s},                     // OR hides in SCORE
    {"STOP\0"s, 0, "\x94\0"s},    // STOP, not ST and TO
    {"DEFINT\0"s, 0, "\x99\0"s},  // DEFINT before DEF
    {"DEFX\0"s, 0, "\xB0X\0"s},
    {"INPUT\0"s, 0, "\x89\0"s},  // INPUT before INP
    {"INPX\0"s, 0, "\xDBX\0"s},
    {"STRING$\0"s, 0, "\xC4\0"s},  // STRING$ before STR$
    {"STR$\0"s, 0, "\xF4\0"s},
    {"GOTO\0"s, 0, "\x8D\0"s},
    {"GOSUB\0"s, 0, "\x91\0"s},
    {"TAB(\0"s, 0, "\xBC\0"s},
    {"TAB \0"s, 0, "TAB \0"s},  // only with its parenthesis
    {"=\0"s, 0, "\xD5\0"s},
    {"ABC\0"s, 0, "ABC\0"s},        // no keyword here
    {"\xB2\0"s, 0, "\xB2\0"s},      // a token matches nothing
    {"\xE9ND\0"s, 0, "\xE9ND\0"s},  // high bytes are not letters
    {"PRIN"s, 0, "PRIN"s},          // past the line's end
};

TEST(CrunchAt, ReplacesTheKeywordAtPos) {
    for (const CrunchCase& c : crunch_cases) {
        set_line(c.text);
        crunch_at(c.pos);
        EXPECT_EQ(line_text(), c.crunched) << c.text;
    }
}

TEST(CrunchAt, StopsAtTheLineLength) {
    // The bytes past the length spell PRINT, but are no longer the line's.
    set_line("PRINT"s);
    current_line.length = 4;
    crunch_at(0);
    EXPECT_EQ(line_text(), "PRIN");
}

// Every keyword alone on a line is its own token; the apostrophe opens a
// remark instead (see the compaction tests).
TEST(CrunchAt, EveryKeywordAloneBecomesItsToken) {
    for (std::size_t i = 0; i < std::size(keyword_table); ++i) {
        const std::string_view keyword = keyword_table[i];
        if (keyword.empty() || keyword == "'") {
            continue;
        }
        const auto token = static_cast<std::uint8_t>(first_token + i);
        EXPECT_EQ(collect("10 " + std::string(keyword) + "\r\n"),
                  record(0x7AEF, 10, std::string{static_cast<char>(token), '\0'}))
            << keyword;
    }
}

// The plain walk of the table in token order, which the lookup must agree
// with for every text.
void reference_crunch_at(std::size_t pos) {
    LineRecord& line = current_line;
    for (std::size_t i = 0; i < std::size(keyword_table); ++i) {
        const std::string_view keyword = keyword_table[i];
        if (keyword.empty() || keyword.size() > line.length - pos) {
            continue;
        }
        bool same = true;
        for (std::size_t k = 0; k < keyword.size() && same; ++k) {
            same = upper(line.text[pos + k]) == static_cast<std::uint8_t>(keyword[k]);
        }
        if (same) {
            line.text[pos] = static_cast<std::uint8_t>(first_token + i);
            std::memmove(&line.text[pos + 1], &line.text[pos + keyword.size()],
                         line.length - pos - keyword.size());
            line.length = static_cast<std::uint16_t>(line.length - (keyword.size() - 1));
            return;
        }
    }
}

TEST(CrunchAt, AgreesWithAPlainWalkOfTheTable) {
    const std::string alphabet = "ABCDEFGILMNOPRSTUVXYZ$(+-*/^<>='\"0 abcdefinoprst";
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> size(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string text(size(random), ' ');
        for (char& c : text) {
            c = alphabet[pick(random)];
        }
        const std::size_t pos = pick(random) % text.size();
        set_line(text);
        reference_crunch_at(pos);
        const std::string expected = line_text();
        set_line(text);
        crunch_at(pos);
        ASSERT_EQ(line_text(), expected) << text << " at " << pos;
    }
}

}  // namespace
