/*
 * Makes and changes disk images in memory and checks them in two ways. Some tests read the changed
 * image back through read_disk, read_file and check_disk; others build the expected disk by hand
 * and compare whole images, which also catches a stray change in a sector that should be
 * untouched. add_file and remove_file alter the vector they are given and return a DiskChange, and
 * where the tests compare the image after a refusal, it must be as it was. A reading describes the
 * image at the time it was made, so the tests read again after a change.
 */
#include "disk/disk_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "disk/disk_check.h"
#include "disk_fixture.h"
#include "hand_disk.h"

namespace kelm {

namespace {

// Reads the image afresh on each call, so it shows the latest change. It returns a copy of all 128
// data bytes, with the two link bytes at 126 and 127. The sector must be one that read_disk can
// find.
std::vector<std::uint8_t> sector_bytes(const std::vector<std::uint8_t>& image, int track,
                                       int sector) {
    const DiskReading reading = read_disk(image.data(), image.size());
    const std::uint8_t* data = sector_data(reading, image.data(), track * 16 + sector);
    return {data, data + 128};
}

TEST(NewDisk, WritesThePaddedLayout) {
    const std::vector<std::uint8_t> image = new_disk();
    ASSERT_EQ(image.size(), 99184U);
    const std::vector<std::uint8_t> first_record = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x00,        // five 0x80s, 0x00
        0xFE, 0xE7, 0x18, 0xC3,                    // ID mark
        0x00, 0x00, 0x00,                          // track 0, sector 0, sum
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00,  // six 0x80s, 0x00
        0xC3, 0x18, 0xE7, 0xFE,                    // data mark
    };
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 24), first_record);
    // The data and its sum are zero.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 24, image.begin() + 154),
              std::vector<std::uint8_t>(130, 0x00));
    // The track's second sector is sector 11.
    EXPECT_EQ(image[154 + 10], 0x00);
    // Bytes 10, 11 and 12 of a record are track, sector and their sum, here 0 + 11.
    EXPECT_EQ(image[154 + 11], 11);
    EXPECT_EQ(image[154 + 12], 11);
    // 16 zero bytes after track 0, then track 1's first sector.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 2464, image.begin() + 2480),
              std::vector<std::uint8_t>(16, 0x00));
    // 16 records of 154 bytes end at 2464, and the padding takes track 1 to 2480.
    EXPECT_EQ(image[2480], 0x80);
    EXPECT_EQ(image[2480 + 10], 1);
    // Track 39 ends the image with its last sector (5) and no padding.
    EXPECT_EQ(image[99184 - 154 + 10], 39);
    EXPECT_EQ(image[99184 - 154 + 11], 5);
    // The ID sum is 39 + 5 = 44.
    EXPECT_EQ(image[99184 - 154 + 12], 44);
}

TEST(NewDisk, IsAnEmptyDisk) {
    const std::vector<std::uint8_t> image = new_disk();
    const DiskReading reading = read_disk(image.data(), image.size());
    EXPECT_EQ(reading.sectors.found, 640U);
    EXPECT_TRUE(reading.entries.empty());
    const DiskCheck check = check_disk(reading);
    EXPECT_TRUE(check.faults.empty());
    // Track 0 holds the directory and the map and is not counted as free: 640 - 16 = 624.
    EXPECT_EQ(check.free, 624U);
}

