#include "lines/line_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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
    {"spaces before digits prevent a number", "10 X\r\n 20 Y\r\n",
     record(0x7AEF, 10, "X\0"s) + record(0x7AF9, 11, " 20 Y\0"s)},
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
    {"semicolon keeps the rest of the line as it stands", "5 X\r\n10 A;B\n20\tC\r\n",
     record(0x7AEF, 5, "X\0"s) + record(0x7AFC, 10, "A;B\n20\tC\0"s)},
    {"two zero bytes give one", "10 A\0\0B\r\n"s, record(0x7AF1, 10, "A\0B\0"s)},
    // The first line end decides how the listing ends its lines.
    {"LF alone ends a line in a Unix listing", "10 A\n20 B\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s)},
    {"in a CR LF listing a stray LF does not end a line", "10 A\r\n20 B\n30 C\r\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF6, 30, "BC\0"s)},
    {"nor inside a string, where it is kept", "10 A\r\n20 \"B\nC\r\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF8, 20, "\"B\nC\0"s)},
    {"a Unix listing that later holds CR LF", "10 A\n20 B\r\n30 C\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s) + record(0x7AFB, 30, "C\0"s)},
    {"in a Unix listing LF ends a string", "10 \"A\n20 B\n",
     record(0x7AF0, 10, "\"A\0"s) + record(0x7AF6, 20, "B\0"s)},
    {"in a Unix listing LF beside CR stores nothing", "10 A\n20 \"B\n\r30 C\n\n",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF6, 20, "\"B\0"s) + record(0x7AFC, 30, "C\0"s) +
         record(0x7B02, 31, "\x93\0"s)},
    {"an LF CR listing is read as CR LF is", "10 \"A\n\r20 B\n\r",
     record(0x7AF1, 10, "\"A\n\0"s) + record(0x7AF7, 20, "B\0"s)},
    {"a byte-order mark at the start is no part of the listing",
     "\xEF\xBB\xBF"
     "10 A\r\n",
     record(0x7AEF, 10, "A\0"s)},
    {"a byte-order mark elsewhere is kept", "10 \xEF\xBB\xBF\r\n",
     record(0x7AF1, 10, "\xEF\xBB\xBF\0"s)},
    {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
    {"CR alone ends a line", "10 A\r20 B\r",
     record(0x7AEF, 10, "A\0"s) + record(0x7AF5, 20, "B\0"s)},
    {"line numbers wrap at 65536", "65546 A\r\n", record(0x7AEF, 10, "A\0"s)},
    {"the next number wraps too", "65535 A\r\nB\r\n",
     record(0x7AEF, 65535, "A\0"s) + record(0x7AF5, 0, "B\0"s)},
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

// A record holds 254 bytes at most, its zero included: a longer source line
// goes on in the next record under the next number.
TEST(LineSplit, LongLineIsSplitWithTerminators) {
    const std::string listing = "10 " + std::string(300, 'X') + "\r\n20 Y\r\n";
    // 253 X and a zero: link 0x7AE9 + 258 = 0x7BEB. 47 X and a zero:
    // 0x7BEB + 52 = 0x7C1F. Then Y: 0x7C1F + 6 = 0x7C25.
    const Bytes expected = record(0x7BEB, 10, std::string(253, 'X') + '\0') +
                           record(0x7C1F, 11, std::string(47, 'X') + '\0') +
                           record(0x7C25, 20, "Y\0"s);
    EXPECT_EQ(collect(listing), expected);
}

TEST(LineSplit, ZeroAsTheLastByteThatFitsEndsTheRecord) {
    const std::string listing = "10 " + std::string(252, 'X') + '\0' + "Y\r\n";
    // 252 X and the zero from the input: 0x7AE9 + 257 = 0x7BEA.
    const Bytes expected =
        record(0x7BEA, 10, std::string(252, 'X') + '\0') + record(0x7BF0, 11, "Y\0"s);
    EXPECT_EQ(collect(listing), expected);
}

TEST(LineSplit, LineThatJustFitsIsOneRecord) {
    // The CR's zero is the 253rd byte, which ends the record; the CR itself
    // then finds the buffer empty and adds no blank line.
    const std::string listing = "10 " + std::string(252, 'X') + "\r\nY\r\n";
    const Bytes expected =
        record(0x7BEA, 10, std::string(252, 'X') + '\0') + record(0x7BF0, 11, "Y\0"s);
    EXPECT_EQ(collect(listing), expected);
}

TEST(LineSplit, TabsCountTowardsTheSplit) {
    // X, then 31 TABs to length 248 (the first stores 7 spaces, each further
    // one 8), then ABCDE reaches 253: the split falls before F. The spaces
    // are squeezed to one afterwards.
    const std::string listing = "10 X" + std::string(31, '\t') + "ABCDEFG\r\n";
    const Bytes expected = record(0x7AF5, 10, "X ABCDE\0"s) + record(0x7AFC, 11, "FG\0"s);
    EXPECT_EQ(collect(listing), expected);
}

TEST(LineSplit, TabThatFillsTheLineStoresNoMore) {
    // At length 252 the TAB's first space fills the line; the next record
    // starts with Y, not with the TAB's remaining spaces.
    const std::string listing = "10 X" + std::string(31, '\t') + "ABCD\tY\r\n";
    const Bytes expected = record(0x7AF5, 10, "X ABCD \0"s) + record(0x7AFB, 11, "Y\0"s);
    EXPECT_EQ(collect(listing), expected);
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

TEST(AddressChain, AddressNeverWraps) {
    // Far past the top: the first refused record stops the run. Records of
    // 253 X and a zero: 0x7AE9 + 132 * 258 = 0xFFF1, and 0xFFF1 + 258 is past.
    std::FILE* input = input_holding(std::string(std::size_t{1} << 20, 'X'));
    MemoryOutput output;
    reset_collector();
    EXPECT_EQ(read_source(input, output.file), SourceStatus::too_large);
    std::fclose(input);
    EXPECT_EQ(line_counter, 133);
    output.take();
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
