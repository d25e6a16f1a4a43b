/*
 * Builds a BASIC listing line by line until the requested size is reached. Each turn steps a
 * generator with a fixed seed, whose state picks a statement from a table and, where that
 * statement needs one, a target line number.
 */
#include "listing_generator.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kelm {

namespace {

// An entry ending in a space is left open, and generate_listing completes it with a line number.
constexpr std::array<std::string_view, 16> statements = {
    R"(PRINT "YOU HAVE ";S;" POINTS LEFT")",
    "IF X>Y THEN GOTO ",
    "FOR I=1 TO 10: A(I)=INT(RND(1)*100): NEXT I",
    R"(INPUT "YOUR MOVE";M$)",
    R"(A$=MID$(B$,I,1): IF A$=" " THEN )",
    "GOSUB ",
    "REM ** THE PLAYER'S TURN **",
    R"(DATA 1,2,3,4,5,"END")",
    "X=X+DX: Y=Y-DY: IF X<0 OR Y<0 THEN X=0: Y=0",
    R"(PRINT TAB(10);"*";TAB(20);"*")",
    "ON K GOTO ",
    "Q=SQR(ABS(X*X-Y*Y))/2+LEN(N$)",
    R"(print "lower case",    score)",
    "RETURN",
    "POKE 28672,PEEK(28672) AND 254",
    R"(S=S+1: IF S>=100 THEN PRINT "YOU WIN!": END)",
};

}  // namespace

std::string generate_listing(std::size_t size) {
    std::string listing;
    // The loop tests the size before it adds a line, so the last line may run past it; the spare
    // bytes cover that without a reallocation.
    listing.reserve(size + 128);
    std::uint32_t state = 12345;
    unsigned number = 10;
    while (listing.size() < size) {
        // A small linear congruential generator keeps the listing the same
        // from run to run.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, the lowest four after 16, so
        // the index comes from the upper half.
        const std::string_view statement = statements[(state >> 16) % statements.size()];
        listing += std::to_string(number);
        listing += ' ';
        listing += statement;
        if (statement.back() == ' ') {
            // Targets are multiples of 10 from 10 to 9000, so a short listing may jump to lines it
            // does not hold.
            listing += std::to_string(10 * (1 + (state >> 8) % 900));
        }
        listing += "\r\n";
        // After 65520 the number wraps to 0 and counts up by tens again, so long listings repeat
        // their line numbers.
        number = (number + 10) % 65530;
    }
    return listing;
}

}  // namespace kelm
