/*
 * Tests the way from a listing's raw bytes to the text the collector reads. The first bytes decide
 * the kind, UTF-16 is narrowed to one byte a character, and prepare_listing does both and hands
 * back a stream or the reason there is none. Strings that hold zero bytes are built with an
 * explicit length, since a plain literal would end at the first zero.
 */
#include "driver/listing_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_io.h"

namespace kelm {

namespace {

// Passes the string's own size, so zero bytes inside it count towards the start that is looked at.
ListingKind kind_of(const std::string& start) {
    return listing_kind(reinterpret_cast<const std::uint8_t*>(start.data()), start.size());
}

// A mark must be there in full: VZF and a lone 0xFF are plain bytes, while VZF0 and 0xFF 0xFE are
// recognised. Two spaces make an image only with two zeros after them, so an indented line number
// stays text.
TEST(ListingKind, FromTheFirstBytes) {
    EXPECT_EQ(kind_of("VZF0GAME"), ListingKind::program_image);
    EXPECT_EQ(kind_of("VZFO"), ListingKind::program_image);
    EXPECT_EQ(kind_of(std::string("  \0\0", 4)), ListingKind::program_image);
    EXPECT_EQ(kind_of("VZF"), ListingKind::bytes);  // too short for a magic
    EXPECT_EQ(kind_of("VZF1"), ListingKind::bytes);
    EXPECT_EQ(kind_of("  10"), ListingKind::bytes);
    EXPECT_EQ(kind_of("\xFF\xFE"), ListingKind::utf16_little_endian);
    // The literal is split before the 1 because a hex escape takes in every hex digit that follows
    // it.
    EXPECT_EQ(kind_of(std::string("\xFE\xFF\x00"
                                  "1",
                                  4)),
              ListingKind::utf16_big_endian);
    EXPECT_EQ(kind_of("\xFF"), ListingKind::bytes);
    EXPECT_EQ(kind_of("\xEF\xBB\xBF"
                      "1"),
              ListingKind::bytes);  // UTF-8's mark: the collector passes over it
    EXPECT_EQ(kind_of(""), ListingKind::bytes);
}

// Narrows the bytes handed over in blocks of the given size.
bool narrow_in_blocks(const std::string& bytes, bool big_endian, std::size_t block,
                      std::string& narrowed, std::uint64_t& line) {
    // One state for all blocks: it carries the line count, and half a character when a block ends
    // between its two bytes. A new one for each block would lose both.
    Utf16Text text;
    text.big_endian = big_endian;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        const std::string part = bytes.substr(at, block);
        if (!narrow_utf16(text, reinterpret_cast<const std::uint8_t*>(part.data()), part.size(),
                          narrowed)) {
            // Set on failure as well, as the line where narrowing stopped is what the caller
            // reports.
            line = text.line;
            return false;
        }
    }
    line = text.line;
    return true;
}

TEST(NarrowUtf16, EachCharacterBelow256IsItsByte) {
    // "A", 0xE9, 0xFF, CR, LF, "z": little-endian, then big-endian.
    const std::string little("A\x00\xE9\x00\xFF\x00\r\x00\n\x00z\x00", 12);
    const std::string big(
        "\x00"
        "A\x00\xE9\x00\xFF\x00\r\x00\n\x00z",
        12);
    // Blocks of 1 and 3 bytes cut characters in two; a block of 1 or 2 also parts the CR from its
    // LF.
    for (const std::size_t block : {1, 2, 3, 12}) {
        std::string narrowed;
        std::uint64_t line = 0;
        EXPECT_TRUE(narrow_in_blocks(little, false, block, narrowed, line)) << block;
        EXPECT_EQ(narrowed, "A\xE9\xFF\r\nz") << block;
        // Counting starts at 1 and CR LF adds one, even when the two arrive in separate calls.
        EXPECT_EQ(line, 2u) << block;
        // Narrowed text is added to the string, which is how blocks join up, so the first result
        // must go before the second run.
        narrowed.clear();
        EXPECT_TRUE(narrow_in_blocks(big, true, block, narrowed, line)) << block;
        EXPECT_EQ(narrowed, "A\xE9\xFF\r\nz") << block;
    }
}

TEST(NarrowUtf16, StopsAtTheFirstCharacterBeyond255) {
    // Lines: "1" CR LF, "2" CR, "3" LF, then U+0100 in the fourth.
    const std::string little(
        "1\x00\r\x00\n\x00"
        "2\x00\r\x00"
        "3\x00\n\x00\x00\x01"
        "4\x00",
        18);
    for (const std::size_t block : {1, 3, 18}) {
        std::string narrowed;
        std::uint64_t line = 0;
        EXPECT_FALSE(narrow_in_blocks(little, false, block, narrowed, line)) << block;
        // CR LF, a lone CR and a lone LF each end a line: 1 + 3 = 4.
        EXPECT_EQ(line, 4u) << block;
    }
    // 0x4E2D: its low byte alone would pass for N.
    std::string narrowed;
    std::uint64_t line = 0;
    EXPECT_FALSE(narrow_in_blocks(std::string("\x2D\x4E", 2), false, 2, narrowed, line));
    EXPECT_EQ(line, 1u);
}

// The listing the collector reads, from a stream holding bytes.
std::string prepared(const std::string& bytes, ListingCheck& check, std::uint64_t& line) {
    // Returns the text and passes the outcome out through check and line. An empty text is no
    // proof of failure, since an empty listing gives one too; check tells them apart.
    const ListingInput listing = prepare_listing(input_holding(bytes));
    check = listing.check;
    line = listing.line;
    std::string text;
    // A refused listing may come without a stream; the text then stays empty.
    if (listing.stream != nullptr) {
        // An int, so that the byte 0xFF is not taken for EOF.
        int c = 0;
        while ((c = std::fgetc(listing.stream)) != EOF) {
            text += static_cast<char>(c);
        }
        std::fclose(listing.stream);
    }
    return text;
}

TEST(PrepareListing, GivesTheBytesTheCollectorReads) {
    // Starts at a value no call here should give, so ok has to come from prepare_listing.
    ListingCheck check = ListingCheck::read_failed;
    std::uint64_t line = 0;
    EXPECT_EQ(prepared("10 END\r\n", check, line), "10 END\r\n");
    EXPECT_EQ(check, ListingCheck::ok);
    EXPECT_EQ(prepared("", check, line), "");
    EXPECT_EQ(check, ListingCheck::ok);
    EXPECT_EQ(prepared("10", check, line), "10");
    EXPECT_EQ(prepared(std::string("\xFF\xFE"
                                   "1\x00"
                                   "0\x00",
                                   6),
                       check, line),
              "10");
    EXPECT_EQ(check, ListingCheck::ok);
    EXPECT_EQ(prepared("VZF0", check, line), "");
    EXPECT_EQ(check, ListingCheck::program_image);
    // 0x20AC, big-endian: well formed, but too large for one byte.
    EXPECT_EQ(prepared(std::string("\xFE\xFF\x20\xAC", 4), check, line), "");
    EXPECT_EQ(check, ListingCheck::beyond_8_bits);
    EXPECT_EQ(line, 1u);
}

}  // namespace

}  // namespace kelm
