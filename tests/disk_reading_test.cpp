/*
 * Builds disk images by hand, reads them with read_disk and compares the result with what was put
 * there. read_disk turns an image into a reading: directory entries, the sector chain of each
 * entry, the map's marks and the owner of each sector. read_file then takes that reading, the same
 * image and an entry's index, and returns the file's bytes with a list of damaged stretches. The
 * damage tests spoil one thing each, and expect the loss to be reported by sector, offset in the
 * file and byte count.
 */
#include "disk/disk_reading.h"

#include <gtest/gtest.h>

#include <vector>

#include "disk_fixture.h"
#include "hand_disk.h"

namespace kelm {

namespace {

// Where a sector's ID mark lies on an image in the padded layout and the
// DOS's order.
std::size_t id_offset(int track, int sector) {
    // Lists the sector numbers in the order they lie on a track. The search below has no bound, so
    // sector must be from 0 to 15.
    constexpr int order[16] = {0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5};
    int position = 0;
    while (order[position] != sector) {
        ++position;
    }
    // A track takes 16 records of 154 bytes and 16 bytes of padding, 2480 in all, and 6 sync bytes
    // come before the ID mark. Track 1 sector 0 is at position 0, which gives 2480 + 0 + 6 = 2486.
    return static_cast<std::size_t>(track) * (16 * 154 + 16) +
           static_cast<std::size_t>(position) * 154 + 6;
}

void expect_damage(const FileContents& contents, int track, int sector, std::size_t offset,
                   std::size_t count) {
    // A failed ASSERT leaves only this helper and the calling test runs on, but it does keep
    // damaged[0] from being read in an empty list.
    ASSERT_EQ(contents.damaged.size(), 1U);
    EXPECT_EQ(contents.damaged[0].track, track);
    EXPECT_EQ(contents.damaged[0].sector, sector);
    EXPECT_EQ(contents.damaged[0].offset, offset);
    EXPECT_EQ(contents.damaged[0].count, count);
}

TEST(ReadDisk, ReadsTheDirectoryMapAndChains) {
    const std::vector<std::uint8_t> image = hand_image(fixture_disk());
    const DiskReading reading = read_disk(image.data(), image.size());
    ASSERT_EQ(reading.entries.size(), 4U);
    EXPECT_EQ(reading.entries[0].kind, EntryKind::file);
    EXPECT_EQ(reading.entries[0].name, "GAME");
    EXPECT_EQ(reading.entries[0].start, 0x7AE9);
    EXPECT_EQ(reading.entries[0].end, 0x7AE9 + 200);
    EXPECT_EQ(reading.entries[1].kind, EntryKind::deleted);
    EXPECT_EQ(reading.entries[1].name, "OLD");
    EXPECT_EQ(reading.entries[2].type, 'B');
    EXPECT_EQ(reading.entries[3].kind, EntryKind::label);
    // Chains hold sector indexes, track * 16 + sector, so GAME's two sectors are 53 and 16.
    EXPECT_EQ(reading.chains[0].sectors, (std::vector<int>{3 * 16 + 5, 1 * 16 + 0}));
    EXPECT_EQ(reading.chains[0].stop, ChainStop::end);
    // A deleted entry's chain is still followed, though it owns no sectors; a label has no chain
    // at all.
    EXPECT_EQ(reading.chains[1].sectors, (std::vector<int>{5 * 16}));
    EXPECT_TRUE(reading.chains[3].sectors.empty());
    EXPECT_TRUE(reading.marked[hand_index(3, 5)]);
    EXPECT_TRUE(reading.marked[hand_index(1, 0)]);
    EXPECT_TRUE(reading.marked[hand_index(2, 15)]);
    EXPECT_FALSE(reading.marked[hand_index(5, 0)]);
    EXPECT_EQ(reading.owner[hand_index(1, 0)], 0);
    EXPECT_EQ(reading.owner[hand_index(2, 15)], 2);
    EXPECT_EQ(reading.owner[hand_index(5, 0)], no_owner);  // a deleted file holds none
}

TEST(ReadDisk, StopsAtTheFirstEmptySlot) {
    HandDisk disk = fixture_disk();
    // Slot 4 empty; slot 9 (on the next sector) is past the directory's end.
    hand_entry(disk, 9, 'T', "LOST", 6, 0, 0x7AE9, 0x7AF0);
    const std::vector<std::uint8_t> image = hand_image(disk);
    EXPECT_EQ(read_disk(image.data(), image.size()).entries.size(), 4U);
}

TEST(ReadDisk, ReadsEntriesOnEveryDirectorySector) {
    HandDisk disk;
    // An entry takes 16 bytes, so a sector holds 8 and the 120 slots fill sectors 0 to 14 of track
    // 0. Sector 15 is the map.
    for (int slot = 0; slot < 120; ++slot) {
        hand_entry(disk, slot, 'D', "F" + std::to_string(slot), 1, 0, 0, 0);
    }
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskReading reading = read_disk(image.data(), image.size());
    ASSERT_EQ(reading.entries.size(), 120U);
    EXPECT_EQ(reading.entries[119].name, "F119");
    EXPECT_EQ(reading.entries[119].slot, 119U);
}

TEST(ReadFile, KeepsTheBytesTheLengthCounts) {
    const std::vector<std::uint8_t> image = hand_image(fixture_disk());
    const DiskReading reading = read_disk(image.data(), image.size());
    const FileContents game = read_file(reading, image.data(), 0);
    EXPECT_EQ(game.bytes, game_bytes());  // bytes after the end link too
    EXPECT_TRUE(game.damaged.empty());
    EXPECT_EQ(read_file(reading, image.data(), 2).bytes, code_bytes());
}

TEST(ReadFile, ADataFileIsItsChainsBytes) {
    HandDisk disk;
    std::vector<std::uint8_t> bytes(200, 0x33);
    // Start and end are both 0, so the entry gives no length to cut the file at. Two sectors of
    // 126 file bytes each make 252.
    hand_entry(disk, 0, 'D', "SCORES", 4, 4, 0, 0);
    hand_file(disk, bytes, {{4, 4}, {4, 2}});
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskReading reading = read_disk(image.data(), image.size());
    bytes.resize(252, 0x00);  // the rest of the last sector
    EXPECT_EQ(read_file(reading, image.data(), 0).bytes, bytes);
}

TEST(ReadFile, ABadDataSumDamagesThatSectorsBytes) {
    HandDisk disk = fixture_disk();
    // Only the sum is wrong, so the bytes still come back complete. GAME's second sector starts at
    // offset 126 and holds the remaining 200 - 126 = 74 bytes, which are reported as doubtful.
    disk.bad_data_sum[hand_index(1, 0)] = true;
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskReading reading = read_disk(image.data(), image.size());
    const FileContents game = read_file(reading, image.data(), 0);
    EXPECT_EQ(game.bytes, game_bytes());
    expect_damage(game, 1, 0, 126, 74);
}

TEST(ReadFile, AMissingSectorLosesTheRest) {
    std::vector<std::uint8_t> image = hand_image(fixture_disk());
    // Without its mark the sector can't be found, so the chain stops there. Unlike a wrong sum,
    // this leaves the bytes out: 126 are returned and the other 74 are only reported.
    image[id_offset(1, 0)] = 0x00;  // its ID mark gone
    const DiskReading reading = read_disk(image.data(), image.size());
    EXPECT_EQ(reading.chains[0].stop, ChainStop::unreadable);
    const FileContents game = read_file(reading, image.data(), 0);
    const std::vector<std::uint8_t> all = game_bytes();
    const std::vector<std::uint8_t> first(all.begin(), all.begin() + 126);
    EXPECT_EQ(game.bytes, first);
    expect_damage(game, 1, 0, 126, 74);
}

TEST(ReadFile, ASectorAnEarlierFileHoldsIsDamage) {
    HandDisk disk = fixture_disk();
    // TWO's chain runs into GAME's second sector.
    hand_entry(disk, 4, 'T', "TWO", 6, 1, 0x7AE9, 0x7AE9 + 200);
    hand_file(disk, game_bytes(), {{6, 1}});
    // The last two bytes of a sector link to the next one by track and sector, here track 1 sector
    // 0.
    hand_sector(disk, 6, 1)[126] = 1;
    hand_sector(disk, 6, 1)[127] = 0;
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskReading reading = read_disk(image.data(), image.size());
    // GAME has the lower slot and keeps the sector; the damage is reported for TWO alone.
    EXPECT_EQ(reading.owner[hand_index(1, 0)], 0);
    const FileContents two = read_file(reading, image.data(), 4);
    ASSERT_EQ(two.damaged.size(), 1U);
    EXPECT_EQ(two.damaged[0].track, 1);
    EXPECT_EQ(two.damaged[0].sector, 0);
    EXPECT_TRUE(read_file(reading, image.data(), 0).damaged.empty());
}

TEST(ReadFile, AChainEndingEarlyLosesWhatItsLengthCounts) {
    HandDisk disk = fixture_disk();
    // The length now says 300 but the chain still has one sector. The 300 - 126 = 174 bytes that
    // are lacking are reported against the last sector of the chain, as there is no later one to
    // name.
    hand_entry(disk, 2, 'B', "CODE", 2, 15, 0x8000, 0x8000 + 300);
    const std::vector<std::uint8_t> image = hand_image(disk);
    const DiskReading reading = read_disk(image.data(), image.size());
    const FileContents code = read_file(reading, image.data(), 2);
    EXPECT_EQ(code.bytes, code_bytes());
    expect_damage(code, 2, 15, 126, 174);
}

}  // namespace

}  // namespace kelm
