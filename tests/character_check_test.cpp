// Characters of more than one byte where the machine shows bytes as they
// stand.
#include <gtest/gtest.h>

#include "check_cases.h"

namespace kelm {

namespace {

// clang-format off
const CheckCase character_cases[] = {
    {"two in a string", "10 PRINT \"NA\xC3\x8FVE \xC2\xA3" "5\"\r\n",
     {{1, W, "line 10: \"\xC3\x8F\" is two bytes that the machine shows as graphics blocks"}, {1, W, "\"\xC2\xA3\" is two bytes"}}},
    {"three and four bytes, in DATA", "10 DATA \xE2\x82\xAC,\xF0\x9F\x98\x80\r\n",
     {{1, W, "\"\xE2\x82\xAC\" is three bytes"}, {1, W, "\"\xF0\x9F\x98\x80\" is four bytes"}}},
    {"one finding for a character in a line", "10 PRINT \"\xC3\x8F\xC3\x8F\";\"\xC3\x8F\"\r\n", {{1, W, "is two bytes"}}},
    {"after an apostrophe LIST spells keywords", "10 A=1 '\xC3\x8F\r\n", {{1, W, "\"\xC3\x8F\" is two bytes that the machine's LIST shows as keywords"}}},
    {"single high bytes are graphics on purpose", "10 PRINT \"\x8F\x90\xC3 \xFF\xE2\x82\"\r\n", {}},
    {"overlong and surrogate forms are no characters", "10 PRINT \"\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\"\r\n", {}},
    {"after REM the bytes cannot be told from tokens", "10 REM --PRINT \xC3\x8F\r\n", {{1, W, "ERR after REM is a token"}}},
};
// clang-format on

TEST(Characters, OfMoreThanOneByte) {
    // The number of findings must match as well as their order, so a case with an empty list fails
    // on any finding, and the line holding one character three times passes only with a single
    // finding. A wrong count ends that case alone and the loop goes on to the next. In the first
    // listing the literal is split before the 5, or \xA3 would take it as another hex digit.
    expect_findings(character_cases);
}

}  // namespace

}  // namespace kelm
