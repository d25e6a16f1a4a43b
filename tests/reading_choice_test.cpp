#include "tape/reading_choice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "found/found_reports.h"
#include "tape/tape_copies.h"
#include "tape/tape_format.h"

namespace kelm {

namespace {

// A file of 8 bytes as a reading found it, from seconds to out.
ReadFile reading(ReadingKind kind, double seconds, double out, TapeFault fault = TapeFault::none,
                 const std::string& name = "PROG") {
    ReadFile f;
    f.kind = kind;
    f.out = out;
    f.found.seconds = seconds;
    f.found.fault = fault;
    f.found.file.type = 0xF0;
    f.found.file.name = name;
    f.found.file.start = 0x7AE9;
    f.found.file.data = {1, 2, 3, 4, 5, 6, 7, 8};
    f.found.expected_size = 8;
    f.found.sum_read = true;
    f.found.recorded_sum = tape_checksum(0x7AE9, 0x7AE9 + 8, f.found.file.data.data(), 8);
    return f;
}

// The same file with bytes from offset on read while lost (their guesses
// wrong), and so a checksum error.
ReadFile damaged(ReadingKind kind, double seconds, double out, std::size_t offset,
                 std::size_t count) {
    ReadFile f = reading(kind, seconds, out, TapeFault::checksum_error);
    for (std::size_t i = offset; i < offset + count; ++i) {
        f.found.file.data[i] = 0;
    }
    f.found.damaged.push_back(DamagedStretch{seconds + 1, offset, count});
    return f;
}

constexpr std::array<ReadingState, reading_count> all_done{};

std::vector<FoundFile> settle(ReadingChoice& choice,
                              const std::array<ReadingState, reading_count>& states = all_done,
                              bool finished = false) {
    std::vector<FoundFile> out;
    settle_files(choice, states, finished, out);
    return out;
}

constexpr auto halves = ReadingKind::halves;
constexpr auto rising = ReadingKind::whole_rising;
constexpr auto falling = ReadingKind::whole_falling;

// A file the half-cycle reading read well goes out as read, at once, even
// while the other readings are still inside it; their later readings of it
// are left out.
TEST(ReadingChoice, AFileReadWellByHalvesGoesOutAsRead) {
    ReadingChoice choice;
    ReadFile half = reading(halves, 1.0, 9.0);
    half.found.fault_seconds = 42;  // something to know it by
    offer_file(choice, half);
    std::array<ReadingState, reading_count> busy{};
    busy[1] = ReadingState{true, 1.01};
    const std::vector<FoundFile> out = settle(choice, busy);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fault_seconds, 42);
    offer_file(choice, damaged(rising, 1.01, 9.1, 2, 1));
    EXPECT_FALSE(choice_waiting(choice));
    EXPECT_TRUE(settle(choice).empty());
}

// The half-cycle reading's damaged file, and its fragments in the same
// stretch, give way to a whole-cycle reading's file read well; of the two
// kinds of edge, the steadier reading's.
TEST(ReadingChoice, AWholeCycleFileReadWellTakesTheDamagedOnesPlace) {
    ReadingChoice choice;
    offer_file(choice, damaged(halves, 1.0, 9.0, 3, 2));
    offer_file(choice, reading(halves, 6.0, 6.5, TapeFault::fragment, ""));
    ReadFile steady = reading(rising, 1.01, 9.05);
    steady.spread = 0.5;
    steady.found.fault_seconds = 7;
    ReadFile unsteady = reading(falling, 1.02, 9.07);
    unsteady.spread = 2.5;
    offer_file(choice, unsteady);
    offer_file(choice, steady);
    const std::vector<FoundFile> out = settle(choice);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fault, TapeFault::none);
    EXPECT_EQ(out[0].fault_seconds, 7);
    // A fragment of the half-cycle reading there, later, is left out too.
    offer_file(choice, reading(halves, 8.0, 9.5, TapeFault::fragment, ""));
    EXPECT_FALSE(choice_waiting(choice));
}

