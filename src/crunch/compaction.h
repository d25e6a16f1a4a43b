// The pass over every finished line, storing it as the machine's BASIC
// stores a typed line: keywords outside quoted text become their tokens, and
// each run of spaces outside quoted text shrinks to one. A statement begun
// with DATA keeps its items as typed up to the next colon outside strings;
// an apostrophe outside strings, DATA and REM text is a remark to the end of
// the line, stored as colon, REM and its token, the rest as typed; ELSE is
// stored after a colon, ? as PRINT, and GOTO read across blanks between its
// letters (GO TO), the only keyword the machine reads so.
#pragma once

#include <cstddef>

namespace kelm {

// Both are fixed on; the target BASIC lists tokens back as keywords, and
// needs no more than one space to keep words apart.
constexpr bool crunch_keywords = true;
constexpr bool squeeze_spaces = true;

// The pass's two places in the current line: it reads at `from` and writes
// each byte back at `to`. Until an apostrophe remark, which takes the rest of
// the line at once, nothing lengthens the line, so `to` never passes `from`,
// and the rest of the line is read as it was stored.
struct LineScan {
    std::size_t from;
    std::size_t to;
};

// If a keyword begins at the read place (GOTO with blanks between its
// letters too), writes its token (for ELSE, colon and token) at the write
// place and moves both past it; false, moving nothing, when none begins
// there.
bool crunch_at(LineScan& scan);

// Compacts the current line in place; only an apostrophe remark makes it
// longer, by remark_growth bytes at most.
void compact_line();

}  // namespace kelm
