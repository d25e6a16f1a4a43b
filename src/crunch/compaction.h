// The pass over every finished line: keywords outside quoted text become
// their tokens, and each run of spaces outside quoted text shrinks to one.
#pragma once

#include <cstddef>

// Both are fixed on; the target BASIC lists tokens back as keywords, and
// needs no more than one space to keep words apart.
constexpr bool crunch_keywords = true;
constexpr bool squeeze_spaces = true;

// Compacts the current line in place; it can only get shorter.
void compact_line();
