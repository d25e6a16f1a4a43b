#include "crunch/compaction.h"

#include <cstdint>
#include <cstring>

#include "crunch/keyword_table.h"
#include "lines/line_collector.h"

namespace {

// The spaces that directly follow a space are dropped: reading goes on
// after them.
std::size_t squeeze_at(const std::uint8_t* text, std::size_t from, std::size_t length) {
    while (from < length && text[from] == ' ') {
        ++from;
    }
    return from;
}

}  // namespace

// One scan from the front, copying each byte to where it ends up: a keyword
// becomes its token, a space swallows the spaces that follow it. Neither
// ever lengthens the line, so what is written never overtakes what is still
// to be read, and the rest of the line is read as it was stored.
void compact_line() {
    LineRecord& line = current_line;
    std::uint8_t* const text = line.text.data();
    const std::size_t length = line.length;
    std::size_t from = 0;
    std::size_t to = 0;
    while (from < length) {
        const std::uint8_t c = text[from];
        if (c == double_quote || c == apostrophe) {
            // Quoted text, found anew in the stored bytes: copied as it
            // stands up to the same quote character or the end of the line.
            // A zero byte closes nothing.
            const void* close = std::memchr(text + from + 1, c, length - from - 1);
            const std::size_t end =
                close != nullptr
                    ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - text) + 1
                    : length;
            std::memmove(text + to, text + from, end - from);
            to += end - from;
            from = end;
            continue;
        }
        const std::uint8_t token = crunch_keywords ? find_keyword(text + from, length - from) : 0;
        if (token != 0) {
            text[to++] = token;
            from += token_text(token).size();
            continue;
        }
        text[to++] = c;
        ++from;
        if (squeeze_spaces && c == ' ') {
            from = squeeze_at(text, from, length);
        }
    }
    line.length = static_cast<std::uint16_t>(to);
}
