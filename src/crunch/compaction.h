// The pass over every finished line: keywords outside quoted text become
// their tokens, and each run of spaces outside quoted text shrinks to one.
#pragma once

#include <cstddef>

// Both are fixed on; the target BASIC lists tokens back as keywords, and
// needs no more than one space to keep words apart.
constexpr bool crunch_keywords = true;
constexpr bool squeeze_spaces = true;

// The pass's two places in the current line: it reads at `from` and writes
// each byte back at `to`. Nothing it does lengthens the line, so `to` never
// passes `from`, and the rest of the line is read as it was stored.
struct LineScan {
    std::size_t from;
    std::size_t to;
};

// If a keyword begins at the read place, writes its token at the write place
// and moves both past it; false, moving nothing, when none begins there.
bool crunch_at(LineScan& scan);

// Compacts the current line in place; it can only get shorter.
void compact_line();
