#include "tape/file_repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "image/image_format.h"
#include "tape_signal.h"

namespace kelm {

namespace {

using Bytes = std::vector<std::uint8_t>;

// 10 PRINT "HI", 20 END at 0x7AE9: the first record is 11 bytes long, so
// its link is 0x7AF4; the second, 6 bytes, links to 0x7AFA, where the end
// marker stands.
const Bytes program = {0xF4, 0x7A, 0x0A, 0x00, 0xB2, 0x20, 0x22, 0x48, 0x49, 0x22,
                       0x00, 0xFA, 0x7A, 0x14, 0x00, 0x80, 0x00, 0x00, 0x00};
// Its checksum: the addresses E9 7A and FC 7A sum to 729, the data to 1319.
constexpr std::uint16_t program_sum = 0x0800;

// The same with a zero inside the first line's text, where the H was
// (10 PRINT "\0I"): the sum is 72 less.
const Bytes zero_in_text = {0xF4, 0x7A, 0x0A, 0x00, 0xB2, 0x20, 0x22, 0x00, 0x49, 0x22,
                            0x00, 0xFA, 0x7A, 0x14, 0x00, 0x80, 0x00, 0x00, 0x00};
constexpr std::uint16_t zero_in_text_sum = 0x0800 - 0x48;

// The program with machine code saved after it (LD A,1; RET), its sum
// 0x3E + 0x01 + 0xC9 = 264 more, and 3 more in the end address's low byte.
Bytes with_machine_code() {
    Bytes bytes = program;
    bytes.insert(bytes.end(), {0x3E, 0x01, 0xC9});
    return bytes;
}
constexpr std::uint16_t with_machine_code_sum = program_sum + 264 + 3;

// The program as read after a bit slipped: the second link's low byte came
// out one more (FB for FA) although read well, so a lost byte before it
// that makes the sum come right would be a guess. The links show it: 0x7AFB
// lies past the end marker.
Bytes slipped() {
    Bytes bytes = program;
    bytes[11] = 0xFB;
    return bytes;
}

constexpr std::uint8_t basic = 0xF0;
constexpr std::uint8_t machine_code = 0xF1;

struct Lost {
    std::size_t offset;
    std::size_t count;
};

// The file as recorded and its losses, what comes of it (the bytes put
// back and the first), the sum recorded, the type, whether the sum was
// read, by what the bytes came back, and whether the file is then whole.
struct RepairCase {
    const char* what;
    Bytes whole;
    std::vector<Lost> lost;
    std::size_t count;
    std::size_t first;
    std::uint16_t recorded_sum;
    std::uint8_t type;
    bool sum_read;
    bool by_links;
    bool by_checksum;
    bool whole_after;
};

void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.what;
}

// clang-format off
const RepairCase repair_cases[] = {
    {"one byte lost, the checksum gives it",
     program, {{7, 1}}, 1, 7, program_sum, basic, true, false, true, true},
    {"one byte of machine code lost",
     program, {{3, 1}}, 1, 3, program_sum, machine_code, true, false, true, true},
    {"one byte lost but the sum not read",
     program, {{7, 1}}, 0, 0, 0, machine_code, false, false, false, false},
    {"two bytes lost stay lost",
     program, {{7, 2}}, 0, 0, program_sum, basic, true, false, false, false},
    {"two bytes lost in two places stay lost",
     program, {{2, 1}, {9, 1}}, 0, 0, program_sum, machine_code, true, false, false, false},
    {"a lost link, the chain gives it",
     program, {{11, 2}}, 2, 11, program_sum, basic, true, true, false, true},
    {"a lost link without the sum",
     program, {{11, 2}}, 2, 11, 0, basic, false, true, false, true},
    {"a lost first link past a zero in the text",
     zero_in_text, {{0, 2}}, 2, 0, zero_in_text_sum, basic, true, true, false, true},
    {"the zeros ending a record and the program",
     program, {{10, 1}, {17, 2}}, 3, 10, program_sum, basic, true, true, false, true},
    {"a link, then one byte more by the checksum",
     program, {{7, 1}, {11, 2}}, 3, 7, program_sum, basic, true, true, true, true},
    {"a link, and two bytes more left lost",
     program, {{7, 2}, {11, 2}}, 2, 11, program_sum, basic, true, true, false, false},
    {"a lost link and the lost zero that may end its record",
     program, {{0, 2}, {10, 1}}, 0, 0, program_sum, basic, true, false, false, false},
    {"a lost link before machine code saved with the program",
     with_machine_code(), {{11, 2}}, 2, 11, with_machine_code_sum, basic, true, true, false, true},
    {"a lost link and a lost end marker before machine code",
     with_machine_code(), {{11, 2}, {17, 1}}, 0, 0, with_machine_code_sum, basic, true,
     false, false, false},
    {"a link is no link in machine code",
     program, {{11, 2}}, 0, 0, program_sum, machine_code, true, false, false, false},
    {"a sum that no byte makes right",
     program, {{7, 1}}, 0, 0, program_sum + 0x100, basic, true, false, false, false},
    {"links whose sum does not come right",
     program, {{11, 2}}, 0, 0, program_sum + 1, basic, true, false, false, false},
    {"the sum's byte after a slipped bit, which the links show wrong",
     slipped(), {{7, 1}}, 0, 0, program_sum, basic, true, false, false, false},
};
// clang-format on

// The file as read: its lost bytes read as guesses (here 0x5A, a value
// that none of them had).
FoundFile read_with_losses(const RepairCase& c) {
    FoundFile found;
    found.file.type = c.type;
    found.file.name = "HI";
    found.file.start = 0x7AE9;
    found.file.data = c.whole;
    found.expected_size = c.whole.size();
    found.fault = TapeFault::checksum_error;
    found.sum_read = c.sum_read;
    found.recorded_sum = c.recorded_sum;
    for (const Lost& lost : c.lost) {
        for (std::size_t i = lost.offset; i < lost.offset + lost.count; ++i) {
            found.file.data[i] = 0x5A;
        }
        found.damaged.push_back({10.0 + static_cast<double>(lost.offset), lost.offset, lost.count});
    }
    return found;
}

class FileRepairCase : public testing::TestWithParam<RepairCase> {};

TEST_P(FileRepairCase, PutsBackWhatTheFileSaysAndNothingElse) {
    const RepairCase& c = GetParam();
    const FoundFile found = read_with_losses(c);
    FoundFile repaired;
    const FileRepair repair = repair_file(found, repaired);
    EXPECT_EQ(repair.count, c.count);
    EXPECT_EQ(repair.by_links, c.by_links);
    EXPECT_EQ(repair.by_checksum, c.by_checksum);
    if (c.count > 0) {
        EXPECT_EQ(repair.first_offset, c.first);
    }
    EXPECT_EQ(repaired.fault, c.whole_after ? TapeFault::none : TapeFault::checksum_error);
    std::size_t still_lost = 0;
    for (const DamagedStretch& stretch : repaired.damaged) {
        still_lost += stretch.count;
    }
    std::size_t lost = 0;
    for (const Lost& l : c.lost) {
        lost += l.count;
    }
    EXPECT_EQ(still_lost, lost - c.count);
    // Every byte is the one recorded, or the guess it was read as while
    // still lost.
    for (std::size_t i = 0; i < c.whole.size(); ++i) {
        bool unknown = false;
        for (const DamagedStretch& stretch : repaired.damaged) {
            unknown = unknown || (i >= stretch.offset && i < stretch.offset + stretch.count);
        }
        EXPECT_EQ(repaired.file.data[i], unknown ? found.file.data[i] : c.whole[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, FileRepairCase, testing::ValuesIn(repair_cases), CaseName());

TEST(FileRepair, NarrowedStretchesKeepWhereTheyWereLost) {
    // A link and two text bytes lost in one stretch each: the link's goes.
    const FoundFile found = read_with_losses(repair_cases[10]);
    FoundFile repaired;
    repair_file(found, repaired);
    ASSERT_EQ(repaired.damaged.size(), 1u);
    EXPECT_EQ(repaired.damaged[0].offset, 7u);
    EXPECT_EQ(repaired.damaged[0].count, 2u);
    EXPECT_EQ(repaired.damaged[0].seconds, 17.0);
}

const RepairCase& repair_case(const std::string& what) {
    for (const RepairCase& c : repair_cases) {
        if (c.what == what) {
            return c;
        }
    }
    ADD_FAILURE() << "no case " << what;
    return repair_cases[0];
}

// What other readings or copies of the file read well: a byte read
// otherwise (disputed) leaves no byte to the checksum, which would make up
// for it, while the links, which the sum then checks, still come back; a
// byte they read that the repair would put back otherwise stops it.
TEST(FileRepair, WhatOtherReadingsReadWellMustAgree) {
    struct Case {
        const char* what;
        const char* losses;
        std::size_t disputed;
        std::vector<WitnessedByte> witnessed;
        std::size_t count;
    };
    const Case cases[] = {
        {"a byte read otherwise elsewhere", "one byte of machine code lost", 1, {}, 0},
        {"the lost byte read alike", "one byte of machine code lost", 0, {{3, 0x00}}, 1},
        {"the lost byte read otherwise", "one byte of machine code lost", 0, {{3, 0x01}}, 0},
        {"links beside a byte read otherwise", "a lost link, the chain gives it", 1, {}, 2},
        {"a link read otherwise", "a lost link, the chain gives it", 0, {{11, 0xFB}}, 0},
    };
    for (const Case& c : cases) {
        FoundFile found = read_with_losses(repair_case(c.losses));
        found.disputed = c.disputed;
        found.witnessed = c.witnessed;
        FoundFile repaired;
        EXPECT_EQ(repair_file(found, repaired).count, c.count) << c.what;
        EXPECT_EQ(repaired.fault, c.count > 0 ? TapeFault::none : TapeFault::checksum_error)
            << c.what;
    }
}

TEST(FileRepair, OnlyAFileReadToItsEndWithItsHeaderReadWell) {
    const FoundFile found = read_with_losses(repair_cases[0]);
    FoundFile header = found;
    header.header_damaged = true;
    FoundFile short_file = found;
    short_file.fault = TapeFault::cut_short;
    FoundFile good = found;
    good.fault = TapeFault::none;
    good.damaged.clear();
    for (const FoundFile& file : {header, short_file, good}) {
        FoundFile repaired;
        EXPECT_EQ(repair_file(file, repaired).count, 0u);
        EXPECT_EQ(repaired.file.data, file.file.data);
        EXPECT_EQ(repaired.fault, file.fault);
    }
}

// Every link of every program of a set lost in turn, with the zero that ends
// the record before it, is put back; and so is any single byte lost, by the
// checksum.
void expect_every_link_back(ListingSet set) {
    for (const ListingImage& listing : listing_images(set)) {
        const TapeFile whole = tape_file_of(listing.image);
        const std::size_t size = whole.data.size();
        FoundFile found;
        found.file = whole;
        found.expected_size = size;
        found.fault = TapeFault::checksum_error;
        found.sum_read = true;
        found.recorded_sum = tape_checksum(
            whole.start, static_cast<std::uint16_t>(whole.start + size), whole.data.data(), size);
        std::size_t at = 0;
        std::size_t links = 0;
        while (at + 2 < size) {
            FoundFile lost = found;
            const std::size_t from = at == 0 ? 0 : at - 1;
            for (std::size_t i = from; i < at + 2; ++i) {
                lost.file.data[i] ^= 0xA5;
            }
            lost.damaged.push_back({1, from, at + 2 - from});
            lost.sum_read = links % 2 == 0;  // the chain alone, every other time
            FoundFile repaired;
            const FileRepair repair = repair_file(lost, repaired);
            EXPECT_EQ(repair.count, at + 2 - from) << listing.name << " at " << at;
            EXPECT_TRUE(repair.by_links) << listing.name << " at " << at;
            ASSERT_EQ(repaired.file.data, whole.data) << listing.name << " at " << at;
            at = from_little_endian(&whole.data[at]) - whole.start;
            ++links;
        }
        EXPECT_GT(links, 0u) << listing.name;
        for (std::size_t i = 0; i < size; i += 97) {
            FoundFile lost = found;
            lost.file.data[i] ^= 0xFF;
            lost.damaged.push_back({1, i, 1});
            FoundFile repaired;
            EXPECT_EQ(repair_file(lost, repaired).count, 1u) << listing.name << " at " << i;
            ASSERT_EQ(repaired.file.data, whole.data) << listing.name << " at " << i;
        }
    }
}

TEST(FileRepair, EveryLinkOfTheFixturesComesBack) {
    expect_every_link_back(ListingSet::fixtures);
}

TEST(FileRepair, EveryLinkOfTheSharedListingsComesBack) {
    if (listing_texts(ListingSet::shared).empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    expect_every_link_back(ListingSet::shared);
}

}  // namespace

}  // namespace kelm
