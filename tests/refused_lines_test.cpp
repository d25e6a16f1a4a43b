#include "check/refused_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_io.h"

namespace kelm {

namespace {

using namespace std::string_literals;

std::vector<Finding> check(const std::string& listing) {
    std::FILE* input = input_holding(listing);
    std::vector<Finding> findings;
    EXPECT_TRUE(check_listing(input, findings));
    std::fclose(input);
    return findings;
}

// Each refused line is an error at its line of the file, first among that
// line's findings; the other findings come in the order of the lines.
TEST(CheckListing, RefusedLinesAreErrorsInTheirPlace) {
    const std::vector<Finding> findings = check("10 GOTO 99\r\n20 A\0B\r\n65535 GOTO 10\r\nC\r\n"s);
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].file_line, 1u);  // no line 99
    EXPECT_EQ(findings[0].severity, Severity::error);
    EXPECT_EQ(findings[1].file_line, 2u);
    EXPECT_EQ(findings[1].basic_line, 20);
    EXPECT_EQ(findings[1].message,
              "line 20 (line 2 of the file) holds a zero byte (UTF-16 without a byte-order mark?)");
    EXPECT_EQ(findings[2].file_line, 3u);  // above 65529: a warning
    EXPECT_EQ(findings[2].severity, Severity::warning);
    EXPECT_EQ(findings[3].file_line, 4u);
    EXPECT_EQ(findings[3].basic_line, 65535);  // the highest there is
    EXPECT_EQ(findings[3].message, "line 4 of the file would be line 65536");
    EXPECT_EQ(findings[3].severity, Severity::error);
}

TEST(CheckListing, AListingWithoutRefusalsHasTheProgramsFindings) {
    EXPECT_TRUE(check("10 PRINT\r\n20 GOTO 10\r\n").empty());
}

}  // namespace

}  // namespace kelm
