/*
 * Writes machine code as assembler source, with the address and bytes of each code or data line in
 * a comment. After a header with ORG come EQU labels for jump targets that lie inside
 * instructions; then one position runs from the first byte to the last. The marks of the CodeMap
 * decide at each stop whether a decoded instruction or a stretch of data follows, and whether a
 * label goes before it. All output grows in one string, so a line's layout is measured from where
 * that line began.
 */
#include "disasm/assembly_writer.h"

#include <array>
#include <string_view>

#include "disasm/z80_decoder.h"

namespace kelm {

namespace {

// Bounds strings as well as rows of bytes: 40 bytes of plain text become strings of 16, 16 and 8.
constexpr std::size_t row_bytes = 16;
// A printable run this long or longer is written as text.
constexpr std::size_t shortest_text = 4;
// Where a line's comment begins, counting a tab as eight columns.
constexpr std::size_t comment_column = 32;

constexpr std::array<char, 16> hex_digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Writes the highest digit first and keeps leading zeros: 0x1F in four digits is 001F. Bits above
// the requested digits are dropped.
void append_hex(std::string& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += hex_digits[(value >> static_cast<unsigned>(shift)) & 15U];
    }
}

void append_label(std::string& out, std::uint16_t address) {
    out += 'L';
    append_hex(out, address, 4);
}

// Both assemblers read a backslash in a string as an escape.
constexpr bool is_text(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F && byte != '\\';
}

// The line so far, from line_begin, padded to the comment's column; then
// the comment with the address and the bytes.
void append_comment(std::string& out, std::size_t line_begin, std::uint16_t address,
                    const std::uint8_t* bytes, std::size_t count) {
    // For a tab and DEFB 0x00, the tab leads to column 8 and the text to 17, so 15 spaces follow.
    // A line already at column 32 or beyond gets one space.
    std::size_t column = 0;
    for (std::size_t i = line_begin; i < out.size(); ++i) {
        column = out[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    }
    if (column >= comment_column) {
        out += ' ';
    } else {
        out.append(comment_column - column, ' ');
    }
    out += "; ";
    append_hex(out, address, 4);
    out += ' ';
    for (std::size_t i = 0; i < count; ++i) {
        out += ' ';
        append_hex(out, bytes[i], 2);
    }
}

void append_defb(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    out += "\tDEFB ";
    for (std::size_t i = 0; i < count; ++i) {
        out += i == 0 ? "0x" : ",0x";
        append_hex(out, bytes[i], 2);
    }
}

void append_instruction(std::string& out, const CodeMap& map, const Instruction& instruction,
                        std::uint16_t address, const std::uint8_t* bytes) {
    const std::size_t line_begin = out.size();
    const std::string_view text = instruction.spelling();
    // When spelled is unset, the bytes themselves go out for assembly and the text only joins the
    // comment, where a target can stay a plain number.
    if (!instruction.spelled) {
        append_defb(out, bytes, instruction.length);
        append_comment(out, line_begin, address, bytes, instruction.length);
        out += "  ";
        out += instruction.cut_off ? "cut off: " : "";
        out += text;
        if (instruction.has_target) {
            out += "0x";
            append_hex(out, instruction.target, 4);
        }
        out += '\n';
        return;
    }
    out += '\t';
    out += text;
    if (instruction.has_target) {
        if (in_image(map, instruction.target)) {
            append_label(out, instruction.target);
        } else {
            out += "0x";
            append_hex(out, instruction.target, 4);
        }
    }
    append_comment(out, line_begin, address, bytes, instruction.length);
    out += '\n';
}

// How many bytes from data[0] on (at most limit) make one DEFM string: text
// bytes, with no double quote where a single one is, or the other way round.
std::size_t text_run(const std::uint8_t* data, std::size_t limit, char& delimiter) {
    bool double_quote = false;
    bool single_quote = false;
    std::size_t count = 0;
    while (count < limit && is_text(data[count])) {
        // The new flags are kept apart until the byte is accepted. In say "it's" the apostrophe
        // comes after a double quote, so the run stops at 7 bytes and is delimited by single
        // quotes.
        const bool dq = double_quote || data[count] == '"';
        const bool sq = single_quote || data[count] == '\'';
        if (dq && sq) {
            break;
        }
        double_quote = dq;
        single_quote = sq;
        ++count;
    }
    delimiter = double_quote ? '\'' : '"';
    return count;
}

// Writes a stretch of data that holds no instruction and no label after its
// first byte.
void append_data(std::string& out, const std::uint8_t* data, std::size_t size,
                 std::uint16_t address) {
    std::size_t pos = 0;
    char delimiter = '"';
    while (pos < size) {
        const std::size_t line_begin = out.size();
        const std::size_t limit = std::min(row_bytes, size - pos);
        // Sets delimiter afresh for this position; the search further down overwrites it while it
        // looks ahead.
        const std::size_t text = text_run(data + pos, limit, delimiter);
        if (text >= shortest_text) {
            out += "\tDEFM ";
            out += delimiter;
            out.append(reinterpret_cast<const char*>(data + pos), text);
            out += delimiter;
            append_comment(out, line_begin, static_cast<std::uint16_t>(address + pos), data + pos,
                           text);
            out += '\n';
            pos += text;
            continue;
        }
        // A row of bytes, up to where a text run long enough begins.
        std::size_t count = 1;
        // The look-ahead is bounded by the data's end, not the row's, so a run that crosses the
        // row's end is still seen. For a zero byte and then HELLO, count stays 1 and the next
        // round writes the string.
        while (count < limit &&
               text_run(data + pos + count, std::min(shortest_text, size - pos - count),
                        delimiter) < shortest_text) {
            ++count;
        }
        append_defb(out, data + pos, count);
        append_comment(out, line_begin, static_cast<std::uint16_t>(address + pos), data + pos,
                       count);
        out += "  ";
        for (std::size_t i = 0; i < count; ++i) {
            out += is_text(data[pos + i]) ? static_cast<char>(data[pos + i]) : '.';
        }
        out += '\n';
        pos += count;
    }
}

void append_header(std::string& out, const MachineCode& code) {
    out += "; ";
    // A zero byte ends the name. Other bytes that are not text become dots, so a line break in the
    // name cannot end the comment early.
    for (const std::uint8_t c : code.name) {
        if (c == 0) {
            break;
        }
        out += is_text(c) ? static_cast<char>(c) : '.';
    }
    out += "\n; type 0x";
    append_hex(out, code.type, 2);
    out += " (machine code), start 0x";
    append_hex(out, code.start, 4);
    out += ", length ";
    out += std::to_string(code.size);
    out += " bytes, up to 0x";
    append_hex(out, static_cast<unsigned>(code.start + code.size), 4);
    out += "\n\n\tORG 0x";
    append_hex(out, code.start, 4);
    out += '\n';
}

}  // namespace

void append_assembly(const MachineCode& code, std::string& out) {
    append_assembly(code, trace_code(code.data, code.size, code.start), out);
}

// The marks are read by position for each byte up to code.size, so the map has to be traced from
// this same code.
void append_assembly(const MachineCode& code, const CodeMap& map, std::string& out) {
    append_header(out, code);
    const std::vector<std::uint8_t>& marks = map.marks;
    // A target inside an instruction cannot stand at its address: its label
    // is given the address as a value.
    for (std::size_t i = 0; i < code.size; ++i) {
        // The main loop steps over an instruction's later bytes and would never define these
        // labels.
        if ((marks[i] & jump_target) != 0 && (marks[i] & instruction_inside) != 0) {
            const auto address = static_cast<std::uint16_t>(code.start + i);
            append_label(out, address);
            out += ":\tEQU 0x";
            append_hex(out, address, 4);
            out += "\t; inside an instruction\n";
        }
    }
    out += '\n';
    std::size_t pos = 0;
    while (pos < code.size) {
        const auto address = static_cast<std::uint16_t>(code.start + pos);
        if ((marks[pos] & jump_target) != 0) {
            append_label(out, address);
            out += ":\n";
        }
        if ((marks[pos] & instruction_start) != 0) {
            const Instruction instruction =
                decode_instruction(code.data + pos, code.size - pos, address);
            append_instruction(out, map, instruction, address, code.data + pos);
            pos += instruction.length;
            continue;
        }
        // The label of pos is already written, so the search starts one byte later. It stops at
        // the next target as well as the next instruction, since a label has to come before the
        // line of its own byte.
        std::size_t end = pos + 1;
        while (end < code.size && (marks[end] & (instruction_start | jump_target)) == 0) {
            ++end;
        }
        append_data(out, code.data + pos, end - pos, address);
        pos = end;
    }
}

}  // namespace kelm
