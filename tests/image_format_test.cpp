/*
 * Pins down the image format byte by byte: header, records, end marker and the order of bytes in
 * 16-bit values. The writers put their output into a MemoryOutput, whose bytes are then compared.
 * Records may be held back until flush_records, so each test that writes them calls it before
 * looking at the output.
 */
#include "image/image_format.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "host_system.h"
#include "test_io.h"

namespace kelm {

namespace {

// The header is 4 + 17 + 1 + 2 = 24 bytes long. The name field is filled up with zeros after HI.
TEST(ImageFormat, HeaderBytes) {
    MemoryOutput output;
    const NameField name = {'H', 'I'};
    ASSERT_TRUE(write_header(output.file, name));
    EXPECT_EQ(output.take(), Bytes({
                                 'V',  'Z',  'F', '0',                             // magic
                                 'H',  'I',  0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,  // name field,
                                 0,    0,    0,   0,                               // 17 bytes
                                 0xF0,                                             // image type
                                 0xE9, 0x7A,                                       // load address
                             }));
}

TEST(ImageFormat, RecordBytes) {
    MemoryOutput output;
    const std::uint8_t text[] = {0x80, 0x00};
    // The link is written as given: 0x7AEF is the load address 0x7AE9 plus the 6 bytes of this
    // record.
    ASSERT_TRUE(write_record(output.file, 0x7AEF, 0x1234, text, std::size(text)));
    ASSERT_TRUE(flush_records(output.file));
    EXPECT_EQ(output.take(), Bytes({
                                 0xEF, 0x7A,  // link, low byte first
                                 0x34, 0x12,  // line number
                                 0x80, 0x00,  // text
                             }));
}

TEST(ImageFormat, RecordsAreHandedOverInOrder) {
    // Far more records than are held back at a time.
    MemoryOutput output;
    const std::uint8_t text[] = {'A', 0x00};
    for (int number = 0; number < 30000; ++number) {
        ASSERT_TRUE(write_record(output.file, 0, static_cast<std::uint16_t>(number), text, 2));
    }
    ASSERT_TRUE(flush_records(output.file));
    const Bytes bytes = output.take();
    // Each record takes 2 bytes of link, 2 of line number and 2 of text, so the number of record n
    // stands at n * 6 + 2.
    ASSERT_EQ(bytes.size(), 30000u * 6);
    for (std::size_t number = 0; number < 30000; ++number) {
        ASSERT_EQ(bytes[number * 6 + 2] | bytes[number * 6 + 3] << 8, static_cast<int>(number));
    }
}

TEST(ImageFormat, EndMarkerBytes) {
    MemoryOutput output;
    ASSERT_TRUE(write_end_marker(output.file));
    EXPECT_EQ(output.take(), Bytes({0x00, 0x00}));
}

// Low byte first, both ways: the high byte must not spill into the low one,
// nor be read as a signed char.
TEST(ImageFormat, SixteenBitValuesLowByteFirst) {
    const std::pair<std::uint16_t, std::array<std::uint8_t, 2>> cases[] = {
        {0x7AE9, {0xE9, 0x7A}}, {0x0100, {0x00, 0x01}}, {0x00FF, {0xFF, 0x00}},
        {0xFFFF, {0xFF, 0xFF}}, {0x8000, {0x00, 0x80}},
    };
    for (const auto& [value, bytes] : cases) {
        EXPECT_EQ(little_endian(value), bytes) << value;
        EXPECT_EQ(from_little_endian(bytes.data()), value) << value;
    }
}

TEST(ImageFormat, FailedWritesAreReported) {
    if (on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer each write reaches the device, which refuses it as full, at once. With one,
    // the error could stay unseen until fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    const std::uint8_t text[] = {0x00};
    EXPECT_FALSE(write_header(full, NameField{}));
    // The record may be held back, so either call may be the one that reports the failure. It is
    // enough that they do not both succeed.
    EXPECT_FALSE(write_record(full, 0, 0, text, 1) && flush_records(full));
    EXPECT_FALSE(write_end_marker(full));
    std::fclose(full);
}

}  // namespace

}  // namespace kelm
