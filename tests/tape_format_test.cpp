/*
 * Checks how a program passes between an image, a TapeFile and the bytes on tape. The stream from
 * tape_bytes is held against bytes worked out by hand, including the checksum and the index of the
 * byte that ends the name. The image reader gets one good header and variants of it with a few
 * bytes changed, and must name the right problem for each. Two tests also turn the TapeFile back
 * into an image and expect the same bytes.
 */
#include "tape/tape_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace kelm {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeated(std::size_t count, std::uint8_t byte) {
    Bytes bytes(count, byte);  // (braces would make the two values its bytes)
    return bytes;
}

// The left operand is taken by value and grown, so a chain of + builds up one stream while
// constants such as header stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TapeBytes, WholeStreamOfASmallProgram) {
    TapeFile file;
    file.type = 0xF0;
    file.name = "AB";
    file.start = 0x7AE9;
    file.data = {0x01, 0x02, 0x03};
    std::size_t name_end_index = 0;
    const Bytes expected = repeated(255, 0x80) +  // leader
                           repeated(5, 0xFE) +    // sync
                           Bytes{
                               0xF0,  // type: BASIC
                               'A',
                               'B',   // name
                               0x00,  // its end; the pause follows
                               0xE9,
                               0x7A,  // start 0x7AE9
                               0xEC,
                               0x7A,  // end 0x7AEC, the first address after the data
                               0x01,
                               0x02,
                               0x03,  // data
                               // checksum: E9 + 7A + EC + 7A + 01 + 02 + 03 = 0x02CF
                               0xCF,
                               0x02,
                           } +
                           repeated(20, 0x00);  // trailer
    EXPECT_EQ(tape_bytes(file, name_end_index), expected);
    // Counted from 0: the leader is 0 to 254, the sync 255 to 259, the type 260, the letters 261
    // and 262, and so the 0x00 is at 263.
    EXPECT_EQ(name_end_index, 255u + 5 + 1 + 2);
}

TEST(TapeBytes, ChecksumWrapsAndLeavesOutTypeAndName) {
    TapeFile file;
    file.type = 0xF1;
    file.name = "\xFF\xFF";
    file.start = 0xFF00;
    file.data = Bytes(255, 0xFF);
    std::size_t name_end_index = 0;
    const Bytes bytes = tape_bytes(file, name_end_index);
    // Steps over the name's 0x00, the four address bytes and the 255 data bytes, which lands on
    // the low byte of the checksum.
    const std::size_t after_data = name_end_index + 1 + 4 + 255;
    // 00 FF FF FF (start 0xFF00, end 0xFFFF) + 255 * FF = 3 * 255 + 255 * 255
    // = 65790, which is 254 past 65536: 0x00FE.
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(name_end_index) + 1,
                    bytes.begin() + static_cast<long>(name_end_index) + 5),
              (Bytes{0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes[after_data], 0xFE);
    EXPECT_EQ(bytes[after_data + 1], 0x00);
}

TEST(TapeBytes, EmptyNameAndNoData) {
    TapeFile file;
    file.type = 0xF0;
    file.start = 0x7AE9;
    std::size_t name_end_index = 0;
    const Bytes bytes = tape_bytes(file, name_end_index);
    // The 260 bytes in front are the 255 of the leader and the 5 of the sync; the last 20 are the
    // trailer.
    const Bytes after_sync(bytes.begin() + 260, bytes.end() - 20);
    // Type, the name's end, start, end = start, checksum E9 + 7A + E9 + 7A =
    // 0x02C6.
    EXPECT_EQ(after_sync, (Bytes{0xF0, 0x00, 0xE9, 0x7A, 0xE9, 0x7A, 0xC6, 0x02}));
}

// 24 bytes: the magic at 0 to 3, the name at 4 to 20, the type at 21 and the start at 22 and 23,
// low byte first. The cases below change bytes by these offsets. It must stay above high and
// image_cases, since constants in one source file are initialised from top to bottom.
const Bytes header = {
    'V',  'Z',  'F', '0',                                         // magic
    'G',  'A',  'M', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // name field
    0xF0,                                                         // type
    0xE9, 0x7A,                                                   // start
};

