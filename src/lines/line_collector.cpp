#include "lines/line_collector.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "crunch/compaction.h"

namespace kelm {

std::uint32_t line_counter;
std::uint16_t line_address;
bool at_line_start;
std::uint8_t quote_char;
bool line_number_pending;
std::vector<KeptLine>* kept_lines = nullptr;
std::uint32_t source_line;
Refusal last_refusal;
std::vector<Refusal>* kept_refusals = nullptr;

namespace {

constexpr std::array<std::uint8_t, 3> byte_order_mark = {0xEF, 0xBB, 0xBF};

// The line being collected is refused: nothing more of it is stored, and
// its line end drops it (the checker reads on).
bool line_refused;
// The number of the line as written, for the refusal of one too large.
std::uint32_t number_value;
std::string number_digits;
constexpr std::size_t digits_shown = 20;

// The listing is read in blocks and handed to the reader one byte at a time.
std::array<std::uint8_t, std::size_t{64} * 1024> input_block;
std::size_t input_pos;
std::size_t input_end;
bool input_failed;

// Makes sure the block holds an unread byte; false at the end of the input
// or on a read error, which input_failed then tells apart.
bool fill_block(std::FILE* input) {
    if (input_pos == input_end) {
        input_pos = 0;
        input_end = std::fread(input_block.data(), 1, input_block.size(), input);
        if (input_end == 0) {
            input_failed = std::ferror(input) != 0;
            return false;
        }
    }
    return true;
}

// Fetches the next input byte; false at the end of the input.
bool next_byte(std::FILE* input, std::uint8_t& c) {
    if (!fill_block(input)) {
        return false;
    }
    c = input_block[input_pos++];
    return true;
}

// Whether the next input byte, not yet taken, is c.
bool next_is(std::FILE* input, std::uint8_t c) {
    return fill_block(input) && input_block[input_pos] == c;
}

// Passes over a byte-order mark at the start of the input. The first block
// holds the whole mark unless the input is shorter than one.
void skip_byte_order_mark(std::FILE* input) {
    if (fill_block(input) && input_end - input_pos >= byte_order_mark.size() &&
        std::equal(byte_order_mark.begin(), byte_order_mark.end(), &input_block[input_pos])) {
        input_pos += byte_order_mark.size();
    }
}

// Whether an LF just read ends the line: one with a CR right after it is
// part of that CR's line end instead (and one right after a CR never gets
// here, see after_carriage_return).
bool line_feed_ends_line(std::FILE* input) {
    return !next_is(input, carriage_return);
}

// A CR takes an LF right after it along: CR LF is one line end.
void after_carriage_return(std::FILE* input) {
    if (next_is(input, line_feed)) {
        ++input_pos;
    }
}

// Refuses the line being collected. The converter stops there; the checker
// keeps the refusal (the first of the line only) and reads on, storing
// nothing more of the line.
SourceStatus refuse(Refusal refusal) {
    if (kept_refusals == nullptr) {
        last_refusal = std::move(refusal);
        return SourceStatus::refused;
    }
    if (!line_refused) {
        kept_refusals->push_back(std::move(refusal));
    }
    line_refused = true;
    return SourceStatus::ok;
}

// For a run of bytes that the reader stores one by one without acting on
// them, the byte stored for each input byte (its upper case), or 0 for a byte
// that ends the run: one of a class the reader acts on there, the byte that
// closes the quoted run, and a zero byte, for the zero-after-zero rule. quote
// is as quote_char: 0 outside a quoted run.
using RunTable = std::array<std::uint8_t, 256>;

constexpr RunTable make_run_table(std::uint8_t quote) {
    RunTable table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const ByteClass outside = byte_class[c];
        const ByteClass in_run = quote == 0 ? outside : quoted_class(outside);
        const bool copied = in_run == ByteClass::text && c != quote && c != 0;
        table[c] = copied ? upper(static_cast<std::uint8_t>(c)) : 0;
    }
    return table;
}

constexpr RunTable plain_run = make_run_table(0);
constexpr RunTable double_quoted_run = make_run_table(double_quote);
constexpr RunTable apostrophe_run = make_run_table(apostrophe);
constexpr RunTable semicolon_run = make_run_table(carriage_return);

const RunTable& run_table() {
    switch (quote_char) {
        case 0:
            return plain_run;
        case double_quote:
            return double_quoted_run;
        case apostrophe:
            return apostrophe_run;
        default:
            return semicolon_run;
    }
}

// Stores the run of bytes that follows in the input block as the reader
// would, byte by byte; stops where the line is full, which append_byte
// refuses.
void copy_run() {
    LineRecord& line = current_line;
    if (line_refused) {
        return;  // read byte by byte, storing nothing
    }
    const RunTable& stored_as = run_table();
    const std::size_t room = std::min(max_source_line - line.length, input_end - input_pos);
    const std::uint8_t* from = &input_block[input_pos];
    std::uint8_t* to = &line.text[line.length];
    std::size_t k = 0;
    while (k < room) {
        const std::uint8_t b = stored_as[from[k]];
        if (b == 0) {
            break;
        }
        to[k++] = b;
    }
    line.length = static_cast<std::uint32_t>(line.length + k);
    input_pos += k;
}

// What CR does: the line gets its terminating zero and is written.
SourceStatus end_line(std::FILE* output) {
    const SourceStatus stored = append_byte(0);
    return stored != SourceStatus::ok ? stored : finish_line(output);
}

// A line end read (a Ctrl-Z ends a record, not a line of the file), inside a
// quoted run or not: the run ends with the line.
SourceStatus end_of_line(std::FILE* output, bool file_line_end = true) {
    quote_char = 0;
    at_line_start = true;
    const SourceStatus status = end_line(output);
    if (file_line_end) {
        ++source_line;
    }
    return status;
}

void take_digit(std::uint8_t digit) {
    // Saturates far above any line number: a refused number is shown by its
    // digits.
    constexpr std::uint32_t value_limit = 999999999;
    number_value = std::min<std::uint32_t>(number_value * 10 + (digit - '0'), value_limit);
    if (number_digits.size() < digits_shown + 1 && !(number_digits.empty() && digit == '0')) {
        number_digits += static_cast<char>(digit);
    }
}

// Takes the digits of a line number, the first one in c. Leaves in c the byte
// that follows the number, or the one after it when that is a space (the
// space that separates number and text is not part of the text). False when
// the input ends first.
bool read_line_number(std::FILE* input, std::uint8_t& c) {
    number_value = 0;
    number_digits.clear();
    take_digit(c);
    line_number_pending = true;
    bool more = false;
    while ((more = next_byte(input, c)) && is_digit(c)) {
        take_digit(c);
    }
    line_counter = number_value;
    if (more && c == ' ') {
        more = next_byte(input, c);
    }
    return more;
}

// A number above 65535 would be stored wrapped, as another line.
SourceStatus check_line_number() {
    if (line_counter <= highest_line_number) {
        return SourceStatus::ok;
    }
    std::string digits = number_digits.substr(0, digits_shown);
    if (number_digits.size() > digits_shown) {
        digits += "...";
    }
    return refuse({RefusalKind::number_too_large, source_line, line_counter, 0, digits});
}

// Zero bytes from here to the end of the input, where no line has begun:
// padding, taken; false, taking none, when another byte follows them (only
// the block at hand is looked at until it holds zeros alone).
bool only_padding_follows(std::FILE* input) {
    while (fill_block(input)) {
        const std::uint8_t* from = &input_block[input_pos];
        const std::uint8_t* end = &input_block[input_end];
        if (std::find_if(from, end, [](std::uint8_t b) { return b != 0; }) != end) {
            return false;
        }
        input_pos = input_end;
    }
    return true;
}

// A zero byte read: inside a line it would end the line early once loaded.
SourceStatus read_zero(std::FILE* input) {
    const bool line_begun = current_line.length > 0 || line_number_pending || quote_char != 0 ||
                            !at_line_start || line_refused;
    if (!line_begun && only_padding_follows(input)) {
        return SourceStatus::ok;
    }
    at_line_start = false;
    return refuse({RefusalKind::zero_byte, source_line, line_counter, 0, {}});
}

// A byte inside a quoted run is kept as it is, upper-cased; only a line end
// ends the line there.
SourceStatus read_quoted(std::FILE* input, std::FILE* output, std::uint8_t c) {
    switch (quoted_class(byte_class[c])) {
        case ByteClass::carriage_return:
            after_carriage_return(input);
            return end_of_line(output);
        case ByteClass::line_feed:
            if (line_feed_ends_line(input)) {
                return end_of_line(output);
            }
            return SourceStatus::ok;  // the CR after it ends the line
        default:
            break;
    }
    const SourceStatus stored = append_byte(upper(c));
    if (c == quote_char) {
        quote_char = 0;
    }
    return stored;
}

// A byte outside a quoted run, after any line number.
SourceStatus read_plain(std::FILE* input, std::FILE* output, std::uint8_t c) {
    switch (byte_class[c]) {
        case ByteClass::tab:
            do {
                const SourceStatus stored = append_byte(' ');
                if (stored != SourceStatus::ok) {
                    return stored;
                }
            } while (!line_refused && current_line.length % 8 != 0);
            return SourceStatus::ok;
        case ByteClass::line_feed:
            if (line_feed_ends_line(input)) {
                return end_of_line(output);
            }
            return SourceStatus::ok;  // the CR after it ends the line
        case ByteClass::carriage_return:
            after_carriage_return(input);
            return end_of_line(output);
        case ByteClass::ctrl_z:
            return end_of_line(output, false);
        case ByteClass::quote:  // a string or a remark, up to the same quote
            quote_char = c;
            return append_byte(c);
        case ByteClass::semicolon:  // quoted up to the line end
            quote_char = carriage_return;
            return append_byte(c);
        case ByteClass::text:
            break;
    }
    return append_byte(upper(c));
}

constexpr bool is_blank(std::uint8_t c) {
    return c == ' ' || c == tab;
}

// A byte at the start of a line, outside a quoted run: blanks are stored
// as any, but digits after them still begin the line number, and the
// blanks then go.
SourceStatus read_line_start(std::FILE* input, std::FILE* output, std::uint8_t& c, bool& ended) {
    if (is_blank(c)) {
        return read_plain(input, output, c);  // still at the line's start
    }
    at_line_start = false;
    if (is_digit(c)) {
        current_line.length = 0;
        if (!read_line_number(input, c)) {
            ended = true;
            return check_line_number();
        }
        const SourceStatus checked = check_line_number();
        if (checked != SourceStatus::ok) {
            return checked;
        }
        if (c == 0) {
            return read_zero(input);
        }
    }
    return read_plain(input, output, c);
}

// Feeds every byte of the input to the reader.
SourceStatus collect_lines(std::FILE* input, std::FILE* output) {
    input_pos = 0;
    input_end = 0;
    input_failed = false;
    skip_byte_order_mark(input);
    std::uint8_t c = 0;
    bool ended = false;
    while (!ended && next_byte(input, c)) {
        SourceStatus status = SourceStatus::ok;
        if (c == 0) {
            status = read_zero(input);
        } else if (quote_char != 0) {
            status = read_quoted(input, output, c);
        } else if (at_line_start) {
            status = read_line_start(input, output, c, ended);
        } else {
            status = read_plain(input, output, c);
        }
        if (status != SourceStatus::ok) {
            return status;
        }
        if (!ended && (quote_char != 0 || !at_line_start)) {
            copy_run();
        }
    }
    if (input_failed) {
        return SourceStatus::read_failed;
    }
    // A listing saved without a final line end keeps its last line.
    if (current_line.length > 0 || line_number_pending || line_refused) {
        return end_line(output);
    }
    return SourceStatus::ok;
}

}  // namespace