TEST(AddFile, ReadsBackWhatWasAdded) {
    std::vector<std::uint8_t> image = new_disk();
    ASSERT_EQ(add_file(image, "GAME", 'T', 0x7AE9, game_bytes()), DiskChange::done);
    ASSERT_EQ(add_file(image, "CODE", 'B', 0x8000, code_bytes()), DiskChange::done);
    const DiskReading reading = read_disk(image.data(), image.size());
    ASSERT_EQ(reading.entries.size(), 2U);
    const std::vector<std::uint8_t> entry(reading.entries[0].bytes.begin(),
                                          reading.entries[0].bytes.end());
    EXPECT_EQ(entry, (std::vector<std::uint8_t>{'T', ':',  // type, colon
                                                'G', 'A', 'M', 'E', ' ', ' ', ' ',
                                                ' ',            // the name, padded
                                                1, 0,           // track 1 sector 0
                                                0xE9, 0x7A,     // start
                                                0xB1, 0x7B}));  // end: start + 200
    // GAME on track 1 sectors 0 and 1, CODE on sector 2: logical order.
    EXPECT_EQ(reading.chains[0].sectors, (std::vector<int>{16, 17}));
    EXPECT_EQ(reading.chains[1].sectors, (std::vector<int>{18}));
    EXPECT_EQ(sector_bytes(image, 1, 0)[126], 1);  // links to track 1 sector 1
    EXPECT_EQ(sector_bytes(image, 1, 0)[127], 1);
    // The map: sectors 0, 1 and 2 of track 1.
    EXPECT_EQ(sector_bytes(image, 0, 15)[0], 0x07);
    // The map has two bytes for each track from track 1 on, the first for sectors 0 to 7 with
    // sector 0 in the lowest bit. Three sectors give binary 111, or 0x07, and leave the second
    // byte zero.
    EXPECT_EQ(sector_bytes(image, 0, 15)[1], 0x00);
    EXPECT_EQ(read_file(reading, image.data(), 0).bytes, game_bytes());
    EXPECT_EQ(read_file(reading, image.data(), 1).bytes, code_bytes());
    const DiskCheck check = check_disk(reading);
    EXPECT_TRUE(check.faults.empty());
    EXPECT_EQ(check.leftover, 0U);
    // 624 free sectors less the three now in use.
    EXPECT_EQ(check.free, 621U);
}

TEST(AddFile, ChangesOnlyTheSectorsItWrites) {
    // An image in the other layout and order keeps them.
    const HandLayout layout = {false, true, true, true};
    std::vector<std::uint8_t> image = hand_image(fixture_disk(), layout);
    const std::vector<std::uint8_t> before = image;
    ASSERT_EQ(add_file(image, "NEW", 'T', 0x7AE9, std::vector<std::uint8_t>(10, 0x42)),
              DiskChange::done);
    ASSERT_EQ(image.size(), before.size());
    HandDisk expected = fixture_disk();
    // Slots 0 to 3 are in use, so the entry goes to slot 4. GAME holds track 1 sector 0, which
    // makes sector 1 the first free one.
    hand_entry(expected, 4, 'T', "NEW", 1, 1, 0x7AE9, 0x7AE9 + 10);
    hand_file(expected, std::vector<std::uint8_t>(10, 0x42), {{1, 1}});
    // Comparing the whole image covers the entry, map, data and sums at once, as well as the sync
    // runs and the odd byte at the end.
    EXPECT_EQ(image, hand_image(expected, layout));
}

TEST(AddFile, PassesSectorsAChainHoldsThoughTheMapCallsThemFree) {
    HandDisk disk = fixture_disk();
    hand_sector(disk, 0, 15)[0] = 0;  // GAME's track 1 sector 0 not marked
    std::vector<std::uint8_t> image = hand_image(disk);
    ASSERT_EQ(add_file(image, "NEW", 'T', 0x7AE9, {1, 2, 3}), DiskChange::done);
    const DiskReading reading = read_disk(image.data(), image.size());
    // The new file starts at index 17, track 1 sector 1. Going by the map alone would have put it
    // on index 16, over the first of GAME's data to be linked to.
    EXPECT_EQ(reading.chains[4].sectors, (std::vector<int>{17}));
    EXPECT_EQ(read_file(reading, image.data(), 0).bytes, game_bytes());
}

TEST(AddFile, TakesADeletedSlotWhenNoneIsEmpty) {
    HandDisk disk;
    for (int slot = 0; slot < 120; ++slot) {
        // Slot 57 alone is deleted, and no slot is empty. The other entries all point at track 1
        // sector 0, so the new file is expected on sector 1.
        hand_entry(disk, slot, slot == 57 ? 0x01 : 'D', "F" + std::to_string(slot), 1, 0, 0, 0);
    }
    hand_file(disk, {}, {{1, 0}});
    std::vector<std::uint8_t> image = hand_image(disk);
    ASSERT_EQ(add_file(image, "NEW", 'B', 0x9000, {0xC9}), DiskChange::done);
    const DiskReading reading = read_disk(image.data(), image.size());
    EXPECT_EQ(reading.entries[57].name, "NEW");
    EXPECT_EQ(reading.entries[57].kind, EntryKind::file);
    EXPECT_EQ(reading.entries[57].track, 1);
    EXPECT_EQ(reading.entries[57].sector, 1);
    image = hand_image(disk);
    // With slot 57 in use again there is neither an empty nor a deleted slot left, and the add
    // must fail without touching the image.
    hand_entry(disk, 57, 'D', "F57", 1, 0, 0, 0);
    image = hand_image(disk);
    const std::vector<std::uint8_t> before = image;
    EXPECT_EQ(add_file(image, "NEW", 'B', 0x9000, {0xC9}), DiskChange::directory_full);
    EXPECT_EQ(image, before);
}

