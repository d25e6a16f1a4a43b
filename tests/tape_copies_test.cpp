/*
 * Checks when damaged copies of one file combine into a whole one. Copies go one at a time to
 * mend_from_copies, and the TapeCopies object carries the earlier ones between calls, so the first
 * call has nothing to pair with and returns false. The second succeeds only if the damage does not
 * overlap, the files match and the result fits the recorded checksum.
 */
#include "tape/tape_copies.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelm {

namespace {

TapeFile game() {
    TapeFile file;
    file.type = 0xF0;
    file.name = "GAME";
    file.start = 0x7AE9;
    for (int i = 0; i < 100; ++i) {
        // None of these 100 bytes is 0, so zeroing one in damaged_copy always changes it.
        file.data.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    return file;
}

// A copy of the file whose bytes [from, from + count) were read while lost.
FoundFile damaged_copy(std::size_t from, std::size_t count, double seconds) {
    FoundFile found;
    found.file = game();
    found.seconds = seconds;
    found.expected_size = found.file.data.size();
    for (std::size_t i = from; i < from + count; ++i) {
        found.file.data[i] = 0;
    }
    found.damaged.push_back({seconds + 5, from, count});
    found.fault = TapeFault::checksum_error;
    found.sum_read = true;
    const TapeFile whole = game();
    // The sum is taken over the undamaged bytes, as if the checksum itself had been read
    // correctly.
    found.recorded_sum = tape_checksum(0x7AE9, 0x7AE9 + 100, whole.data.data(), 100);
    return found;
}

TEST(TapeCopies, TwoCopiesDamagedInDifferentPlacesMend) {
    TapeCopies copies;
    FoundFile mended;
    std::size_t used = 0;
    EXPECT_FALSE(mend_from_copies(copies, damaged_copy(10, 5, 1), mended, used));
    // Bytes 10 to 14 and 60 to 79 are lost, so each byte is good in at least one copy.
    ASSERT_TRUE(mend_from_copies(copies, damaged_copy(60, 20, 30), mended, used));
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(mended.fault, TapeFault::none);
    EXPECT_EQ(mended.file.data, game().data);
    // The mended file keeps the first copy's time, not 30.
    EXPECT_EQ(mended.seconds, 1);
}

TEST(TapeCopies, CopiesDamagedInTheSamePlaceDoNot) {
    TapeCopies copies;
    FoundFile mended;
    std::size_t used = 0;
    EXPECT_FALSE(mend_from_copies(copies, damaged_copy(10, 5, 1), mended, used));
    // Bytes 12 to 14 are lost in both copies.
    EXPECT_FALSE(mend_from_copies(copies, damaged_copy(12, 5, 30), mended, used));
}

TEST(TapeCopies, AnotherFileIsNoCopy) {
    TapeCopies copies;
    FoundFile mended;
    std::size_t used = 0;
    FoundFile other = damaged_copy(60, 20, 30);
    // The damage would mend, as above; the name alone keeps them apart.
    other.file.name = "OTHER";
    EXPECT_FALSE(mend_from_copies(copies, damaged_copy(10, 5, 1), mended, used));
    EXPECT_FALSE(mend_from_copies(copies, other, mended, used));
}

TEST(TapeCopies, AWrongChecksumIsNotMended) {
    TapeCopies copies;
    FoundFile mended;
    std::size_t used = 0;
    FoundFile second = damaged_copy(60, 20, 30);
    FoundFile first = damaged_copy(10, 5, 1);
    // Both sums change alike, so the copies still agree with each other but not with the mended
    // bytes.
    first.recorded_sum ^= 1;
    second.recorded_sum ^= 1;
    EXPECT_FALSE(mend_from_copies(copies, first, mended, used));
    EXPECT_FALSE(mend_from_copies(copies, second, mended, used));
}

}  // namespace

}  // namespace kelm
