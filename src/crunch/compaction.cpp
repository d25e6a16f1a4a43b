#include "crunch/compaction.h"

#include <cstdint>
#include <cstring>

#include "crunch/keyword_table.h"
#include "lines/line_record.h"

namespace {

// Copies quoted text, found anew in the stored bytes, as it stands: from its
// opening quote character up to the same character or the end of the line.
// A zero byte closes nothing.
void copy_quoted(LineScan& scan) {
    std::uint8_t* const text = current_line.text.data();
    const std::size_t length = current_line.length;
    const void* close = std::memchr(text + scan.from + 1, text[scan.from], length - scan.from - 1);
    const std::size_t end =
        close != nullptr
            ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - text) + 1
            : length;
    std::memmove(text + scan.to, text + scan.from, end - scan.from);
    scan.to += end - scan.from;
    scan.from = end;
}

// Copies one byte; a space swallows the spaces that directly follow it.
void copy_byte(LineScan& scan) {
    const std::uint8_t* const text = current_line.text.data();
    const std::uint8_t c = text[scan.from++];
    current_line.text[scan.to++] = c;
    if (squeeze_spaces && c == ' ') {
        while (scan.from < current_line.length && text[scan.from] == ' ') {
            ++scan.from;
        }
    }
}

}  // namespace

bool crunch_at(LineScan& scan) {
    LineRecord& line = current_line;
    const std::uint8_t token = find_keyword(&line.text[scan.from], line.length - scan.from);
    if (token == 0) {
        return false;
    }
    line.text[scan.to++] = token;
    scan.from += token_text(token).size();
    return true;
}

// One scan from the front, each byte copied to where it ends up.
void compact_line() {
    LineScan scan{0, 0};
    while (scan.from < current_line.length) {
        const std::uint8_t c = current_line.text[scan.from];
        if (c == double_quote || c == apostrophe) {
            copy_quoted(scan);
        } else if (!(crunch_keywords && crunch_at(scan))) {
            copy_byte(scan);
        }
    }
    current_line.length = static_cast<std::uint16_t>(scan.to);
}