// A damaged file waits while a reading is still inside its stretch (it may
// yet read it well), and goes out as read when none does better.
TEST(ReadingChoice, ADamagedFileWaitsForTheOtherReadings) {
    ReadingChoice choice;
    offer_file(choice, damaged(halves, 1.0, 9.0, 3, 2));
    std::array<ReadingState, reading_count> busy{};
    busy[2] = ReadingState{true, 1.02};
    EXPECT_TRUE(settle(choice, busy).empty());
    EXPECT_TRUE(choice_waiting(choice));
    EXPECT_EQ(choice_first_seconds(choice), 1.0);
    // A reading busy with a later file does not hold it.
    busy[2] = ReadingState{true, 12.0};
    const std::vector<FoundFile> out = settle(choice, busy);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fault, TapeFault::checksum_error);
    ASSERT_EQ(out[0].damaged.size(), 1u);
}

// Where no reading is right, their damaged readings of the file are merged
// byte by byte: each holds well what the other lost, and the sum of the
// merged bytes is the checksum recorded.
TEST(ReadingChoice, DamagedReadingsAreMergedByteByByte) {
    ReadingChoice choice;
    offer_file(choice, damaged(halves, 1.0, 9.0, 0, 3));
    offer_file(choice, damaged(rising, 1.01, 9.05, 5, 2));
    const std::vector<FoundFile> out = settle(choice);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fault, TapeFault::none);
    EXPECT_EQ(out[0].file.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(out[0].damaged.empty());
    EXPECT_EQ(out[0].seconds, 1.0);
}

// The same byte lost in both: no merge, and the reading that lost the
// fewest bytes goes out, the loss marked.
TEST(ReadingChoice, TheSameLossInEveryReadingStaysMarked) {
    struct Case {
        const char* what;
        ReadFile half;
        ReadFile whole;
        ReadingKind out;
        std::size_t first_lost;
    };
    const Case cases[] = {
        {"the half-cycle reading lost fewer", damaged(halves, 1.0, 9.0, 3, 1),
         damaged(rising, 1.01, 9.05, 2, 3), halves, 3},
        {"the whole-cycle reading lost fewer", damaged(halves, 1.0, 9.0, 2, 3),
         damaged(rising, 1.01, 9.05, 3, 1), rising, 3},
        {"as many lost: the half-cycle reading's", damaged(halves, 1.0, 9.0, 2, 2),
         damaged(rising, 1.01, 9.05, 3, 2), halves, 2},
    };
    for (const Case& c : cases) {
        ReadingChoice choice;
        offer_file(choice, c.half);
        offer_file(choice, c.whole);
        const std::vector<FoundFile> out = settle(choice);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].fault, TapeFault::checksum_error) << c.what;
        ASSERT_EQ(out[0].damaged.size(), 1u) << c.what;
        EXPECT_EQ(out[0].damaged[0].offset, c.first_lost) << c.what;
        EXPECT_EQ(out[0].seconds, c.out == halves ? 1.0 : 1.01) << c.what;
    }
}

// Where the half-cycle reading read no header (a leader, then fragments of
// the data: a lossy codec's ringing splits its halves) or read it while
// lost, a whole-cycle reading's damaged file with its header read goes out
// in place of all of them. Where the two read the name otherwise, one of
// them misread it unnoticed (no checksum covers it): the characters they
// dispute are marked lost, and the header damaged.
TEST(ReadingChoice, AWholeCycleFileWithItsHeaderTakesTheHeaderlessOnesPlace) {
    struct Case {
        const char* what;
        TapeFault half_fault;
        const char* half_name;
        const char* out_name;
        bool header_damaged;
    };
    const Case cases[] = {
        {"a leader, its header not read", TapeFault::no_header, "", "WHOLE", false},
        {"the header read while lost", TapeFault::checksum_error, "WH?LE", "WH?LE", true},
        {"the name read otherwise", TapeFault::checksum_error, "WHALE", "WH?LE", true},
    };
    for (const Case& c : cases) {
        ReadingChoice choice;
        ReadFile half = reading(halves, 1.0, 2.0, c.half_fault, c.half_name);
        half.found.header_damaged = c.half_fault != TapeFault::no_header;
        half.found.file.data.clear();
        offer_file(choice, half);
        offer_file(choice, reading(halves, 2.0, 4.0, TapeFault::fragment, ""));
        offer_file(choice, reading(halves, 4.5, 8.5, TapeFault::fragment, ""));
        ReadFile whole = damaged(rising, 1.01, 9.05, 6, 1);
        whole.found.file.name = "WHOLE";
        offer_file(choice, whole);
        const std::vector<FoundFile> out = settle(choice);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].file.name, c.out_name) << c.what;
        EXPECT_EQ(out[0].header_damaged, c.header_damaged) << c.what;
        EXPECT_EQ(out[0].fault, TapeFault::checksum_error) << c.what;
        EXPECT_EQ(out[0].file.data[5], 6) << c.what;  // the whole-cycle reading's bytes
    }
}

