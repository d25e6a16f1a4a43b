// kelmcheck's rules: what the machine will do with a listing typed at its
// prompt, and with kelmtok's image of it, where the two differ or where the
// machine cannot take the listing as it stands. The listing is read as
// kelmtok reads it, and each record is looked at as the machine stores it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lines/line_collector.h"

namespace kelm {

enum class Severity : std::uint8_t {
    warning,  // the image runs as the listing means, but the machine cannot take it typed
    error,    // the program stops, or does something else, on the machine
};

struct Finding {
    std::uint32_t file_line;   // the listing's line, from 1
    std::uint16_t basic_line;  // the BASIC line number the record gets
    Severity severity;
    std::string message;  // names the BASIC line and quotes the part concerned
};

// Reads the listing as kelmtok does, every record with where it came from;
// false when it cannot be read.
bool read_program(std::FILE* input, std::vector<KeptLine>& lines);

// Every finding of the program, in the order of the listing's lines.
std::vector<Finding> check_program(const std::vector<KeptLine>& lines);

// The finding as compilers write theirs, FILE:LINE: warning: MESSAGE, and a
// line end.
std::string finding_text(const std::string& file_name, const Finding& finding);

bool has_error(const std::vector<Finding>& findings);

}  // namespace kelm
