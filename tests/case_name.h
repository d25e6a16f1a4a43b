// Names table-driven test cases after their description.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kelm {

// For a case type with a `what` text: its letters and digits, the rest
// turned into underscores, as GoogleTest wants a case's name.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char* c = info.param.what; *c != 0; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
        }
        return name;
    }
};

}  // namespace kelm
