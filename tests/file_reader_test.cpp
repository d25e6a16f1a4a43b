#include "tape/file_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tape/tape_format.h"

namespace kelm {

namespace {

constexpr double rate = 44100;
// A bit at full speed: six short half-cycles of 270 µs.
constexpr double period = 6 * 270e-6 * rate;
constexpr double pause_samples = 0.003 * rate;

// Bits handed to the file reader one after another, as the cycle stage
// hands them, each period long.
struct Feed {
    FileReader reader;
    BitClock clock;
    std::vector<FoundFile> found;
    TapeTrace* trace = nullptr;
    double time = 1000;  // where the next bit begins
};

Findings findings(Feed& feed) {
    return Findings{&feed.found, feed.trace};
}

void start(Feed& feed) {
    start_file_reader(feed.reader, rate);
    feed.clock.bit_period = period;
    feed.clock.last_edge = feed.time;
}

void feed_bit(Feed& feed, unsigned value) {
    const Bit bit{value, feed.time, feed.time + period};
    feed.time += period;
    feed.clock.last_edge = feed.time;
    read_bit(feed.reader, feed.clock, bit, findings(feed));
}

void feed_bytes(Feed& feed, const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t byte : bytes) {
        for (int k = 7; k >= 0; --k) {
            feed_bit(feed, (byte >> k) & 1U);
        }
    }
}

// The pause after the name: the line steady for 3 ms, after which the cycle
// stage finds the bits again.
void feed_pause(Feed& feed) {
    feed.time += pause_samples;
    feed.clock.last_edge = feed.time;
    resume_after_pause(feed.reader, feed.time);
}

std::vector<std::uint8_t> repeated(std::uint8_t byte, std::size_t count) {
    std::vector<std::uint8_t> bytes(count, byte);
    return bytes;
}

std::vector<std::uint8_t> low_high(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

std::vector<std::uint8_t> join(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const std::vector<std::uint8_t>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const std::vector<std::uint8_t> some_data{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                          0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// The sum of the four address bytes and every data byte, modulo 65536.
std::uint16_t sum_of(std::uint16_t start, const std::vector<std::uint8_t>& data) {
    const auto end = static_cast<std::uint16_t>(start + data.size());
    unsigned sum = (start & 0xFF) + (start >> 8) + (end & 0xFF) + (end >> 8);
    for (const std::uint8_t byte : data) {
        sum += byte;
    }
    return static_cast<std::uint16_t>(sum);
}

// A file's stream up to the name's 0x00: a leader, five sync bytes, the
// type, the name.
std::vector<std::uint8_t> header(std::size_t leader, const std::string& name) {
    return join({repeated(leader_byte, leader),
                 repeated(sync_byte, sync_count),
                 {0xF0},
                 std::vector<std::uint8_t>(name.begin(), name.end()),
                 {name_end}});
}

// The stream after the pause: the addresses, the data, the checksum.
std::vector<std::uint8_t> body(std::uint16_t start, const std::vector<std::uint8_t>& data,
                               std::uint16_t sum) {
    return join({low_high(start), low_high(static_cast<std::uint16_t>(start + data.size())), data,
                 low_high(sum)});
}

void feed_file(Feed& feed, const std::string& name, std::uint16_t start,
               const std::vector<std::uint8_t>& data, std::uint16_t sum) {
    feed_bytes(feed, header(20, name));
    feed_pause(feed);
    feed_bytes(feed, body(start, data, sum));
}

TEST(FileReader, ReadsAFileFromItsBytes) {
    Feed feed;
    start(feed);
    const double leader_start = feed.time;
    feed_bytes(feed, header(20, "HELLO"));
    EXPECT_TRUE(reader_busy(feed.reader));
    EXPECT_NEAR(reader_leader_seconds(feed.reader), leader_start / rate, 1e-9);
    feed_pause(feed);
    const std::vector<std::uint8_t> rest = body(0x7AE9, some_data, sum_of(0x7AE9, some_data));
    feed_bytes(feed, std::vector<std::uint8_t>(rest.begin(), rest.end() - 1));
    EXPECT_TRUE(feed.found.empty());  // not before the checksum's last byte
    feed_bytes(feed, {rest.back()});
    ASSERT_EQ(feed.found.size(), 1u);
    const FoundFile& found = feed.found[0];
    EXPECT_EQ(found.fault, TapeFault::none);
    EXPECT_EQ(found.file.type, 0xF0);
    EXPECT_EQ(found.file.name, "HELLO");
    EXPECT_EQ(found.file.start, 0x7AE9);
    EXPECT_EQ(found.file.data, some_data);
    EXPECT_EQ(found.expected_size, some_data.size());
    EXPECT_TRUE(found.sum_read);
    EXPECT_EQ(found.recorded_sum, sum_of(0x7AE9, some_data));
    EXPECT_FALSE(found.header_damaged);
    EXPECT_TRUE(found.damaged.empty());
    EXPECT_NEAR(found.seconds, leader_start / rate, 1e-9);
    EXPECT_FALSE(reader_busy(feed.reader));
}

// A single leader byte shows where bytes begin; four sync bytes after it
// show that a file begins.
TEST(FileReader, OneLeaderByteAndTheSyncBytesAreEnough) {
    Feed feed;
    start(feed);
    feed_bytes(feed, header(1, "A"));
    feed_pause(feed);
    feed_bytes(feed, body(0x8000, some_data, sum_of(0x8000, some_data)));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::none);
    EXPECT_EQ(feed.found[0].file.data, some_data);
}

TEST(FileReader, AnEmptyProgramHasOnlyItsChecksumAfterTheAddresses) {
    Feed feed;
    start(feed);
    feed_file(feed, "EMPTY", 0x7AE9, {}, sum_of(0x7AE9, {}));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::none);
    EXPECT_TRUE(feed.found[0].file.data.empty());
}

TEST(FileReader, AWrongSumIsAChecksumError) {
    Feed feed;
    start(feed);
    feed_file(feed, "SUM", 0x7AE9, some_data,
              static_cast<std::uint16_t>(sum_of(0x7AE9, some_data) + 1));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::checksum_error);
    EXPECT_EQ(feed.found[0].file.data, some_data);  // every byte, as read
}

TEST(FileReader, AnEndBeforeTheStartIsAFault) {
    Feed feed;
    start(feed);
    feed_bytes(feed, header(20, "BACK"));
    feed_pause(feed);
    feed_bytes(feed, join({low_high(0x7AE9), low_high(0x7000)}));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::bad_addresses);
}

