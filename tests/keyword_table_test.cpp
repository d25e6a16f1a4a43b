#include "crunch/keyword_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "lines/line_record.h"
#include "test_io.h"

namespace kelm {

namespace {

using namespace std::string_literals;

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

// Every keyword alone on a line is its own token; the apostrophe opens a
// remark instead (see the compaction tests).
TEST(CrunchAt, EveryKeywordAloneBecomesItsToken) {
    for (std::size_t i = 0; i < std::size(keyword_table); ++i) {
        const std::string_view keyword = keyword_table[i];
        if (keyword.empty() || keyword == "'") {
            continue;
        }
        const auto token = static_cast<std::uint8_t>(first_token + i);
        // ELSE is stored after a colon, where a statement starts.
        const std::string stored = keyword == "ELSE" ? std::string{':', static_cast<char>(token)}
                                                     : std::string{static_cast<char>(token)};
        EXPECT_EQ(collect("10 " + std::string(keyword) + "\r\n"),
                  record(static_cast<std::uint16_t>(0x7AEE + stored.size()), 10, stored + '\0'))
            << keyword;
    }
}

// The plain walk of the table in token order, which the lookup must agree
// with for every text.
std::uint8_t reference_find_keyword(const std::string& text) {
    for (std::size_t i = 0; i < std::size(keyword_table); ++i) {
        const std::string_view keyword = keyword_table[i];
        if (keyword.empty() || keyword.size() > text.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t k = 0; k < keyword.size() && same; ++k) {
            same =
                upper(static_cast<std::uint8_t>(text[k])) == static_cast<std::uint8_t>(keyword[k]);
        }
        if (same) {
            return static_cast<std::uint8_t>(first_token + i);
        }
    }
    return 0;
}

TEST(FindKeyword, AgreesWithAPlainWalkOfTheTable) {
    const std::string alphabet = "ABCDEFGILMNOPRSTUVXYZ$(+-*/^<>='\"0 abcdefinoprst";
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> size(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string text(size(random), ' ');
        for (char& c : text) {
            c = alphabet[pick(random)];
        }
        const std::uint8_t found =
            find_keyword(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        ASSERT_EQ(found, reference_find_keyword(text)) << text;
    }
}

}  // namespace

}  // namespace kelm
