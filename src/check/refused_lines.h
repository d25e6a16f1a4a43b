// kelmcheck's whole reading of a listing: the findings of every line
// kelmtok stores, and each line kelmtok refuses as an error, in the words
// kelmtok gives.
#pragma once

#include <cstdio>
#include <vector>

#include "check/listing_check.h"

namespace kelm {

// Reads the listing as kelmtok does, reading on past a refused line, and
// gives every finding in the order of the listing's lines; false when it
// cannot be read.
bool check_listing(std::FILE* input, std::vector<Finding>& findings);

// A refused line as kelmcheck reports it.
Finding refusal_finding(const Refusal& refusal);

}  // namespace kelm
