#include "driver/conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_io.h"

namespace {

using namespace std::string_literals;

const Bytes header_named_ab = {
    'V',  'Z',  'F', '0',                                         // magic
    'A',  'B',  0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // name field
    0xF0,                                                         // image type
    0xE9, 0x7A,                                                   // load address
};

const NameField name_ab = {'A', 'B'};

TEST(Convert, EmptyInputIsHeaderAndEndMarker) {
    EXPECT_EQ(convert_listing("", name_ab), header_named_ab + Bytes({0x00, 0x00}));
}

TEST(Convert, OneLineProgram) {
    const Bytes image = convert_listing("10 END\r\n", name_ab);
    EXPECT_EQ(image.size(), 32u);
    EXPECT_EQ(image, header_named_ab + Bytes({
                                           0xEF, 0x7A,  // link: 0x7AE9 + 6
                                           0x0A, 0x00,  // line 10
                                           0x80, 0x00,  // END, end of line
                                           0x00, 0x00,  // end marker
                                       }));
}

TEST(Convert, LinksFollowEachOther) {
    // 10 PRINT A: B2 20 41 00, 0x7AE9 + 8 = 0x7AF1; 20 GOTO 10: 8D 20 31 30
    // 00, 0x7AF1 + 9 = 0x7AFA.
    EXPECT_EQ(convert_listing("10 PRINT A\r\n20 GOTO 10\r\n", name_ab),
              header_named_ab + record(0x7AF1, 10, "\xB2 A\0"s) + record(0x7AFA, 20, "\x8D 10\0"s) +
                  Bytes({0x00, 0x00}));
}

TEST(Convert, StartsAfreshEachTime) {
    convert_listing("100 \"OPEN", name_ab);
    EXPECT_EQ(convert_listing("A\r\n", name_ab),
              header_named_ab + record(0x7AEF, 1, "A\0"s) + Bytes({0x00, 0x00}));
}

// Checks an image against the format: header, a chain of records whose
// links follow from their lengths, each text ending with its zero, and the
// end marker as the file's last two bytes. Returns the number of records.
std::size_t check_chain(const Bytes& image) {
    EXPECT_GE(image.size(), 26u);
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), image.begin()));
    EXPECT_EQ(image[21], image_type);
    std::uint16_t address = load_address;
    std::size_t at = header_size;
    std::size_t records = 0;
    while (at + 2 <= image.size()) {
        const std::uint16_t link = static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
        if (link == 0 && at + 2 == image.size()) {
            return records;
        }
        const std::size_t length = static_cast<std::uint16_t>(link - address) - 4;
        EXPECT_GE(length, 1u);
        EXPECT_LE(length, max_text_length);
        if (length < 1 || length > max_text_length || at + 4 + length > image.size()) {
            ADD_FAILURE() << "broken link at " << at;
            return records;
        }
        EXPECT_EQ(image[at + 4 + length - 1], 0) << "record at " << at;
        address = link;
        at += 4 + length;
        ++records;
    }
    ADD_FAILURE() << "no end marker";
    return records;
}

TEST(Convert, SharedListingsGiveConsistentChains) {
    const std::filesystem::path listings = LISTINGS_DIR;
    if (!std::filesystem::is_directory(listings)) {
        GTEST_SKIP() << "no listings at " << listings << " (they stand beside the source tree)";
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(listings)) {
        if (entry.path().extension() != ".bas") {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string listing{std::istreambuf_iterator<char>(file), {}};
        const Bytes image = convert_listing(listing);
        // Every CR ends one line; none of these listings has a line too long
        // for one record.
        const auto lines =
            static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\r'));
        EXPECT_EQ(check_chain(image), lines) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