// The loader takes 17 name bytes at most before the 0x00.
TEST(FileReader, ANameOfEighteenBytesIsNoHeader) {
    Feed feed;
    start(feed);
    feed_bytes(feed, header(20, "ABCDEFGHIJKLMNOPQ"));  // 17: a file
    feed_pause(feed);
    feed_bytes(feed, body(0x7AE9, some_data, sum_of(0x7AE9, some_data)));
    feed_bytes(feed, header(20, "ABCDEFGHIJKLMNOPQR"));
    ASSERT_EQ(feed.found.size(), 2u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::none);
    EXPECT_EQ(feed.found[0].file.name, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(feed.found[1].fault, TapeFault::no_header);
}

// The stream breaks off after the tenth data byte for two bytes' time: the
// reader finds it again at the twelfth, counts the sixteen bits lost from
// the time that passed, and keeps the file's length; only the two bytes
// lost are guesses (read as 0), marked damaged from where the stream was
// lost, and the sum no longer matches.
TEST(FileReader, ALossInsideTheDataIsRecovered) {
    Feed feed;
    start(feed);
    feed_bytes(feed, header(20, "LOSS"));
    feed_pause(feed);
    const std::vector<std::uint8_t> rest = body(0x7AE9, some_data, sum_of(0x7AE9, some_data));
    constexpr std::size_t first_lost = 4 + 10;  // after the addresses and ten data bytes
    feed_bytes(feed, std::vector<std::uint8_t>(rest.begin(), rest.begin() + first_lost));
    const double lost_at = feed.time;
    read_break(feed.reader, feed.clock, findings(feed));
    feed.time += 16 * period;
    feed_bytes(feed, std::vector<std::uint8_t>(rest.begin() + first_lost + 2, rest.end()));
    // A damaged program goes out after the trailer's first byte, which a
    // re-alignment may need.
    EXPECT_TRUE(feed.found.empty());
    feed_bytes(feed, {0x00});
    ASSERT_EQ(feed.found.size(), 1u);
    const FoundFile& found = feed.found[0];
    EXPECT_EQ(found.fault, TapeFault::checksum_error);
    ASSERT_EQ(found.file.data.size(), some_data.size());
    for (std::size_t k = 0; k < some_data.size(); ++k) {
        const bool lost = k == 10 || k == 11;
        EXPECT_EQ(found.file.data[k], lost ? 0 : some_data[k]) << k;
    }
    ASSERT_EQ(found.damaged.size(), 1u);
    EXPECT_NEAR(found.damaged[0].seconds, lost_at / rate, 1e-9);
    EXPECT_EQ(found.damaged[0].offset, 10u);
    EXPECT_EQ(found.damaged[0].count, 2u);
    EXPECT_FALSE(found.header_damaged);
}

// A file read up to its data: its addresses announce size bytes, of which
// the first count (0x55 each) are read.
void feed_file_start(Feed& feed, std::uint16_t size, std::size_t count) {
    start(feed);
    feed_bytes(feed, header(20, "PART"));
    feed_pause(feed);
    feed_bytes(feed, join({low_high(0x7AE9), low_high(static_cast<std::uint16_t>(0x7AE9 + size)),
                           repeated(0x55, count)}));
}

// A stream lost inside the data that does not come back within the time
// the rest of the file takes (and half a second) is a signal lost, where
// the last good bit ended.
TEST(FileReader, AStreamThatDoesNotComeBackIsASignalLost) {
    Feed feed;
    feed_file_start(feed, 1000, 100);
    const double lost_at = feed.time;
    read_break(feed.reader, feed.clock, findings(feed));
    // The 900 bytes and the checksum to come take 7216 bits.
    const double allowed = 7216 * period + 0.5 * rate;
    read_quiet(feed.reader, feed.clock, lost_at + allowed - 1, findings(feed));
    EXPECT_TRUE(feed.found.empty());
    read_quiet(feed.reader, feed.clock, lost_at + allowed + 1, findings(feed));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::signal_lost);
    EXPECT_NEAR(feed.found[0].fault_seconds, lost_at / rate, 1e-9);
    EXPECT_EQ(feed.found[0].file.data.size(), 100u);
    EXPECT_EQ(feed.found[0].expected_size, 1000u);
}

