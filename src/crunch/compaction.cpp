#include "crunch/compaction.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "crunch/keyword_table.h"
#include "lines/line_record.h"

namespace kelm {

static_assert(stored_apostrophe.size() - 1 == remark_growth,
              "the line buffer keeps room for the apostrophe's stored form");

namespace {

// What the bytes at the read place are, as the machine's BASIC reads them
// when it stores a line.
enum class Stretch {
    code,    // keywords crunched, spaces squeezed
    data,    // after DATA up to a colon outside strings: kept as typed
    remark,  // after REM: crunched and squeezed all the same, but no
             // statement starts there, so ? and ' stay as they are
};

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

// Copies one byte; with squeeze set, a space swallows the spaces that
// directly follow it.
void copy_byte(LineScan& scan, bool squeeze) {
    const std::uint8_t* const text = current_line.text.data();
    const std::uint8_t c = text[scan.from++];
    current_line.text[scan.to++] = c;
    if (squeeze && c == ' ') {
        while (scan.from < current_line.length && text[scan.from] == ' ') {
            ++scan.from;
        }
    }
}

// An apostrophe at the read place starts a remark that runs to the end of the
// line as typed: stored as colon, REM and the apostrophe's token, two bytes
// more than were read, which the buffer has room for.
void store_apostrophe_remark(LineScan& scan) {
    std::uint8_t* const text = current_line.text.data();
    const std::size_t rest = current_line.length - scan.from - 1;
    std::memmove(text + scan.to + stored_apostrophe.size(), text + scan.from + 1, rest);
    std::memcpy(text + scan.to, stored_apostrophe.data(), stored_apostrophe.size());
    scan.to += stored_apostrophe.size() + rest;
    scan.from = current_line.length;
}

// The stretch that a byte just stored at the write place leads into.
Stretch after_stored(std::uint8_t stored, Stretch stretch) {
    if (stretch == Stretch::code && stored == data_token) {
        return Stretch::data;
    }
    if (stretch == Stretch::code && stored == rem_token) {
        return Stretch::remark;
    }
    return stretch;
}

constexpr auto goto_initial = static_cast<std::uint8_t>(token_text(goto_token)[0]);

// The number of bytes that spell GOTO from the read place with blanks
// between its letters, as the machine's cruncher reads it (GO TO, G OTO);
// 0 where they do not, or where no blank comes between them, which the table
// finds. No other keyword is read across blanks.

std::size_t spaced_goto_length(const LineScan& scan) {
    const std::uint8_t* const text = current_line.text.data();
    const std::size_t length = current_line.length;
    const std::string_view letters = token_text(goto_token);
    std::size_t at = scan.from;
    for (std::size_t k = 0; k < letters.size(); ++k) {
        if (k > 0) {
            while (at < length && text[at] == ' ') {
                ++at;
            }
        }
        if (at == length || upper(text[at]) != static_cast<std::uint8_t>(letters[k])) {
            return 0;
        }
        ++at;
    }
    const std::size_t spelled = at - scan.from;
    return spelled > letters.size() ? spelled : 0;
}

}  // namespace

bool crunch_at(LineScan& scan) {
    LineRecord& line = current_line;
    std::uint8_t token = find_keyword(&line.text[scan.from], line.length - scan.from);
    std::size_t keyword_length = 0;
    if (token != 0) {
        keyword_length = token_text(token).size();
    } else {
        // No keyword of the table begins where GOTO with blanks does, so
        // the blanks are looked at only where the table finds nothing.
        if (upper(line.text[scan.from]) != goto_initial) {
            return false;  // most places: the rest is asked only after a G
        }
        keyword_length = spaced_goto_length(scan);
        if (keyword_length == 0) {
            return false;
        }
        token = goto_token;
    }
    if (token == else_token) {
        // Shorter than the keyword, so the write place stays behind.
        std::memcpy(&line.text[scan.to], stored_else.data(), stored_else.size());
        scan.to += stored_else.size();
    } else {
        line.text[scan.to++] = token;
    }
    scan.from += keyword_length;
    return true;
}

// One scan from the front, each byte copied to where it ends up.
void compact_line() {
    LineScan scan{0, 0};
    Stretch stretch = Stretch::code;
    while (scan.from < current_line.length) {
        const std::uint8_t c = current_line.text[scan.from];
        switch (stretch) {
            case Stretch::data:
                if (c == double_quote) {  // a string item, colons and all
                    copy_quoted(scan);
                    continue;
                }
                copy_byte(scan, false);
                if (c == colon) {  // the next statement
                    stretch = Stretch::code;
                }
                continue;
            case Stretch::code:
                if (c == apostrophe) {  // a remark to the end of the line
                    store_apostrophe_remark(scan);
                    continue;
                }
                if (c == print_shorthand) {
                    current_line.text[scan.to++] = print_token;
                    ++scan.from;
                    continue;
                }
                break;
            case Stretch::remark:
                break;
        }
        // Code and REM text: strings and apostrophe-quoted text as they
        // stand; keywords and spaces otherwise.
        if (c == double_quote || c == apostrophe) {
            copy_quoted(scan);
        } else if (crunch_keywords && crunch_at(scan)) {
            stretch = after_stored(current_line.text[scan.to - 1], stretch);
        } else {
            copy_byte(scan, squeeze_spaces);
            stretch = after_stored(current_line.text[scan.to - 1], stretch);
        }
    }
    current_line.length = static_cast<std::uint32_t>(scan.to);
}

}  // namespace kelm
