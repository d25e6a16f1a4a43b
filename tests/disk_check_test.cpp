/*
 * Damages a small hand-built disk in one way per case and checks which faults the disk check
 * finds. Each case's change runs on a new fixture disk, which is then turned into an image, read
 * back and checked. The fault kinds, the place of the first fault and the count of leftover
 * sectors are compared with the case.
 */
#include "disk/disk_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "disk_fixture.h"
#include "hand_disk.h"

namespace kelm {

namespace {

struct CheckCase {
    const char* what;
    std::function<void(HandDisk&)> change;
    std::vector<DiskFaultKind> kinds;
    // Compared only when a fault is found, so the cases without one leave track and sector at 0.
    int track;  // of the first fault
    int sector;
    // Sectors still marked as used that no file's chain reaches, as when a broken link cuts off
    // the rest of a file.
    std::size_t leftover;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its text.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.what;
}

// A sector holds 126 bytes of data, then the link's track and sector. GAME runs from 3/5 to 1/0,
// 252 bytes at most: a length of 300 makes its chain short, and one of 100 needs only the first
// sector, so the chain is long.
const CheckCase check_cases[] = {
    {"the fixture as it is", [](HandDisk&) {}, {}, 0, 0, 0},
    {"a deleted file's sector still marked",
     [](HandDisk& disk) { hand_mark(disk, 5, 0); },
     {},
     0,
     0,
     1},
    {"a bad data sum",
     [](HandDisk& disk) { disk.bad_data_sum[hand_index(2, 15)] = true; },
     {DiskFaultKind::data_sum_wrong},
     2,
     15,
     0},
    {"a bad ID sum",
     [](HandDisk& disk) { disk.bad_id_sum[hand_index(30, 3)] = true; },
     {DiskFaultKind::id_sum_wrong},
     30,
     3,
     0},
    {"a chain shorter than the length",
     [](HandDisk& disk) { hand_entry(disk, 0, 'T', "GAME", 3, 5, 0x7AE9, 0x7AE9 + 300); },
     {DiskFaultKind::chain_short},
     1,
     0,
     0},
    {"a chain longer than the length",
     [](HandDisk& disk) { hand_entry(disk, 0, 'T', "GAME", 3, 5, 0x7AE9, 0x7AE9 + 100); },
     {DiskFaultKind::chain_long},
     1,
     0,
     0},
    {"a live sector not marked",
     [](HandDisk& disk) { hand_sector(disk, 0, 15)[2 * 1 + 1] = 0; },
     {DiskFaultKind::not_marked},
     2,
     15,
     0},
    {"a link off the files' tracks",
     [](HandDisk& disk) { hand_sector(disk, 3, 5)[126] = 40; },
     {DiskFaultKind::chain_bad_link},
     40,
     0,
     1},
    {"a link back into the chain",
     [](HandDisk& disk) {
         // GAME's last sector now leads back to its first, and the fault is placed at the sector
         // met again.
         hand_sector(disk, 1, 0)[126] = 3;
         hand_sector(disk, 1, 0)[127] = 5;
     },
     {DiskFaultKind::chain_loop},
     3,
     5,
     0},
    {"a chain crossing another's sector",
     [](HandDisk& disk) {
         // 200 bytes need two sectors: 7/7, then 2/15, which CODE already holds.
         hand_entry(disk, 4, 'B', "TWO", 7, 7, 0x9000, 0x9000 + 200);
         hand_file(disk, std::vector<std::uint8_t>(126, 1), {{7, 7}});
         hand_sector(disk, 7, 7)[126] = 2;
         hand_sector(disk, 7, 7)[127] = 15;
     },
     {DiskFaultKind::chain_crosses},
     2,
     15,
     0},
};

class CheckDisk : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckDisk, FindsTheFault) {
    const CheckCase& c = GetParam();
    HandDisk disk = fixture_disk();
    c.change(disk);
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskCheck check = check_disk(read_disk(image.data(), image.size()));
    std::vector<DiskFaultKind> kinds;
    // Compared as a vector, so the order and number of faults count too.
    for (const DiskFault& fault : check.faults) {
        kinds.push_back(fault.kind);
    }
    EXPECT_EQ(kinds, c.kinds);
    // EXPECT_EQ doesn't end the test, so an empty list must not be indexed here.
    if (!check.faults.empty()) {
        EXPECT_EQ(check.faults[0].track, c.track);
        EXPECT_EQ(check.faults[0].sector, c.sector);
    }
    EXPECT_EQ(check.leftover, c.leftover);
}

INSTANTIATE_TEST_SUITE_P(Faults, CheckDisk, testing::ValuesIn(check_cases));

TEST(CheckDisk, CountsTheFreeSectors) {
    const std::vector<std::uint8_t> image = hand_image(fixture_disk());
    // 39 tracks of 16, less GAME's two and CODE's one.
    EXPECT_EQ(check_disk(read_disk(image.data(), image.size())).free, 621U);
}

TEST(CheckDisk, NamesTheFileACrossingChainMeets) {
    HandDisk disk = fixture_disk();
    // 126 bytes fill one sector, so the chain meets CODE's in its very first one.
    hand_entry(disk, 4, 'B', "TWO", 2, 15, 0x9000, 0x9000 + 126);
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskCheck check = check_disk(read_disk(image.data(), image.size()));
    ASSERT_EQ(check.faults.size(), 1U);
    EXPECT_EQ(check.faults[0].entry, 4U);
    EXPECT_EQ(check.faults[0].other, 2U);
}

}  // namespace

}  // namespace kelm