TEST(ImageToTapeFile, TakesTheHeaderApart) {
    TapeFile file;
    ASSERT_EQ(image_to_tape_file((header + Bytes({1, 2})).data(), header.size() + 2, file),
              ImageProblem::none);
    EXPECT_EQ(file.type, 0xF0);
    EXPECT_EQ(file.name, "GAME");
    EXPECT_EQ(file.start, 0x7AE9);
    EXPECT_EQ(file.data, (Bytes{1, 2}));
    EXPECT_EQ(tape_file_to_image(file), header + Bytes({1, 2}));
}

// Changes a copy, so calls can be nested to alter several bytes. The offset must lie inside the
// image, as the index is not checked.
Bytes with(Bytes image, std::size_t offset, std::uint8_t byte) {
    image[offset] = byte;
    return image;
}

struct ImageCase {
    const char* what;
    Bytes image;
    ImageProblem problem;
};

// GoogleTest finds this by the argument's namespace and prints a failing case by its description
// instead of by its raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.what;
}

// Machine code at 0xFF00 with 0xFF bytes ends at 0xFFFF, the highest end
// address there is.
const Bytes high = with(with(with(header, 21, 0xF1), 22, 0x00), 23, 0xFF);

// The last two cases sit on either side of the limit: 0xFF00 + 255 = 0xFFFF still fits the 16-bit
// end address, while 0xFF00 + 256 = 0x10000 does not.
const ImageCase image_cases[] = {
    {"header only", header, ImageProblem::none},
    {"shorter than the header", Bytes(header.begin(), header.end() - 1),
     ImageProblem::not_an_image},
    {"wrong magic", with(header, 3, '1'), ImageProblem::not_an_image},
    // Magics of images in circulation, loaded alike by emulators.
    {"magic VZFO with a letter O", with(header, 3, 'O'), ImageProblem::none},
    {"magic of two spaces and two zeros",
     with(with(with(with(header, 0, ' '), 1, ' '), 2, 0), 3, 0), ImageProblem::none},
    {"magic of two spaces only", with(with(header, 0, ' '), 1, ' '), ImageProblem::not_an_image},
    {"machine code", with(header, 21, 0xF1), ImageProblem::none},
    {"type 0xF2", with(header, 21, 0xF2), ImageProblem::unknown_type},
    {"type 0x00", with(header, 21, 0x00), ImageProblem::unknown_type},
    {"ends at 0xFFFF", high + Bytes(255, 0xFF), ImageProblem::none},
    {"ends past 0xFFFF", high + Bytes(256, 0xFF), ImageProblem::past_end},
};

class ImageToTapeFileCase : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageToTapeFileCase, SaysWhatIsWrong) {
    TapeFile file;
    EXPECT_EQ(image_to_tape_file(GetParam().image.data(), GetParam().image.size(), file),
              GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageToTapeFileCase, testing::ValuesIn(image_cases), CaseName());

// A name that fills all 17 bytes has no zero after it, and the type byte follows at once. The
// reader has to stop at the field's width, or 0xF0 would become part of the name.
TEST(ImageToTapeFile, NameOfAFullField) {
    Bytes image = header;
    // Offset 4 gets 'A' + 4 = 'E' and offset 20 gets 'U', so a name read from the wrong place
    // would show it by its letters.
    for (std::size_t i = 4; i < 21; ++i) {
        image[i] = static_cast<std::uint8_t>('A' + i);
    }
    TapeFile file;
    ASSERT_EQ(image_to_tape_file(image.data(), image.size(), file), ImageProblem::none);
    EXPECT_EQ(file.name, "EFGHIJKLMNOPQRSTU");
    EXPECT_EQ(tape_file_to_image(file), image);
}

}  // namespace

}  // namespace kelm