TEST(AddFile, RefusesAndChangesNothing) {
    const std::vector<std::uint8_t> fixture = hand_image(fixture_disk());
    std::vector<std::uint8_t> image = fixture;
    EXPECT_EQ(add_file(image, "GAME", 'T', 0x7AE9, {0}), DiskChange::name_taken);
    // A deleted file's name is free again.
    EXPECT_EQ(add_file(image, "OLD", 'T', 0x7AE9, {0}), DiskChange::done);
    // Adding OLD succeeded and changed the image, so it is put back before the size limits are
    // tried.
    image = fixture;
    // 621 free sectors hold 78246 bytes.
    EXPECT_EQ(add_file(image, "BIG", 'B', 0x0000, std::vector<std::uint8_t>(78247, 1)),
              DiskChange::disk_full);
    EXPECT_EQ(image, fixture);
    // GAME takes two sectors and CODE one, while the deleted OLD takes none, which leaves 621. At
    // 126 bytes each that is 78246, so this file just fits and one byte more would need a 622nd
    // sector.
    EXPECT_EQ(add_file(image, "BIG", 'B', 0x0000, std::vector<std::uint8_t>(78246, 1)),
              DiskChange::done);
    HandDisk damaged = fixture_disk();
    // Index 15 is track 0 sector 15. With its sum wrong the map can't be relied on to tell free
    // sectors from used ones, so the add is refused.
    damaged.bad_data_sum[15] = true;  // the map
    image = hand_image(damaged);
    const std::vector<std::uint8_t> before = image;
    EXPECT_EQ(add_file(image, "NEW", 'T', 0x7AE9, {0}), DiskChange::directory_damaged);
    EXPECT_EQ(image, before);
}

TEST(RemoveFile, MarksTheEntryDeletedAndFreesItsSectors) {
    std::vector<std::uint8_t> image = hand_image(fixture_disk());
    // The name is given in lower case and must still match GAME.
    ASSERT_EQ(remove_file(image, "game"), DiskChange::done);
    HandDisk expected = fixture_disk();
    // The entry's type byte becomes 0x01 and the rest of the entry stays, as do the file's data
    // sectors.
    hand_sector(expected, 0, 0)[0] = 0x01;
    hand_sector(expected, 0, 15)[0] = 0x00;  // track 1 sector 0
    // Track 3's pair of map bytes starts at (3 - 1) * 2 = 4. GAME had the only mark in this byte,
    // so it drops to zero.
    hand_sector(expected, 0, 15)[4] = 0x00;  // track 3 sector 5
    EXPECT_EQ(image, hand_image(expected));
    // A deleted entry no longer answers to its name.
    EXPECT_EQ(remove_file(image, "GAME"), DiskChange::not_found);
}

TEST(RemoveFile, KeepsASectorAnotherFileHolds) {
    HandDisk disk = fixture_disk();
    // TWO starts on the same sector as CODE. Freeing it along with CODE would let a later add
    // overwrite TWO's data.
    hand_entry(disk, 4, 'B', "TWO", 2, 15, 0x9000, 0x9000 + 126);
    std::vector<std::uint8_t> image = hand_image(disk);
    ASSERT_EQ(remove_file(image, "CODE"), DiskChange::done);
    const DiskReading reading = read_disk(image.data(), image.size());
    EXPECT_TRUE(reading.marked[hand_index(2, 15)]);
}

TEST(DiskName, IsUpperCaseAndEightLong) {
    // The space counts as one of the eight characters. A short name is not padded here; the spaces
    // appear only in the directory entry.
    EXPECT_EQ(disk_name("Hello World"), "HELLO WO");
    EXPECT_EQ(disk_name("a"), "A");
}

}  // namespace

}  // namespace kelm
