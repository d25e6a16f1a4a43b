#include "crunch/compaction.h"

#include <cstdint>
#include <cstring>

#include "crunch/keyword_table.h"
#include "lines/line_collector.h"

namespace {

constexpr std::uint8_t double_quote = 34;
constexpr std::uint8_t apostrophe = 39;

}  // namespace

void squeeze_at(std::size_t i) {
    LineRecord& line = current_line;
    if (!squeeze_spaces || line.text[i] != ' ') {
        return;
    }
    std::size_t end = i + 1;
    while (end < line.length && line.text[end] == ' ') {
        ++end;
    }
    const std::size_t removed = end - (i + 1);
    if (removed > 0) {
        std::memmove(&line.text[i + 1], &line.text[end], line.length - end);
        line.length = static_cast<std::uint16_t>(line.length - removed);
    }
}

void compact_line() {
    LineRecord& line = current_line;
    // Quoted text is found anew in the stored bytes: a double quote or an
    // apostrophe opens it, the same character closes it. The quote is 0
    // outside, so a zero byte "closes" nothing but itself.
    std::uint8_t quote = 0;
    for (std::size_t i = 0; i < line.length; ++i) {
        const std::uint8_t c = line.text[i];
        if (quote != 0 && c != quote) {
            continue;  // inside quoted text
        }
        if (c == quote) {
            quote = 0;
        } else if (c == double_quote || c == apostrophe) {
            quote = c;
        } else if (crunch_keywords) {
            crunch_at(i);
        }
        squeeze_at(i);
    }
}
