#include "lines/line_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "case_name.h"
#include "host_system.h"
#include "test_io.h"

namespace kelm {

namespace {

using namespace std::string_literals;

struct CollectCase {
    const char* what;
    std::string listing;
    Bytes records;
};

// Texts here avoid keyword spellings, except where a case says so, so that
// what is seen is the collector's work. Each link is worked out by hand:
// 0x7AE9, then + 4 + the text length for every record.
const CollectCase collect_cases[] = {
    {"number and the one space after it", "10 ABC\r\n", record(0x7AF1, 10, "ABC\0"s)},
    {"first unnumbered line gets 1", "ABC\r\n", record(0x7AF1, 1, "ABC\0"s)},
    {"unnumbered line follows the previous number", "10 X\r\nY\r\n",
     record(0x7AEF, 10, "X\0"s) + record(0x7AF5, 11, "Y\0"s)},
    {"a second space after the number stays", "10  X\r\n", record(0x7AF0, 10, " X\0"s)},
    {"no space after the number", "10X\r\n", record(0x7AEF, 10, "X\0"s)},
    // An indented listing, as pasted from a web page or a book scan.
    {"blanks before digits are skipped", "10 X\r\n \t 20 Y\r\n",
     record(0x7AEF, 10, "X\0"s) + record(0x7AF5, 20, "Y\0"s)},
    {"blanks before other text stay", "10 X\r\n  Y\r\n",
     record(0x7AEF, 10, "X\0"s) + record(0x7AF6, 11, " Y\0"s)},
    {"a no-break space is no blank",
     "10 X\r\n\xA0"
     "20 Y\r\n",
     record(0x7AEF, 10, "X\0"s) + record(0x7AF9, 11,
                                         "\xA0"
                                         "20 Y\0"s)},
    {"blanks alone on a line stay", "  \r\n", record(0x7AEF, 1, " \0"s)},
    {"blank line becomes REM", "\r\n", record(0x7AEF, 1, "\x93\0"s)},
    {"line of only a number becomes REM", "50\r\n", record(0x7AEF, 50, "\x93\0"s)},
    {"Ctrl-Z after the last line end adds a REM", "10 X\r\n\x1A",
     record(0x7AEF, 10, "X\0"s) + record(0x7AF5, 11, "\x93\0"s)},
    {"Ctrl-Z ends a line", "10 X\x1AY\r\n",
     record(0x7AEF, 10, "X\0"s) + record(0x7AF5, 11, "Y\0"s)},
    {"lower case is upper-cased", "10 abc\r\n", record(0x7AF1, 10, "ABC\0"s)},
    {"lower case in quotes too", "10 \"abc\"\r\n", record(0x7AF3, 10, "\"ABC\"\0"s)},
    {"bytes from 0x80 are kept", "10 \xE9\xFF\r\n", record(0x7AF0, 10, "\xE9\xFF\0"s)},
    {"TAB outside quotes becomes spaces", "10 X\tY\r\n", record(0x7AF1, 10, "X Y\0"s)},
    {"TAB inside quotes is kept", "10 \"\t\"\r\n", record(0x7AF1, 10, "\"\t\"\0"s)},
    {"open quote is closed by CR", "10 \"AB\r\n20 X\r\n",
     record(0x7AF1, 10, "\"AB\0"s) + record(0x7AF7, 20, "X\0"s)},
    {"Ctrl-Z inside quotes is kept", "10 \"A\x1A\"\r\n", record(0x7AF2, 10, "\"A\x1A\"\0"s)},
    {"apostrophe quotes its text, stored as a remark", "10 'a\tb\r\n",
     record(0x7AF4, 10,
            ":\x93\xFB"
            "A\tB\0"s)},
    {"semicolon keeps the rest of the line as it stands", "5 X\r\n10 A;B\tc:x\r\n",
     record(0x7AEF, 5, "X\0"s) + record(0x7AFB, 10, "A;B\tC:X\0"s)},
    {"an LF ends a semicolon's run", "10 A;B\n20 C\r\n",
     record(0x7AF1, 10, "A;B\0"s) + record(0x7AF7, 20, "C\0"s)},
    // Every line end counts, whatever the others in the file.
    {"LF alone ends a line", "10 A\n20 B\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s)},
    {"a stray LF in a CR LF listing ends a line", "10 A\r\n20 B\n30 C\r\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s) + record(0x7AFB, 30, "C\0"s)},
    {"so it does inside a string", "10 A\r\n20 \"B\nC\r\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF6, 20, "\"B\0"s) + record(0x7AFC, 21, "C\0"s)},
    {"CR LF CR LF is two line ends", "10 A\r\n\r\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 11, "\x93\0"s)},
    {"LF CR LF is one line end", "10 A\n\r\n20 B\r\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s)},
    {"a Unix listing that later holds CR LF", "10 A\n20 B\r\n30 C\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s) + record(0x7AFB, 30, "C\0"s)},
    {"in a Unix listing LF ends a string", "10 \"A\n20 B\n",
     record(0x7AF0, 10, "\"A\0"s) + record(0x7AF6, 20, "B\0"s)},
    {"in a Unix listing LF beside CR stores nothing", "10 A\n20 \"B\n\r30 C\n\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF6, 20, "\"B\0"s) + record(0x7AFC, 30, "C\0"s) +
         record(0x7B02, 31, "\x93\0"s)},
    {"an LF CR listing is read as CR LF is", "10 \"A\n\r20 B\n\r",
     record(0x7AF0, 10, "\"A\0"s) + record(0x7AF6, 20, "B\0"s)},
    {"a byte-order mark at the start is no part of the listing",
     "\xEF\xBB\xBF"
     "10 A\r\n",
     record(0x7AEF, 10, "A\0"s)},
    {"a byte-order mark elsewhere is kept", "10 \xEF\xBB\xBF\r\n",
     record(0x7AF1, 10, "\xEF\xBB\xBF\0"s)},
    {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
    {"CR alone ends a line", "10 A\r20 B\r",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s)},
    {"the highest line number", "65535 A\r\n", record(0x7AEF, 65535, "A\0"s)},
    {"leading zeros of a number", "0010 A\r\n", record(0x7AEF, 10, "A\0"s)},
    {"zero bytes after the last line end are padding", "10 A\r\n\0\0\0"s,
     record(0x7AEF, 10, "A\0"s)},
    {"so are they after a Ctrl-Z", "10 A\r\n\x1A\0\0"s,
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 11, "\x93\0"s)},
    {"a file of zero bytes holds no line", "\0\0\0\0"s, {}},
    {"last line without a line end is kept", "10 A\r\n20 B",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s)},
    {"a last number without a line end is kept", "10 A\r\n20",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "\x93\0"s)},
    {"a number and its space at the very end", "10 A\r\n20 ",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "\x93\0"s)},
    {"an open quote at the very end", "10 \"A", record(0x7AF0, 10, "\"A\0"s)},
    {"empty input", "", {}},
    {"LF only: two blank lines", "\n\n",
     record(0x7AEF, 1, "\x93\0"s) + record(0x7AF5, 2, "\x93\0"s)},
};

void PrintTo(const CollectCase& c, std::ostream* os) {
    *os << c.what;
}

class CollectTest : public testing::TestWithParam<CollectCase> {};

TEST_P(CollectTest, WritesTheRecords) {
    EXPECT_EQ(collect(GetParam().listing), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(Listings, CollectTest, testing::ValuesIn(collect_cases), CaseName());

// The reader's rules name these bytes; every other value is text, also
// the digits (a line number is read apart), the letters and 0x80 to 0xFF.
TEST(ByteClasses, NameTheBytesTheReaderActsOn) {
    const std::pair<std::uint8_t, ByteClass> cases[] = {
        {'\t', ByteClass::tab},
        {'\n', ByteClass::line_feed},
        {'\r', ByteClass::carriage_return},
        {0x1A, ByteClass::ctrl_z},
        {'"', ByteClass::quote},
        {'\'', ByteClass::quote},
        {';', ByteClass::semicolon},
        {0, ByteClass::text},
        {' ', ByteClass::text},
        {':', ByteClass::text},
        {'7', ByteClass::text},
        {'a', ByteClass::text},
        {0x8D, ByteClass::text},  // CR with the top bit set
        {0xFF, ByteClass::text},
    };
    for (const auto& [byte, expected] : cases) {
        EXPECT_EQ(byte_class[byte], expected) << "byte " << int{byte};
    }
}

// Inside a quoted run only the line ends act.
TEST(ByteClasses, InsideQuotedRunOnlyLineEndsAct) {
    EXPECT_EQ(quoted_class(ByteClass::line_feed), ByteClass::line_feed);
    EXPECT_EQ(quoted_class(ByteClass::carriage_return), ByteClass::carriage_return);
    for (const ByteClass stored : {ByteClass::text, ByteClass::tab, ByteClass::ctrl_z,
                                   ByteClass::quote, ByteClass::semicolon}) {
        EXPECT_EQ(quoted_class(stored), ByteClass::text) << static_cast<int>(stored);
    }
}

// What the reader refuses, and what it wrote before: the image of a refused
// listing is never kept, but the records before the refused line show that
// the line is the one named.
// A refusal's fields as expected; the digits as plain text, since MinGW's
// GCC takes a string inside a table's nested aggregate for uninitialized.
struct ExpectedRefusal {
    RefusalKind kind;
    std::uint32_t file_line;
    std::uint32_t number;
    std::size_t bytes;
    const char* digits;
};

struct RefuseCase {
    const char* what;
    std::string listing;
    ExpectedRefusal refusal;
    Bytes records;  // written before the refusal
};

std::string repeated(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

const RefuseCase refuse_cases[] = {
    // A line is collected whole and measured as stored, its zero included.
    {"a line of 300 characters",
     "10 A\r\n11 " + std::string(300, 'X') + "\r\n11 Y\r\n",
     {RefusalKind::too_long, 2, 11, 301, ""},
     record(0x7AEF, 10, "A\0"s)},
    {"one byte past a record",
     "10 " + std::string(254, 'X') + "\r\n",
     {RefusalKind::too_long, 1, 10, 255, ""},
     {}},
    {"an apostrophe's stored form counts",
     "10 '" + std::string(251, 'X') + "\r\n",
     {RefusalKind::too_long, 1, 10, 255, ""},
     {}},
    {"at the end of the input too",
     "10 A\r\n" + std::string(300, 'X'),
     {RefusalKind::too_long, 2, 11, 301, ""},
     record(0x7AEF, 10, "A\0"s)},
    {"TABs in a string stay as they are",
     "10 \"" + std::string(300, '\t') + "\"\r\n",
     {RefusalKind::too_long, 1, 10, 303, ""},
     {}},
    // Not crunched: over 64 KiB, the line could never fit.
    {"a line over 64 KiB",
     "10 A\n" + std::string(max_source_line + 1, 'X') + "\n",
     {RefusalKind::source_line_too_long, 2, 11, 0, ""},
     record(0x7AEF, 10, "A\0"s)},
    {"64 KiB of blanks",
     std::string(max_source_line + 1, ' ') + "10 A\r\n",
     {RefusalKind::source_line_too_long, 1, 1, 0, ""},
     {}},
    // Wrapped, it would be another line.
    {"a line number above 65535",
     "10 A\r\n70000 END\r\n",
     {RefusalKind::number_too_large, 2, 70000, 0, "70000"},
     record(0x7AEF, 10, "A\0"s)},
    {"one of 65536, its digits as written",
     "0065536\r\n",
     {RefusalKind::number_too_large, 1, 65536, 0, "65536"},
     {}},
    {"at the end of the input",
     "10 A\r\n99999",
     {RefusalKind::number_too_large, 2, 99999, 0, "99999"},
     record(0x7AEF, 10, "A\0"s)},
    {"a number of many digits",
     "123456789012345678901234 A\r\n",
     {RefusalKind::number_too_large, 1, 999999999, 0, "12345678901234567890..."},
     {}},
    {"an unnumbered line after 65535",
     "65535 A\r\nB\r\n",
     {RefusalKind::implied_too_large, 2, 65536, 0, ""},
     record(0x7AEF, 65535, "A\0"s)},
    {"a blank line after 65535",
     "65535 A\n\n",
     {RefusalKind::implied_too_large, 2, 65536, 0, ""},
     record(0x7AEF, 65535, "A\0"s)},
    // The loader relinks lines by their zeros.
    {"a zero byte in a line", "10 A\0B\r\n"s, {RefusalKind::zero_byte, 1, 10, 0, ""}, {}},
    {"in a string",
     "10 A\r\n20 \"\0\"\r\n"s,
     {RefusalKind::zero_byte, 2, 20, 0, ""},
     record(0x7AEF, 10, "A\0"s)},
    {"right after a line number", "10\0"s, {RefusalKind::zero_byte, 1, 10, 0, ""}, {}},
    {"at the start of an unnumbered line",
     "10 A\r\n\0B\r\n"s,
     {RefusalKind::zero_byte, 2, 11, 0, ""},
     record(0x7AEF, 10, "A\0"s)},
    {"UTF-16 without a byte-order mark",
     "1\0"
     "0\0 \0A\0\r\0\n\0"s,
     {RefusalKind::zero_byte, 1, 1, 0, ""},
     {}},
    {"zeros that end an open line", "10 A\0\0"s, {RefusalKind::zero_byte, 1, 10, 0, ""}, {}},
    {"zeros with a byte after them",
     "10 A\r\n" + std::string(100000, '\0') + "B",
     {RefusalKind::zero_byte, 2, 11, 0, ""},
     record(0x7AEF, 10, "A\0"s)},
};

void PrintTo(const RefuseCase& c, std::ostream* os) {
    *os << c.what;
}

class RefuseTest : public testing::TestWithParam<RefuseCase> {};

TEST_P(RefuseTest, StopsAtTheLine) {
    const RefuseCase& c = GetParam();
    std::FILE* input = input_holding(c.listing);
    MemoryOutput output;
    reset_collector();
    EXPECT_EQ(read_source(input, output.file), SourceStatus::refused);
    std::fclose(input);
    EXPECT_EQ(output.take(), c.records);
    EXPECT_EQ(last_refusal.kind, c.refusal.kind);
    EXPECT_EQ(last_refusal.file_line, c.refusal.file_line);
    EXPECT_EQ(last_refusal.number, c.refusal.number);
    EXPECT_EQ(last_refusal.bytes, c.refusal.bytes);
    EXPECT_EQ(last_refusal.digits, std::string(c.refusal.digits));
}

INSTANTIATE_TEST_SUITE_P(Listings, RefuseTest, testing::ValuesIn(refuse_cases), CaseName());

// The line is collected whole before it is measured: one that crunches to
// fit is kept, however long it is typed.
TEST(LongLine, CrunchedToFitIsKept) {
    // 50 times PRINT: is 300 characters, stored as 100 bytes and the zero.
    const std::string listing = "10 " + repeated("PRINT:", 50) + "\r\n20 Y\r\n";
    const Bytes expected = record(0x7AE9 + 4 + 101, 10, repeated("\xB2:", 50) + '\0') +
                           record(0x7AE9 + 4 + 101 + 6, 20, "Y\0"s);
    EXPECT_EQ(collect(listing), expected);
}

TEST(LongLine, FullRecordIsKept) {
    // 253 X and the zero: 0x7AE9 + 4 + 254 = 0x7BEB.
    const std::string listing = "10 " + std::string(253, 'X') + "\r\nY\r\n";
    const Bytes expected =
        record(0x7BEB, 10, std::string(253, 'X') + '\0') + record(0x7BF1, 11, "Y\0"s);
    EXPECT_EQ(collect(listing), expected);
}

TEST(LongLine, RunsOfBlanksShrinkBeforeTheLineIsMeasured) {
    // X, 40 TABs (319 spaces), Y: squeezed to X, one space, Y.
    const std::string listing = "10 X" + std::string(40, '\t') + "Y\r\n";
    EXPECT_EQ(collect(listing), record(0x7AF1, 10, "X Y\0"s));
}

// Zero bytes that pad the input are taken wherever its blocks end.
TEST(Padding, ZerosToTheEndOfALargeInputAreIgnored) {
    EXPECT_EQ(collect("10 A\r\n" + std::string(200000, '\0')), record(0x7AEF, 10, "A\0"s));
}

// The checker reads on past a refused line: each refusal kept once, the
// refused line left out, and the lines after it numbered as they would be.
TEST(KeptRefusals, ReadingGoesOnAfterARefusedLine) {
    const std::string listing =
        "10 A\0\0B\r\n"s + std::string(300, 'X') + "\r\nC\r\n70000\r\nD\r\n";
    std::FILE* input = input_holding(listing);
    MemoryOutput output;
    std::vector<Refusal> refusals;
    reset_collector();
    kept_refusals = &refusals;
    EXPECT_EQ(read_source(input, output.file), SourceStatus::ok);
    kept_refusals = nullptr;
    std::fclose(input);
    EXPECT_EQ(output.take(), record(0x7AEF, 12, "C\0"s));
    ASSERT_EQ(refusals.size(), 4u);
    EXPECT_EQ(refusals[0].kind, RefusalKind::zero_byte);
    EXPECT_EQ(refusals[0].file_line, 1u);
    EXPECT_EQ(refusals[1].kind, RefusalKind::too_long);
    EXPECT_EQ(refusals[1].number, 11u);
    EXPECT_EQ(refusals[2].kind, RefusalKind::number_too_large);
    EXPECT_EQ(refusals[2].file_line, 4u);
    EXPECT_EQ(refusals[3].kind, RefusalKind::implied_too_large);
    EXPECT_EQ(refusals[3].number, 70001u);
}

// 132 lines of 252 X give records of 4 + 253 bytes; a last line of n X
// adds 4 + n + 1. 0x7AE9 + 132 * 257 = 0xFF6D, so with 140 X the last link
// is 0xFF6D + 145 = 0xFFFE, and the end marker fills 0xFFFE and 0xFFFF.
std::string listing_ending_at(std::size_t last_line_length) {
    std::string listing;
    for (int i = 0; i < 132; ++i) {
        listing += std::string(252, 'X') + "\r\n";
    }
    return listing + std::string(last_line_length, 'X') + "\r\n";
}

TEST(AddressChain, ProgramMayEndAtTheTopOfMemory) {
    const Bytes records = collect(listing_ending_at(140));
    ASSERT_EQ(records.size(), std::size_t{0xFFFE - 0x7AE9});
    const std::size_t last = std::size_t{132} * 257;
    EXPECT_EQ(Bytes(records.begin() + last, records.end()),
              record(0xFFFE, 133, std::string(140, 'X') + '\0'));
    EXPECT_EQ(line_address, 0xFFFE);
}

TEST(AddressChain, RecordPastTheTopOfMemoryIsRefused) {
    // One more X and the end marker would lie at 0xFFFF, its second byte
    // past the top.
    std::FILE* input = input_holding(listing_ending_at(141));
    MemoryOutput output;
    reset_collector();
    EXPECT_EQ(read_source(input, output.file), SourceStatus::too_large);
    std::fclose(input);
    EXPECT_EQ(line_counter, 133);  // the number the refused record would get
    EXPECT_EQ(line_address, 0xFF6D);
    EXPECT_EQ(output.take().size(), std::size_t{132} * 257);  // nothing of it written
}

TEST(Collector, ResetStartsAfresh) {
    collect("100 A\r\n200 \"OPEN");
    reset_collector();
    EXPECT_EQ(current_line.length, 0);
    EXPECT_EQ(line_counter, 1);
    EXPECT_EQ(line_address, load_address);
    EXPECT_TRUE(at_line_start);
    EXPECT_EQ(quote_char, 0);
    EXPECT_EQ(collect("A\r\n"), record(0x7AEF, 1, "A\0"s));
}

TEST(Collector, FailedWriteIsReported) {
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    std::FILE* input = input_holding("10 A\r\n");
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    reset_collector();
    EXPECT_EQ(read_source(input, full), SourceStatus::write_failed);
    std::fclose(full);
    std::fclose(input);
}

TEST(Collector, FailedReadIsReported) {
    // Reading a write-only stream fails.
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /dev/null, and Wine's C runtime reads NUL opened for "
                        "writing without an error";
    }
    std::FILE* write_only = std::fopen("/dev/null", "wb");
    ASSERT_NE(write_only, nullptr);
    MemoryOutput output;
    reset_collector();
    EXPECT_EQ(read_source(write_only, output.file), SourceStatus::read_failed);
    std::fclose(write_only);
    output.take();
}

}  // namespace

}  // namespace kelm
