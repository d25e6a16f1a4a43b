/*
 * Runs find_sectors over whole, damaged and shortened images and checks the place it records for
 * each sector: a state and the offset of its data. Places are indexed by track * 16 + sector,
 * whatever order the sectors lie in on the image. Most images come from numbered_disk, whose
 * sectors carry their own index, so index_at can tell whether an offset leads to the right data
 * and not merely to some sector.
 */
#include "disk/disk_sectors.h"

#include <gtest/gtest.h>

#include <vector>

#include "hand_disk.h"

namespace kelm {

namespace {

// Every sector's data names it: its index in byte 0 and 1, then a pattern.
HandDisk numbered_disk() {
    HandDisk disk;
    for (int index = 0; index < 640; ++index) {
        // The 640 indexes don't fit in one byte, so the low byte goes first and the high byte
        // second: 639 is 0x7F, 0x02.
        disk.sectors[index][0] = static_cast<std::uint8_t>(index & 0xFF);
        disk.sectors[index][1] = static_cast<std::uint8_t>(index >> 8);
        for (int i = 2; i < 128; ++i) {
            disk.sectors[index][i] = static_cast<std::uint8_t>(index * 7 + i);
        }
    }
    return disk;
}

int index_at(const std::vector<std::uint8_t>& image, const SectorPlace& place) {
    // The shift binds tighter than the OR, so this is low byte + 256 * high byte. The place must
    // be one whose data was found.
    return image[place.data_offset] | image[place.data_offset + 1] << 8;
}

TEST(FindSectors, FindsOneSectorByItsMarks) {
    // Track 3's first sector as the DOS writes it, its data 128 times 0x01.
    std::vector<std::uint8_t> bytes = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x00,        // sync: five 0x80s, 0x00
        0xFE, 0xE7, 0x18, 0xC3,                    // ID mark
        0x03, 0x00, 0x03,                          // track 3, sector 0, their sum
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00,  // sync: six 0x80s, 0x00
        0xC3, 0x18, 0xE7, 0xFE,                    // data mark
    };
    bytes.insert(bytes.end(), 128, 0x01);
    bytes.insert(bytes.end(), {0x80, 0x00});  // the data's sum, 128, low byte first
    const DiskSectors sectors = find_sectors(bytes.data(), bytes.size());
    EXPECT_EQ(sectors.found, 1U);
    EXPECT_EQ(sectors.places[hand_index(3, 0)].state, SectorState::ok);
    // The data follows 6 sync bytes, 4 of ID mark, 3 of ID, 7 more of sync and 4 of data mark: 24
    // bytes.
    EXPECT_EQ(sectors.places[hand_index(3, 0)].data_offset, 24U);
    EXPECT_EQ(sectors.places[hand_index(3, 1)].state, SectorState::missing);
}

struct LayoutCase {
    const char* what;
    HandLayout layout;
    std::size_t size;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.what;
}

// The four flags are padding, the 0 8 1 9 order, swapped sync runs and the odd byte. 640 records
// of 154 bytes make 98560; padding adds 16 bytes after each track but the last, 39 * 16 = 624,
// which gives 99184. The odd byte adds one more.
const LayoutCase layout_cases[] = {
    {"padded, the DOS's order", {true, false, false, false}, 99184},
    {"padded, with the odd byte", {true, false, false, true}, 99185},
    {"padded, 0 8 1 9 order", {true, true, false, false}, 99184},
    {"no padding", {false, false, false, false}, 98560},
    {"no padding, odd byte, 0 8 1 9 order", {false, true, false, true}, 98561},
    {"sync runs the other way round", {true, false, true, false}, 99184},
};

class FindSectorsLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(FindSectorsLayouts, FindsEverySectorByItsID) {
    const LayoutCase& c = GetParam();
    const std::vector<std::uint8_t> image = hand_image(numbered_disk(), c.layout);
    ASSERT_EQ(image.size(), c.size);
    const DiskSectors sectors = find_sectors(image.data(), image.size());
    EXPECT_EQ(sectors.found, 640U);
    EXPECT_FALSE(sectors.cut_short);
    EXPECT_EQ(sectors.padded, c.layout.padded);
    for (int index = 0; index < 640; ++index) {
        // Stops at the first bad sector, since the offset checked next means something only for a
        // sector that was found.
        ASSERT_EQ(sectors.places[index].state, SectorState::ok) << index;
        EXPECT_EQ(index_at(image, sectors.places[index]), index);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FindSectorsLayouts, testing::ValuesIn(layout_cases));

TEST(FindSectors, TellsWrongSumsApart) {
    HandDisk disk = numbered_disk();
    // One sector gets a wrong data sum and another a wrong ID sum. The two must be reported as
    // different states, and sector 3 on the track with the bad ID must stay ok.
    disk.bad_data_sum[hand_index(5, 9)] = true;
    disk.bad_id_sum[hand_index(7, 2)] = true;
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskSectors sectors = find_sectors(image.data(), image.size());
    EXPECT_EQ(sectors.places[hand_index(5, 9)].state, SectorState::data_sum_wrong);
    // Its data is still there to read.
    EXPECT_EQ(index_at(image, sectors.places[hand_index(5, 9)]), 5 * 16 + 9);
    EXPECT_EQ(sectors.places[hand_index(7, 2)].state, SectorState::id_sum_wrong);
    EXPECT_EQ(sectors.places[hand_index(7, 3)].state, SectorState::ok);
}

TEST(FindSectors, SkipsMarksInsideData) {
    // Track 1 sector 0 (the track's first) holds what looks like the ID and
    // data of track 2 sector 3, with right sums; the real one comes later.
    HandDisk disk = numbered_disk();
    HandSector& data = hand_sector(disk, 1, 0);
    // Clears the numbered pattern, so that only zeros follow the false marks in this sector.
    data.fill(0);
    const std::vector<std::uint8_t> fake = {0xFE, 0xE7, 0x18, 0xC3, 0x02, 0x03, 0x05,
                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00,
                                            0xC3, 0x18, 0xE7, 0xFE, 0x11, 0x11};
    std::copy(fake.begin(), fake.end(), data.begin());
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskSectors sectors = find_sectors(image.data(), image.size());
    EXPECT_EQ(sectors.found, 640U);
    EXPECT_EQ(sectors.places[hand_index(2, 3)].state, SectorState::ok);
    // The count alone would not show which copy was taken. The data must give index 35, which the
    // false sector's bytes do not.
    EXPECT_EQ(index_at(image, sectors.places[hand_index(2, 3)]), 2 * 16 + 3);
}

TEST(FindSectors, ReadsWhatACutShortImageHolds) {
    std::vector<std::uint8_t> image = hand_image(numbered_disk());
    // Track 39's last five sectors in the DOS's order (4, 15, 10, 5 whole,
    // 9 in part) are gone.
    image.resize(image.size() - std::size_t{4} * 154 - 100);
    const DiskSectors sectors = find_sectors(image.data(), image.size());
    EXPECT_TRUE(sectors.cut_short);
    EXPECT_EQ(sectors.found, 635U);
    for (const int sector : {9, 4, 15, 10, 5}) {
        EXPECT_EQ(sectors.places[hand_index(39, sector)].state, SectorState::missing) << sector;
    }
    EXPECT_EQ(sectors.places[hand_index(39, 14)].state, SectorState::ok);
}

TEST(FindSectors, CutAtASectorsEndIsCutShortToo) {
    std::vector<std::uint8_t> image = hand_image(numbered_disk(), {false, false, false, false});
    // What is left is exactly 639 whole records, so no broken record gives the cut away. Sector 5
    // is the last on the track.
    image.resize(image.size() - 154);
    const DiskSectors sectors = find_sectors(image.data(), image.size());
    EXPECT_TRUE(sectors.cut_short);
    EXPECT_EQ(sectors.places[hand_index(39, 5)].state, SectorState::missing);
}

TEST(FindSectors, FindsNothingInAProgramImage) {
    const std::vector<std::uint8_t> image = {'V', 'Z', 'F', '0', 'A', 0, 0, 0, 0, 0,    0,    0,
                                             0,   0,   0,   0,   0,   0, 0, 0, 0, 0xF0, 0xE9, 0x7A};
    // These 24 bytes hold no ID mark and are shorter than a single 154-byte record.
    EXPECT_EQ(find_sectors(image.data(), image.size()).found, 0U);
}

}  // namespace

}  // namespace kelm