// The recording ends inside a file: cut short where the last good bit
// ended; or, where no edge came for 50 ms before, the signal was lost.
TEST(FileReader, TheRecordingEndingInsideAFileCutsItShort) {
    for (const double silence : {0.0, 0.1 * rate}) {
        Feed feed;
        feed_file_start(feed, 100, 10);
        const double last = feed.time;
        read_quiet(feed.reader, feed.clock, last + silence, findings(feed));
        finish_reading(feed.reader, feed.clock, last + silence, findings(feed));
        ASSERT_EQ(feed.found.size(), 1u);
        EXPECT_EQ(feed.found[0].fault, silence > 0 ? TapeFault::signal_lost : TapeFault::cut_short);
        EXPECT_NEAR(feed.found[0].fault_seconds, last / rate, 1e-9);
    }
}

// A leader whose header cannot be read gets its line once nothing follows
// it for two seconds; a leader that broke off and resumed within a second
// is the file's own.
TEST(FileReader, ALeaderWithoutItsHeader) {
    Feed feed;
    start(feed);
    const double first_leader = feed.time;
    feed_bytes(feed, repeated(leader_byte, 20));
    feed_bytes(feed, {0x3C});  // neither a leader nor a sync byte
    const double broke_off = feed.time;
    EXPECT_TRUE(feed.found.empty());
    EXPECT_TRUE(reader_busy(feed.reader));
    feed.time += 0.5 * rate;
    feed_file(feed, "BACK", 0x7AE9, some_data, sum_of(0x7AE9, some_data));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::none);
    EXPECT_NEAR(feed.found[0].seconds, first_leader / rate, 1e-9);

    feed_bytes(feed, repeated(leader_byte, 20));
    const double second_leader = feed.time - 20 * 8 * period;
    feed_bytes(feed, {0x3C});
    const double ended = feed.time;
    read_quiet(feed.reader, feed.clock, ended + 1.9 * rate, findings(feed));
    EXPECT_EQ(feed.found.size(), 1u);
    read_quiet(feed.reader, feed.clock, ended + 2.1 * rate, findings(feed));
    ASSERT_EQ(feed.found.size(), 2u);
    EXPECT_EQ(feed.found[1].fault, TapeFault::no_header);
    EXPECT_NEAR(feed.found[1].seconds, second_leader / rate, 1e-9);
    EXPECT_NEAR(feed.found[1].fault_seconds, ended / rate, 1e-9);
    EXPECT_GT(broke_off, first_leader);
}

