// The machine-code image written, and where its code may lie.

#include "image/machine_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_io.h"

namespace kelm {

namespace {

TEST(MachineImage, HeaderThenCode) {
    MemoryOutput output;
    const std::vector<std::uint8_t> code = {0x3E, 0x41, 0xC9};
    ASSERT_TRUE(write_machine_image(output.file, name_field_as_given("GAME"), 0x8000, code.data(),
                                    code.size()));
    // The name field is 17 bytes, so GAME is followed by 13 zeros. With 4 bytes of magic, 1 of
    // type and 2 of start address, the code begins at offset 24.
    const std::vector<std::uint8_t> expected = {
        'V',  'Z',  'F',  '0', 'G', 'A', 'M', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0xF1,        // machine code
        0x00, 0x80,  // start, low byte first
        0x3E, 0x41, 0xC9,
    };
    EXPECT_EQ(output.take(), expected);
}

TEST(MachineImage, EmptyCodeIsAHeaderAlone) {
    MemoryOutput output;
    // A null pointer is allowed when the length is 0.
    ASSERT_TRUE(write_machine_image(output.file, name_field_as_given(""), 0x7B00, nullptr, 0));
    const std::vector<std::uint8_t> image = output.take();
    // 4 + 17 + 1 + 2 = 24; asserted first because the lines below index up to 23.
    ASSERT_EQ(image.size(), 24u);
    EXPECT_EQ(image[21], 0xF1);
    EXPECT_EQ(image[22], 0x00);
    EXPECT_EQ(image[23], 0x7B);
}

TEST(MachineImage, NameAsGivenIsCutToTheField) {
    // 19 letters go in and 17 stay, a to q. A name this long fills the field and leaves no zero
    // after it.
    const NameField field = name_field_as_given("abcdefghijklmnopqrs");
    EXPECT_EQ(std::string(field.begin(), field.end()), "abcdefghijklmnopq");
    EXPECT_EQ(name_field_as_given("a.b")[1], '.');
}

// Start plus length may reach 0xFFFF but not pass it: 0x8000 + 0x7FFF = 0xFFFF fits, one byte more
// gives 0x10000. A single byte at 0xFFFF is refused by the same sum, while empty code there fits.
TEST(MachineImage, CodeLiesInRamBelowTheTop) {
    EXPECT_EQ(place_code(0x7800, 0), Placement::fits);
    EXPECT_EQ(place_code(0x77FF, 1), Placement::below_ram);
    EXPECT_EQ(place_code(0, 1), Placement::below_ram);
    EXPECT_EQ(place_code(0x8000, 0x7FFF), Placement::fits);  // ends at 0xFFFF
    EXPECT_EQ(place_code(0x8000, 0x8000), Placement::past_memory);
    EXPECT_EQ(place_code(0x7800, 0x87FF), Placement::fits);
    EXPECT_EQ(place_code(0xFFFF, 0), Placement::fits);
    EXPECT_EQ(place_code(0xFFFF, 1), Placement::past_memory);
}

TEST(MachineImage, PlacementMessagesNameTheBinary) {
    EXPECT_EQ(placement_message(Placement::fits, "a.bin", 0x8000, 3), "");
    EXPECT_EQ(placement_message(Placement::below_ram, "a.bin", 0x4000, 3),
              "a.bin: start 0x4000 lies below the RAM, which begins at 0x7800\n");
    // 0xFFF0 + 16 = 0x10000, the smallest length that fails from this start.
    EXPECT_EQ(placement_message(Placement::past_memory, "a.bin", 0xFFF0, 16),
              "a.bin: 16 bytes from 0xFFF0 pass address 0xFFFF (start plus length must fit in 16 "
              "bits)\n");
}

}  // namespace

}  // namespace kelm