// A machine code file of 8 bytes as a reading found it, with bytes lost (their guesses
// 0) and bytes misread unnoticed (offset, value read).
ReadFile misread(ReadingKind kind, std::vector<std::size_t> lost,
                 std::vector<std::pair<std::size_t, std::uint8_t>> wrong) {
    ReadFile f = reading(kind, 1.0, 9.0, TapeFault::checksum_error);
    f.found.file.type = 0xF1;  // machine code: no links to check the repair
    for (const std::size_t at : lost) {
        f.found.file.data[at] = 0;
        f.found.damaged.push_back(DamagedStretch{2, at, 1});
    }
    for (const auto& [at, value] : wrong) {
        f.found.file.data[at] = value;
    }
    return f;
}

// The half-cycle reading lost byte 5 and misread bytes 1 and 3 by +4 and
// -4 (6 for 2, 0 for 4), which the 16-bit sum does not see: the sum alone
// would put byte 5 back and the file would read as ok, its bytes 1 and 3
// wrong. The rising edges' reading lost bytes 5 and 7 but read 1 and 3
// well: neither reading makes the file whole, and its repair disagrees with
// what the other read well, so it stays damaged. Where the two agree, the
// repair stands; where they disagree on the lost byte itself, it does not.
TEST(ReadingChoice, ARepairMustAgreeWithTheOtherReadings) {
    struct Case {
        const char* what;
        ReadFile other;
        bool repaired;
    };
    const Case cases[] = {
        {"bytes 1 and 3 read well otherwise", misread(rising, {5, 7}, {}), false},
        {"byte 5 read well otherwise", misread(rising, {7}, {{1, 6}, {3, 0}, {5, 2}}), false},
        {"agreeing where both read well", misread(rising, {5, 7}, {{1, 6}, {3, 0}}), true},
    };
    for (const Case& c : cases) {
        ReadingChoice choice;
        offer_file(choice, misread(halves, {5}, {{1, 6}, {3, 0}}));
        offer_file(choice, c.other);
        const std::vector<FoundFile> out = settle(choice);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].fault, TapeFault::checksum_error) << c.what;
        TapeCopies copies;
        const std::vector<FoundReport> reports = report_found(copies, out[0]);
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].kind, c.repaired ? ReportKind::repaired : ReportKind::found) << c.what;
        EXPECT_EQ(reports[0].kept.fault, c.repaired ? TapeFault::none : TapeFault::checksum_error)
            << c.what;
    }
}

// A whole-cycle reading's file where the half-cycle reading found nothing
// goes out, in tape order with the rest; its fragments never do.
TEST(ReadingChoice, WholeCycleFilesWhereTheHalvesFoundNothing) {
    ReadingChoice choice;
    offer_file(choice, reading(rising, 12.0, 20.0, TapeFault::none, "SECOND"));
    offer_file(choice, reading(falling, 12.5, 14.0, TapeFault::fragment, ""));
    offer_file(choice, reading(falling, 22.0, 23.0, TapeFault::no_header, ""));
    offer_file(choice, reading(halves, 1.0, 9.0, TapeFault::none, "FIRST"));
    const std::vector<FoundFile> out = settle(choice, all_done, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].file.name, "FIRST");
    EXPECT_EQ(out[1].file.name, "SECOND");
}

// A file the half-cycle reading read well stays beside another file's
// stretch that only a whole-cycle reading read well, even where a damaged
// reading joins the two.
TEST(ReadingChoice, AGoodFileStaysBesideAReplacedOne) {
    ReadingChoice choice;
    // The first file lost for good, reported once its rest would have come:
    // after the second file's leader began.
    offer_file(choice, damaged(halves, 1.0, 13.0, 4, 4));
    offer_file(choice, reading(halves, 12.0, 20.0, TapeFault::none, "SECOND"));
    offer_file(choice, reading(rising, 1.01, 9.0));
    const std::vector<FoundFile> out = settle(choice, all_done, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].file.name, "PROG");
    EXPECT_EQ(out[0].fault, TapeFault::none);
    EXPECT_EQ(out[1].file.name, "SECOND");
}

}  // namespace

}  // namespace kelm