// A recording that starts inside a program: its bits, with no file start
// before them, are kept, cut into bytes where the most of them come out
// zero (the ends of BASIC lines: here each line's link, its number and
// PRINT "HI!, the closing quote left out as BASIC allows at a line's end;
// each 0x00 lies between bytes that end and begin with a 1, so that only
// one cut makes them whole).
TEST(FileReader, BitsWithNoFileStartAreAFragment) {
    std::vector<std::uint8_t> program;
    for (std::size_t line = 0; line < 8; ++line) {
        const std::vector<std::uint8_t> text{
            0xF1, 0x7A, static_cast<std::uint8_t>(10 * line + 1), 0x00, 0xB2, 0x22, 0x48, 0x49,
            0x21, 0x00};
        program.insert(program.end(), text.begin(), text.end());
    }
    Feed feed;
    start(feed);
    const double first = feed.time;
    for (const unsigned bit : {1U, 1U, 0U}) {  // the end of a byte before
        feed_bit(feed, bit);
    }
    feed_bytes(feed, program);
    EXPECT_TRUE(reader_busy(feed.reader));
    finish_reading(feed.reader, feed.clock, feed.time, findings(feed));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::fragment);
    EXPECT_EQ(feed.found[0].file.data, program);
    EXPECT_NEAR(feed.found[0].seconds, first / rate, 1e-9);
    EXPECT_NEAR(feed.found[0].fault_seconds, feed.time / rate, 1e-9);
}

// A reader that keeps no fragments reports none, and holds no bits for
// them, but reads the file that follows as any reader does.
TEST(FileReader, AReaderThatKeepsNoFragments) {
    Feed feed;
    start(feed);
    feed.reader.keeps_fragments = false;
    for (int k = 0; k < 600; ++k) {
        feed_bit(feed, (k * 7 % 3) == 0 ? 1 : 0);  // bits with no file start
    }
    EXPECT_FALSE(reader_busy(feed.reader));
    EXPECT_TRUE(feed.reader.fragment_bits.empty());
    feed_file(feed, "AFTER", 0x7AE9, some_data, sum_of(0x7AE9, some_data));
    finish_reading(feed.reader, feed.clock, feed.time, findings(feed));
    ASSERT_EQ(feed.found.size(), 1u);
    EXPECT_EQ(feed.found[0].fault, TapeFault::none);
    EXPECT_EQ(feed.found[0].file.name, "AFTER");
    EXPECT_EQ(feed.found[0].file.data, some_data);
}

// Where there is a trace, the reader records where each file's parts lie
// and the bytes it read in the window, each with its part.
TEST(FileReader, TheTraceShowsTheFilesParts) {
    TapeTrace trace;
    trace.to_seconds = 1e9;
    Feed feed;
    feed.trace = &trace;
    start(feed);
    const double leader = feed.time;
    feed_bytes(feed, header(20, "TRACE"));
    const double sync = leader + 20 * 8 * period;
    feed_pause(feed);
    const double addresses = feed.time;
    feed_bytes(feed, body(0x7AE9, some_data, sum_of(0x7AE9, some_data)));
    ASSERT_EQ(trace.files.size(), 1u);
    EXPECT_NEAR(trace.files[0].leader, leader, 1e-6);
    EXPECT_NEAR(trace.files[0].header, sync, 1e-6);
    EXPECT_NEAR(trace.files[0].data, addresses, 1e-6);
    EXPECT_NEAR(trace.files[0].end, feed.time, 1e-6);
    EXPECT_EQ(trace.files[0].fault, TapeFault::none);
    std::size_t data_bytes = 0;
    for (const TraceByte& byte : trace.bytes) {
        if (byte.part == TracePart::data) {
            EXPECT_EQ(byte.value, some_data[byte.offset]);
            EXPECT_NEAR(byte.start, addresses + static_cast<double>(4 + byte.offset) * 8 * period,
                        1e-6);
            ++data_bytes;
        }
    }
    EXPECT_EQ(data_bytes, some_data.size());
    // The bytes before the first leader byte ended are no bytes yet.
    EXPECT_EQ(trace.bytes.size(), header(20, "TRACE").size() - 1 + 4 + some_data.size() + 2);
}

}  // namespace

}  // namespace kelm
