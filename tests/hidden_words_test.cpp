/*
 * Checks the table of hidden words from two sides: which token bytes hidden_word knows, over all
 * 256 values, and which kind the entries of hidden_words have. A byte that is no hidden word gives
 * a null pointer.
 */
#include "check/hidden_words.h"

#include <gtest/gtest.h>

namespace kelm {

namespace {

// The tokens whose names the machine leaves blank, as ranges of token values.
TEST(HiddenWords, AreTheTokensTheMachineLeavesBlank) {
    const std::pair<int, int> ranges[] = {{0x86, 0x86}, {0x99, 0x9B}, {0x9F, 0x9F}, {0xA1, 0xAE},
                                          {0xB0, 0xB0}, {0xB6, 0xB7}, {0xBE, 0xBE}, {0xC0, 0xC0},
                                          {0xC2, 0xC5}, {0xC7, 0xC8}, {0xDA, 0xDA}, {0xDC, 0xDC},
                                          {0xE6, 0xF2}};
    std::size_t count = 0;
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        bool in_range = false;
        for (const auto& [low, high] : ranges) {
            in_range = in_range || (byte >= low && byte <= high);
        }
        EXPECT_EQ(hidden_word(static_cast<std::uint8_t>(byte)) != nullptr, in_range) << byte;
        count += in_range ? 1 : 0;
    }
    EXPECT_EQ(count, 45U);
}

TEST(HiddenWords, KindsAsTheMachineRunsThem) {
    for (const char* word : {"ON", "RANDOM", "DEFINT", "DEFSNG", "DEFDBL", "RESUME", "STRING$",
                             "MEM", "FRE", "POS", "FIX", "CINT", "CSNG", "CDBL", "ERR", "ERL"}) {
        // Without this flag a word absent from the table would pass, as no comparison would run
        // for it.
        bool found = false;
        for (const HiddenWord& hidden : hidden_words) {
            if (hidden.text == word) {
                found = true;
                EXPECT_EQ(hidden.kind, HiddenKind::runs) << word;
            }
        }
        EXPECT_TRUE(found) << word;
    }
    std::size_t disk = 0;
    for (const HiddenWord& hidden : hidden_words) {
        disk += hidden.kind == HiddenKind::disk ? 1 : 0;
    }
    EXPECT_EQ(disk, 25U);
    // The pointer is used unchecked: 0xC0 and 0xAE both lie in the ranges tested above.
    EXPECT_EQ(hidden_word(0xC0)->kind, HiddenKind::own_way);  // VARPTR
    EXPECT_EQ(hidden_word(0xAE)->kind, HiddenKind::own_way);  // SYSTEM
}

}  // namespace

}  // namespace kelm