void reset_collector() {
    current_line.length = 0;
    line_counter = 1;
    line_address = load_address;
    at_line_start = true;
    quote_char = 0;
    line_number_pending = false;
    line_refused = false;
    number_value = 0;
    number_digits.clear();
    source_line = 1;
    last_refusal = {};
}

SourceStatus append_byte(std::uint8_t b) {
    LineRecord& line = current_line;
    if (line_refused) {
        return SourceStatus::ok;
    }
    // The line's zero always has room.
    if (b != 0 && line.length >= max_source_line) {
        return refuse({RefusalKind::source_line_too_long, source_line, line_counter, 0, {}});
    }
    line.text[line.length++] = b;
    return SourceStatus::ok;
}

SourceStatus finish_line(std::FILE* output) {
    LineRecord& line = current_line;
    if (line_refused) {
        // Left out, as though stored: the lines after it keep their numbers.
        line_refused = false;
        line.length = 0;
        line_number_pending = false;
        ++line_counter;
        return SourceStatus::ok;
    }
    if (line.length == 0) {
        return SourceStatus::ok;
    }
    const bool blank = line.length == 1 && line.text[0] == 0;
    if (blank) {
        // A line with no text is how BASIC deletes a line; a blank line of
        // the listing is kept as a remark instead.
        constexpr std::array<std::uint8_t, 4> rem = {'R', 'E', 'M', 0};
        std::memcpy(line.text.data(), rem.data(), rem.size());
        line.length = static_cast<std::uint16_t>(rem.size());
    }
    compact_line();
    // Measured as stored, so that a line that crunches to fit is kept; a
    // line split in two records would be two lines, the second numbered as
    // the line after it may be.
    if (line.length > max_text_length) {
        const SourceStatus refused =
            refuse({RefusalKind::too_long, source_line, line_counter, line.length, {}});
        return refused != SourceStatus::ok ? refused : finish_line(output);
    }
    if (line_counter > highest_line_number) {
        const SourceStatus refused =
            refuse({RefusalKind::implied_too_large, source_line, line_counter, 0, {}});
        return refused != SourceStatus::ok ? refused : finish_line(output);
    }
    if (kept_lines != nullptr) {
        kept_lines->push_back({source_line,
                               line_number_pending,
                               blank,
                               static_cast<std::uint16_t>(line_counter),
                               {line.text.begin(), line.text.begin() + line.length}});
    }
    // Reckoned without wrapping: the link of a record that would end past
    // the top of memory, or leave no room there for the end marker, is no
    // address the machine could follow.
    const std::uint32_t link = std::uint32_t{line_address} + record_header_size + line.length;
    if (!program_fits(link)) {
        return SourceStatus::too_large;
    }
    line_address = static_cast<std::uint16_t>(link);
    line.number = static_cast<std::uint16_t>(line_counter++);
    line_number_pending = false;
    const bool written =
        write_record(output, line_address, line.number, line.text.data(), line.length);
    line.length = 0;
    return written ? SourceStatus::ok : SourceStatus::write_failed;
}

SourceStatus read_source(std::FILE* input, std::FILE* output) {
    const SourceStatus status = collect_lines(input, output);
    const bool flushed = flush_records(output);
    return status == SourceStatus::ok && !flushed ? SourceStatus::write_failed : status;
}

}  // namespace kelm
