#include "lines/line_collector.h"

#include <algorithm>
#include <cstring>

#include "crunch/compaction.h"

namespace kelm {

std::uint16_t line_counter;
std::uint16_t line_address;
bool at_line_start;
std::uint8_t quote_char;
bool line_number_pending;
std::uint32_t line_number_written;
LineEnds line_ends;
std::vector<KeptLine>* kept_lines = nullptr;
std::uint32_t source_line;

namespace {

constexpr std::array<std::uint8_t, 3> byte_order_mark = {0xEF, 0xBB, 0xBF};

// A record keeps room for its terminating zero: a line is split once it holds
// one byte less than the buffer.
constexpr std::size_t split_length = max_text_length - 1;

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

// Whether an LF just read ends the line, as it does in a Unix listing, where
// an LF with a CR right after it is part of that CR's line end instead (the
// CR takes an LF after it along, see after_carriage_return). The first line end of
// the listing decides which kind it is.
bool line_feed_ends_line(std::FILE* input) {
    const bool before_carriage_return = next_is(input, carriage_return);
    if (line_ends == LineEnds::undecided) {
        line_ends = before_carriage_return ? LineEnds::dos_file : LineEnds::unix_file;
    }
    return line_ends == LineEnds::unix_file && !before_carriage_return;
}

// What a CR just read means for the kind of listing: it decides a listing
// still undecided, and in a Unix listing takes an LF right after it along.
void after_carriage_return(std::FILE* input) {
    if (line_ends == LineEnds::undecided) {
        line_ends = LineEnds::dos_file;
    } else if (line_ends == LineEnds::unix_file && next_is(input, line_feed)) {
        ++input_pos;
    }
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
// would, byte by byte; stops short of a split, which append_byte makes.
void copy_run() {
    LineRecord& line = current_line;
    const RunTable& stored_as = run_table();
    const std::size_t room = std::min(split_length - 1 - line.length, input_end - input_pos);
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
    line.length = static_cast<std::uint16_t>(line.length + k);
    input_pos += k;
}

// What CR does: the line gets its terminating zero and is written.
SourceStatus end_line(std::FILE* output) {
    const SourceStatus stored = append_byte(output, 0);
    return stored != SourceStatus::ok ? stored : finish_line(output);
}

// A line end read, inside a quoted run or not: the run ends with the line.
SourceStatus end_of_line(std::FILE* output) {
    quote_char = 0;
    at_line_start = true;
    return end_line(output);
}

// Takes the digits of a line number, the first one in c. Leaves in c the byte
// that follows the number, or the one after it when that is a space (the
// space that separates number and text is not part of the text). False when
// the input ends first.
bool read_line_number(std::FILE* input, std::uint8_t& c) {
    constexpr std::uint32_t written_limit = 999999;
    line_counter = static_cast<std::uint16_t>(c - '0');
    line_number_written = line_counter;
    line_number_pending = true;
    while (next_byte(input, c)) {
        if (!is_digit(c)) {
            return c != ' ' || next_byte(input, c);
        }
        line_counter = static_cast<std::uint16_t>(line_counter * 10 + (c - '0'));
        line_number_written =
            std::min<std::uint32_t>(line_number_written * 10 + (c - '0'), written_limit);
    }
    return false;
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
            if (line_ends == LineEnds::unix_file) {
                return SourceStatus::ok;  // the CR after it ends the line
            }
            break;
        default:
            break;
    }
    const SourceStatus stored = append_byte(output, upper(c));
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
                const SourceStatus stored = append_byte(output, ' ');
                if (stored != SourceStatus::ok) {
                    return stored;
                }
                // A split leaves the length at 0, so a TAB that fills the
                // line stores nothing in the next record.
            } while (current_line.length % 8 != 0);
            return SourceStatus::ok;
        case ByteClass::line_feed:
            if (line_feed_ends_line(input)) {
                return end_of_line(output);
            }
            at_line_start = true;
            return SourceStatus::ok;
        case ByteClass::carriage_return:
            after_carriage_return(input);
            return end_of_line(output);
        case ByteClass::ctrl_z:
            return end_of_line(output);
        case ByteClass::quote:  // a string or a remark, up to the same quote
            quote_char = c;
            return append_byte(output, c);
        case ByteClass::semicolon:  // quoted up to the line end
            quote_char = carriage_return;
            return append_byte(output, c);
        case ByteClass::text:
            break;
    }
    return append_byte(output, upper(c));
}

// Feeds every byte of the input to the reader.
SourceStatus collect_lines(std::FILE* input, std::FILE* output) {
    input_pos = 0;
    input_end = 0;
    input_failed = false;
    skip_byte_order_mark(input);
    std::uint8_t c = 0;
    bool after_carriage_return_byte = false;
    while (next_byte(input, c)) {
        SourceStatus status = SourceStatus::ok;
        if (quote_char != 0) {
            status = read_quoted(input, output, c);
        } else {
            if (at_line_start) {
                at_line_start = false;
                if (is_digit(c) && !read_line_number(input, c)) {
                    break;
                }
            }
            status = read_plain(input, output, c);
        }
        if (status != SourceStatus::ok) {
            return status;
        }
        // Counted once the line it ends is finished; an LF taken along with
        // a CR is never read here.
        if (c == carriage_return || (c == line_feed && !after_carriage_return_byte)) {
            ++source_line;
        }
        after_carriage_return_byte = c == carriage_return;
        if (quote_char != 0 || !at_line_start) {
            copy_run();
        }
    }
    if (input_failed) {
        return SourceStatus::read_failed;
    }
    // A listing saved without a final line end keeps its last line.
    if (current_line.length > 0 || line_number_pending) {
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
    line_number_written = 0;
    line_ends = LineEnds::undecided;
    source_line = 1;
}

SourceStatus append_byte(std::FILE* output, std::uint8_t b) {
    LineRecord& line = current_line;
    if (b == 0 && line.length > 0 && line.text[line.length - 1] == 0) {
        return SourceStatus::ok;  // a zero byte never directly follows a zero byte
    }
    line.text[line.length++] = b;
    if (line.length == split_length) {
        // The buffer is full: the line ends here with its zero, and the rest
        // of the source line goes on in the next record under the next number.
        if (b != 0) {
            line.text[line.length++] = 0;
        }
        return finish_line(output);
    }
    return SourceStatus::ok;
}

SourceStatus finish_line(std::FILE* output) {
    LineRecord& line = current_line;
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
    if (kept_lines != nullptr) {
        const std::uint32_t written = line_number_pending ? line_number_written : line_counter;
        kept_lines->push_back({source_line,
                               line_number_pending,
                               blank,
                               line_counter,
                               written,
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
    line.number = line_counter++;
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
