// Listings and the findings kelmcheck must give for them, checked the same
// way by each family's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check/listing_check.h"
#include "test_io.h"

namespace kelm {

// A finding expected: the listing's line, its severity and words its message
// must hold.
struct Expected {
    std::uint32_t file_line;
    Severity severity;
    std::string words;
};

struct CheckCase {
    const char* what;
    std::string listing;  // lines end with CR LF
    std::vector<Expected> findings;
};

constexpr Severity E = Severity::error;
constexpr Severity W = Severity::warning;

inline std::vector<Finding> check(const std::string& listing) {
    std::FILE* input = input_holding(listing);
    std::vector<KeptLine> lines;
    EXPECT_TRUE(read_program(input, lines));
    std::fclose(input);
    return check_program(lines);
}

inline void expect_findings(const CheckCase& c) {
    const std::vector<Finding> findings = check(c.listing);
    ASSERT_EQ(findings.size(), c.findings.size()) << c.what << ": " << [&] {
        std::string all;
        for (const Finding& f : findings) {
            all += finding_text("x", f);
        }
        return all;
    }();
    for (std::size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(findings[i].file_line, c.findings[i].file_line) << c.what << " " << i;
        EXPECT_EQ(findings[i].severity, c.findings[i].severity) << c.what << " " << i;
        EXPECT_NE(findings[i].message.find(c.findings[i].words), std::string::npos)
            << c.what << ": " << findings[i].message;
    }
}

template <std::size_t n>
void expect_findings(const CheckCase (&cases)[n]) {
    for (const CheckCase& c : cases) {
        expect_findings(c);
    }
}

}  // namespace kelm
